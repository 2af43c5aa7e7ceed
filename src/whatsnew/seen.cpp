/*
 * Writes a Seen as a JSON object and reads it back, with "missed" as a two-element array such as
 * ["1.4.0", 2] that read_missed checks strictly. serialize and seen_reader must agree on the
 * member names and on the order within the array.
 */
#include "whatsnew/seen.hpp"

#include <fmt/format.h>

namespace whatsnew {
namespace {

using Missed = std::pair<std::string, std::uint32_t>;

// A pair is an array of exactly two values: [version, count].
util::Result<Missed> read_missed(json::Cursor& cursor)
{
    constexpr std::string_view expected = "a tuple of size 2";
    if (auto begun = cursor.begin_array(expected); !begun) return std::unexpected(begun.error());
    Missed missed;
    for (int i = 0; i < 2; ++i) {
        auto more = cursor.next_element();
        if (!more) return std::unexpected(more.error());
        // i is the number of elements already read, so ["1.4.0"] reports "invalid length 1,
        // expected a tuple of size 2".
        if (!*more) return std::unexpected(cursor.error(fmt::format("invalid length {}, expected {}", i, expected)));
        if (i == 0) {
            auto version = cursor.text();
            if (!version) return std::unexpected(version.error());
            missed.first = std::move(*version);
        } else {
            auto count = json::u32.read(cursor);
            if (!count) return std::unexpected(count.error());
            missed.second = *count;
        }
    }
    // Asked once more after both values, to refuse an array with a third.
    auto more = cursor.next_element();
    if (!more) return std::unexpected(more.error());
    if (*more) return std::unexpected(cursor.error_at_next("trailing characters"));
    return missed;
}

} // namespace

void Seen::serialize(json::Writer& out) const
{
    out.begin_object();
    out.member("version", version);
    if (missed) {
        out.key("missed").begin_array();
        out.value(missed->first);
        out.value(missed->second);
        out.end_array();
    }
    out.end_object();
}

const json::Record<Seen>& seen_reader()
{
    // Built on the first call and shared by later ones, so the returned reference stays good.
    static const json::Record<Seen> reader{"struct Seen", {
        json::required("version", &Seen::version),
        json::optional_defaulted("missed", &Seen::missed, json::custom<Missed>(read_missed)),
    }};
    return reader;
}

} // namespace whatsnew
