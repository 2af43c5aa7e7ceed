/*
 * Reads earned badges and the references to them, and makes the texts and colours they are shown
 * with. A tier's word feeds the display name, and fill_app_name does the replacing for
 * described(), which takes the app's name from a callback. The text helpers build new strings and
 * leave the badge as it was.
 */
#include "social/badges.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

// The return after the switch serves a value outside the three tiers; display_name would then end
// in " ()". A new tier needs a case here and in tier_colour.
std::string_view display_word(BadgeTier tier)
{
    switch (tier) {
    case BadgeTier::Bronze: return "Bronze";
    case BadgeTier::Silver: return "Silver";
    case BadgeTier::Gold: return "Gold";
    }
    return "";
}

std::uint32_t tier_colour(BadgeTier tier)
{
    switch (tier) {
    case BadgeTier::Bronze: return 0xcd8c5c;
    case BadgeTier::Silver: return 0xbec8d6;
    case BadgeTier::Gold: return 0xecc05c;
    }
    return 0xb0b6c6;
}

// The match is exact and case-sensitive; other icons get the same grey that tier_colour falls back
// to.
std::uint32_t icon_colour(std::string_view icon)
{
    if (icon == "wrench") return 0x70a0ec;
    if (icon == "seedling") return 0x7ec676;
    return 0xb0b6c6;
}

namespace {

// A letter, a digit, "-" or "_": what a whole word of an app id may not touch.
bool word_char(char32_t c) { return c == '-' || c == '_' || util::is_alphanumeric(c); }

// `end` must be at least 1, or `end - 1` wraps around; fill_app_name tests for position 0 first.
char32_t code_point_before(std::string_view text, std::size_t end)
{
    // Steps back over UTF-8 continuation bytes, to at most four bytes before `end`: for "é" (C3
    // A9) and end 2 it moves from 1 to 0 and decodes there.
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    return util::decode_utf8(text, start);
}

char32_t code_point_at(std::string_view text, std::size_t at) { return util::decode_utf8(text, at); }

} // namespace

std::string EarnedBadge::display_name() const
{
    if (!tier) return label;
    return fmt::format("{} ({})", label, util::ascii_lower(display_word(*tier)));
}

// The values are matched by position, and several neighbours share a type, so a changed field
// order in BadgeRef could mix them up without a compile error.
BadgeRef badge_ref_of(const EarnedBadge& badge)
{
    return BadgeRef{badge.id, badge.badge, badge.app, badge.tier, badge.icon, badge.board};
}

// Copies the text piece by piece, with `from` as the first byte not yet copied. With id "chess"
// and name "Chess Club", "chess2 chess" fails at 0 because of the "2", matches at 7 and gives
// "chess2 Chess Club".
std::string fill_app_name(std::string_view text, std::string_view app_id, std::string_view app_name)
{
    // An empty id would be found at `from` itself, and replacing it would not move `from`, so the
    // loop might never end.
    if (app_id.empty() || app_name == app_id) return std::string(text);
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(app_id, from);
        if (at == std::string_view::npos) break;
        const std::size_t end = at + app_id.size();
        // Both neighbours are taken from the original text, so a name already put in cannot affect
        // a later match.
        const bool starts = at == 0 || !word_char(code_point_before(text, at));
        const bool ends = end == text.size() || !word_char(code_point_at(text, end));
        if (starts && ends) {
            out.append(text.substr(from, at - from));
            out.append(app_name);
            from = end;
        } else {
            // Moves on by one byte, not by the whole id, since a valid match may overlap the
            // refused one: "a.a" in "xa.a.a" fails at 1 but matches at 3.
            out.append(text.substr(from, at + 1 - from));
            from = at + 1;
        }
    }
    out.append(text.substr(from));
    return out;
}

std::string described(const EarnedBadge& badge, const AppNames& app_names)
{
    // Calling an empty std::function would throw, so without a callback the description stays as
    // it is.
    if (!badge.app || !app_names) return badge.description;
    return fill_app_name(badge.description, *badge.app, app_names(*badge.app));
}

std::string title_of_badge_id(std::string_view badge)
{
    std::string out(badge);
    for (char& c : out) {
        if (c == '_') c = ' ';
    }
    // Runs after the blanks are in, so "_owl" becomes " owl" and keeps its small letter.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

const json::Record<EarnedBadge>& earned_badge_reader()
{
    static const auto& reader = *new json::Record<EarnedBadge>{"struct EarnedBadge", {
        json::required("id", &EarnedBadge::id),
        json::required("badge", &EarnedBadge::badge),
        json::optional_defaulted("app", &EarnedBadge::app),
        json::optional_defaulted("tier", &EarnedBadge::tier, badge_tier_reader()),
        json::defaulted("label", &EarnedBadge::label),
        json::defaulted("description", &EarnedBadge::description),
        json::defaulted("icon", &EarnedBadge::icon),
        json::defaulted("earned_at", &EarnedBadge::earned_at),
        json::optional_defaulted("board", &EarnedBadge::board),
    }};
    return reader;
}

const json::Record<BadgeRef>& badge_ref_reader()
{
    static const auto& reader = *new json::Record<BadgeRef>{"struct BadgeRef", {
        json::required("id", &BadgeRef::id),
        json::required("badge", &BadgeRef::badge),
        json::optional_defaulted("app", &BadgeRef::app),
        json::optional_defaulted("tier", &BadgeRef::tier, badge_tier_reader()),
        json::defaulted("icon", &BadgeRef::icon),
        json::optional_defaulted("board", &BadgeRef::board),
    }};
    return reader;
}

util::Result<EarnedBadge> read_earned_badge(std::string_view body) { return json::read(body, earned_badge_reader()); }

} // namespace social
