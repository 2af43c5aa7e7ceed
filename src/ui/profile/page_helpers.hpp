#pragma once
// Small operations other social pages share: the names behind the party panel's "more people"
// face, the padlock arc of locked achievement tiles, the order achievements are listed in, and
// a word-by-word layout of row texts.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"

namespace social {
struct UserSummary;
struct Pending;
struct Achievement;
} // namespace social

namespace party {

// Every member's display name, then "{} (invited)" for every invitee, without the first `shown`
// entries (the faces already on screen).
std::vector<std::string> member_names(const std::vector<social::UserSummary>& members,
                                      const std::vector<social::Pending>& invitees, std::size_t shown);

} // namespace party

namespace achievements {

// Points c + 0.32·size·(cos θ, sin θ), θ = (i/10 + 1)·π, for i from `first` to `last`: the
// padlock's shackle over the upper half of the circle (y pointing down).
std::vector<ImVec2> arc_points(ImVec2 centre, float size, int first, int last);

// An achievement with its position in the list being sorted.
struct Ranked {
    const social::Achievement* achievement = nullptr;
    std::size_t position = 0;
};
// The less-than of the listing order: unlocked (latest first, undated last), then in progress
// (closest to done first), then untouched, then hidden untouched; ties keep list order.
bool display_order(const Ranked& a, const Ranked& b);
// The list in that order.
std::vector<social::Achievement> in_display_order(const std::vector<social::Achievement>& list);

} // namespace achievements

// The words of a row text laid out one by one, in the profile module's own namespace and named
// apart from the feed's sentence pieces: two types of one name in one namespace break whichever
// program links both.
namespace profile {

// How a run of a row text looks.
struct TextFormat {
    toolkit::FontId font;
    ImU32 color = IM_COL32_WHITE;
    bool operator==(const TextFormat&) const = default;
};

// One word of a row text with its look.
struct Segment {
    std::string text;
    TextFormat format;
    bool operator==(const Segment&) const = default;
};

// Appends one piece per run of non-white-space characters of `text` (Unicode white space is
// dropped), each with its own copy of the format.
void layout_segments(std::vector<Segment>& pieces, std::string_view text, const TextFormat& format);

// One laid-out line: its runs at their x offsets, cut to the width with "…".
struct LaidRun {
    std::string text;
    TextFormat format;
    float x = 0;
};
struct LaidLine {
    std::vector<LaidRun> runs;
    ImVec2 size{0, 0};
};

// The words of a line one after the other, 4.5 points apart, on one row no wider than `width`;
// a row that does not fit is cut inside a word and ends with "…".
std::vector<LaidLine> layout_lines(const toolkit::Context& ctx, const std::vector<std::vector<Segment>>& lines,
                                   float width);

inline constexpr float word_gap = 4.5f;

} // namespace profile
