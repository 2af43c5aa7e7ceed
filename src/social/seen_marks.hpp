#pragma once
// What the user has already seen on the HQ page, kept under "hq" in state.json: the newest
// dev-log post seen and the polls seen. Marks are plain values; the hub compares them.

#include <cstdint>
#include <optional>
#include <set>

#include "json/read.hpp"
#include "json/write.hpp"

namespace social {

// The newest dev-log post the user has seen ("struct PostMark"), both keys required.
struct PostMark {
    std::int64_t published_at = 0;
    std::int64_t id = 0;
    // Written {"published_at": …, "id": …}.
    void serialize(json::Writer& out) const;
    // Later published, or published in the same second with a greater id.
    bool newer_than(const PostMark& other) const
    {
        return published_at != other.published_at ? published_at > other.published_at : id > other.id;
    }
    bool operator==(const PostMark&) const = default;
};

// The HQ marks ("struct Seen"): both keys may be absent; post may be null.
struct Seen {
    std::optional<PostMark> post;
    std::set<std::int64_t> polls;

    bool is_empty() const { return !post && polls.empty(); }
    // Keeps the newer of the stored post mark and `mark`: the mark never moves back.
    void store_post(const PostMark& mark)
    {
        if (!post || mark.newer_than(*post)) post = mark;
    }
    // post when set, then polls when not empty (ascending); {} when neither.
    void serialize_hq(json::Writer& out) const;
    bool operator==(const Seen&) const = default;
};

const json::Record<PostMark>& post_mark_reader();
const json::Record<Seen>& seen_reader();

} // namespace social
