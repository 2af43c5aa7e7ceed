#pragma once
// The words of a feed row: who, what they did, to what, and the detail line under it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace launcher {
struct LibraryEntry;
}
namespace social {
struct FeedEvent;
}

namespace feed {

// A Played event's length, rounded to the nearest minute: "{} min" (at least 1) up to 3569 s,
// then "{} h" or "{} h {} min".
std::string duration_text(std::int64_t seconds);

struct RowTexts {
    std::string actor;  // "You" for the signed-in user's own events
    std::string verb;   // "played", "started hosting", "earned", "is now friends with", "published"
    std::string object; // the app's, badge's or friend's name
    std::string detail; // the line under the sentence
};

// None for kinds the panel leaves out.
std::optional<RowTexts> row_texts(const social::FeedEvent& event, const std::vector<launcher::LibraryEntry>& apps,
                                  std::optional<std::int64_t> me, std::int64_t now);

// A piece of the sentence: the actor whole, then each word of the verb and of the object.
struct SentencePiece {
    std::string text;
    bool strong = false; // semibold light text (the actor and the object), else regular dim
};
std::vector<SentencePiece> sentence_pieces(const RowTexts& texts);

// Places pieces of the given widths on at most two lines no wider than `width` (4.5 px apart):
// each line's pieces, by index. A piece joins a line that is still empty, or the second line
// whatever its width.
std::vector<std::vector<std::size_t>> break_lines(const std::vector<float>& widths, float width);

} // namespace feed
