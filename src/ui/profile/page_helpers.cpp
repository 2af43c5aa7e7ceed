/*
 * Prepares plain data for social pages to paint: a list of names, points on an arc, achievements
 * in listing order and words placed on a row. Nothing here draws or keeps state between calls. The
 * achievement order is decided by rank first, then by a rule within the rank, then by the place in
 * the incoming list. Row texts go through two steps: one cuts a text into words, the other
 * measures the words with the context's fonts and gives each an x offset until the width is used
 * up.
 */
#include "ui/profile/page_helpers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "social/achievements.hpp"
#include "social/party.hpp"
#include "social/people.hpp"
#include "ui/kit.hpp"
#include "util/text.hpp"

namespace party {

std::vector<std::string> member_names(const std::vector<social::UserSummary>& members,
                                      const std::vector<social::Pending>& invitees, std::size_t shown)
{
    std::vector<std::string> all;
    all.reserve(members.size() + invitees.size());
    for (const social::UserSummary& m : members) all.push_back(m.display_name);
    for (const social::Pending& p : invitees) all.push_back(fmt::format("{} (invited)", p.to.display_name));
    // Tested before the erase so that its end can't run past the vector. With three members and
    // two invitees, a `shown` of 5 gives nothing and a `shown` of 4 leaves the last invitee.
    if (shown >= all.size()) return {};
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(shown));
    return all;
}

} // namespace party

namespace achievements {

// Both ends are included, and `first` above `last` gives no points. With size 50 the radius is 16:
// i = 0 is the left end, i = 5 the top (sine -1) and i = 10 the right end.
std::vector<ImVec2> arc_points(ImVec2 centre, float size, int first, int last)
{
    std::vector<ImVec2> out;
    const double r = 0.32 * size;
    for (int i = first; i <= last; ++i) {
        const double theta = (i / 10.0 + 1.0) * std::numbers::pi;
        out.emplace_back(static_cast<float>(centre.x + r * std::cos(theta)),
                         static_cast<float>(centre.y + r * std::sin(theta)));
    }
    return out;
}

namespace {

// Needs a target that is set and above zero, which rank() checks before it calls. Progress is held
// to the target's range, so 7 of 5 gives 1 and a negative progress gives 0.
float fraction(const social::Achievement& a)
{
    const std::int64_t target = *a.target;
    const std::int64_t done = std::clamp<std::int64_t>(a.progress, 0, target);
    return static_cast<float>(done) / static_cast<float>(target);
}

// Lower ranks are listed first. `hidden` counts only without progress: a hidden achievement at 2
// of 10 has rank 1 like an open one.
int rank(const social::Achievement& a)
{
    if (a.unlocked) return 0;
    if (a.target && *a.target > 0 && fraction(a) > 0) return 1;
    return a.hidden ? 3 : 2;
}

} // namespace

bool display_order(const Ranked& x, const Ranked& y)
{
    const social::Achievement& a = *x.achievement;
    const social::Achievement& b = *y.achievement;
    const int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    if (ra == 0 && a.unlocked_at.has_value() != b.unlocked_at.has_value()) return a.unlocked_at.has_value();
    // The line above has settled the case where just one has a date, so a date on `a` means `b`
    // has one too and may be dereferenced.
    if (ra == 0 && a.unlocked_at && *a.unlocked_at != *b.unlocked_at) return *a.unlocked_at > *b.unlocked_at;
    if (ra == 1) {
        const float fa = fraction(a), fb = fraction(b);
        if (fa != fb) return fa > fb;
    }
    // Reached on equal dates, equal fractions (1 of 2 and 5 of 10) and for the untouched ranks.
    return x.position < y.position;
}

// Sorts pointers into `list` with their positions and copies each achievement once, at the end.
std::vector<social::Achievement> in_display_order(const std::vector<social::Achievement>& list)
{
    std::vector<Ranked> ranked;
    ranked.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) ranked.push_back({&list[i], i});
    std::stable_sort(ranked.begin(), ranked.end(), display_order);
    std::vector<social::Achievement> out;
    out.reserve(list.size());
    for (const Ranked& r : ranked) out.push_back(*r.achievement);
    return out;
}

} // namespace achievements

namespace profile {

// `word` is the byte offset where the current word began, or npos between words. decode_utf8 moves
// `pos` on, so `at` keeps the offset of the character just read and a word ends before its white
// space.
void layout_segments(std::vector<Segment>& pieces, std::string_view text, const TextFormat& format)
{
    std::size_t word = std::string_view::npos;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t c = util::decode_utf8(text, pos);
        if (util::is_whitespace(c)) {
            if (word != std::string_view::npos) pieces.push_back({std::string(text.substr(word, at - word)), format});
            word = std::string_view::npos;
        } else if (word == std::string_view::npos) {
            word = at;
        }
    }
    // A text that doesn't end in white space still has its last word open here: "ab cd" gets "cd"
    // from this line.
    if (word != std::string_view::npos) pieces.push_back({std::string(text.substr(word)), format});
}

// Gives one result per input line, in the same order; an empty line yields no runs and size 0, so
// indexes stay matched.
std::vector<LaidLine> layout_lines(const toolkit::Context& ctx, const std::vector<std::vector<Segment>>& lines,
                                   float width)
{
    std::vector<LaidLine> out;
    out.reserve(lines.size());
    for (const std::vector<Segment>& line : lines) {
        LaidLine laid;
        float x = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const Segment& piece = line[i];
            if (i > 0) x += word_gap;
            const ImVec2 size = ui::text_size(ctx, piece.text, piece.format.font);
            // With width 100, a first word of 60 puts the second at 64.5; if that one is 50 wide,
            // it is cut to the remaining 35.5. After a first word of 98 the gap alone passes the
            // width, so no run is added.
            if (x + size.x > width) {
                // The row ends here: what is left of the width takes the start of this word and "…".
                const std::string cut = ui::fitted_text(ctx, piece.text, piece.format.font, width - x);
                const ImVec2 cut_size = ui::text_size(ctx, cut, piece.format.font);
                if (x < width) laid.runs.push_back({cut, piece.format, x});
                x += std::min(cut_size.x, std::max(width - x, 0.0f));
                laid.size.y = std::max(laid.size.y, cut_size.y);
                break;
            }
            laid.runs.push_back({piece.text, piece.format, x});
            x += size.x;
            laid.size.y = std::max(laid.size.y, size.y);
        }
        laid.size.x = std::min(x, width);
        out.push_back(std::move(laid));
    }
    return out;
}

} // namespace profile
