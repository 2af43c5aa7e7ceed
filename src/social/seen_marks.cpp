/*
 * Converts the HQ marks to and from JSON. Writer and reader name the same keys, and a key renamed
 * on one side alone would lose stored marks.
 */
#include "social/seen_marks.hpp"

namespace social {

void PostMark::serialize(json::Writer& out) const
{
    out.begin_object();
    out.member("published_at", published_at);
    out.member("id", id);
    out.end_object();
}

void Seen::serialize_hq(json::Writer& out) const
{
    out.begin_object();
    if (post) {
        out.key("post");
        post->serialize(out);
    }
    // An empty set leaves the key out; the reader's default then gives the empty set back.
    if (!polls.empty()) {
        out.key("polls").begin_array();
        for (std::int64_t poll : polls) out.value(poll);
        out.end_array();
    }
    out.end_object();
}

const json::Record<PostMark>& post_mark_reader()
{
    static const json::Record<PostMark> reader{"struct PostMark", {
        json::required("published_at", &PostMark::published_at),
        json::required("id", &PostMark::id),
    }};
    return reader;
}

const json::Record<Seen>& seen_reader()
{
    // An absent "post" is accepted, but one that is given needs both of its own keys.
    static const json::Record<Seen> reader{"struct Seen", {
        json::optional_defaulted("post", &Seen::post, post_mark_reader()),
        json::defaulted("polls", &Seen::polls),
    }};
    return reader;
}

} // namespace social
