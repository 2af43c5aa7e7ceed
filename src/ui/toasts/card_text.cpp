/*
 * Turns a notice, and what was looked up about its app, into the strings of one card. A single
 * switch over the kind fills the title, the body and the optional parts, calling the label and
 * percentage helpers where a third line needs them. A body that is followed by an accent ends in a
 * space, since the two are drawn back to back. The clock comes in as an argument and no state is
 * kept.
 */
#include "ui/toasts/card_text.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "playtime/texts.hpp"
#include "social/notices/holding.hpp"

namespace toasts {
namespace {

// Takes the half-open range [from, to); an empty range gives an empty string. The caller must keep
// to within parts.size(), as nothing here checks it.
std::string join(const std::vector<std::string>& parts, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out += ", ";
        out += parts[i];
    }
    return out;
}

} // namespace

std::string invite_label(const std::optional<std::string>& join_string)
{
    if (!join_string) return "Invite";
    if (join_string->starts_with("ovra://")) return "Lobby invite";
    return "Hosting";
}

std::string percent_text(double percent)
{
    // Written as a negated test so that NaN, which fails the comparison, also reads as 0%.
    if (!(percent > 0)) return "0%";
    if (percent < 0.1) return "<0.1%";
    if (percent < 10) {
        // Rounding comes before the suffix test: 4.96 becomes "5.0" and then "5%", and 9.96
        // becomes "10.0" and then "10%".
        std::string s = fmt::format("{:.1f}", percent);
        if (s.ends_with(".0")) s.resize(s.size() - 2);
        return s + "%";
    }
    // Halves go up, 12.5 to 13%; formatting alone would round that tie to 12.
    return fmt::format("{:.0f}%", std::floor(percent + 0.5));
}

CardText card_text(const Notice& notice, const AppFacts& app, std::int64_t now)
{
    using Kind = Notice::Kind;
    CardText t;
    switch (notice.kind) {
    case Kind::FriendPlaying:
        t.title = notice.name;
        t.body = notice.hosting ? "is now hosting " : "is now playing ";
        t.accent = app.name;
        break;
    case Kind::FriendOnline:
        t.title = notice.name;
        t.body = "is now ";
        t.accent = "online";
        break;
    case Kind::Invite:
        t.title = fmt::format("{} invited you", notice.name);
        t.body = "to play ";
        t.accent = app.name;
        // The age is given only for a library app; otherwise its absence takes that place. A
        // negative clock is raised to 0 first.
        if (app.in_library)
            t.third = fmt::format("{} · {}", invite_label(notice.join),
                                  playtime::last_played_text(std::max<std::int64_t>(now, 0), notice.sent_at));
        else
            t.third = fmt::format("{} · not in your library", invite_label(notice.join));
        break;
    case Kind::FriendRequest:
        t.title = notice.name;
        t.body = "sent you a friend request";
        break;
    case Kind::FriendAccepted:
        t.title = notice.name;
        t.body = "accepted your friend request";
        break;
    case Kind::Badge:
        t.title = notice.label;
        t.body = "Badge earned";
        if (!notice.description.empty()) t.third = notice.description;
        break;
    case Kind::Busy: {
        t.title = "While you were busy";
        std::vector<std::string> phrases = notices::count_phrases(notice.held);
        std::size_t k = phrases.size();
        // The body gets the odd phrase: five split into 3 and 2, and a single one leaves no third
        // line.
        std::size_t first = k - k / 2;
        t.body = join(phrases, 0, first);
        if (k / 2 > 0) {
            t.body += ",";
            t.third = join(phrases, first, k);
        }
        break;
    }
    case Kind::Achievement:
        t.title = notice.label;
        if (notice.app.empty()) {
            t.body = "Achievement unlocked";
        } else {
            t.body = "Achievement unlocked · ";
            t.accent = app.name;
        }
        // Rarity replaces the description strictly between 0 and 5; both ends fall through.
        if (notice.percent > 0 && notice.percent < 5)
            t.third = fmt::format("Rare: {} of players have it", percent_text(notice.percent));
        else if (!notice.description.empty())
            t.third = notice.description;
        break;
    case Kind::PartyInvite:
        t.title = fmt::format("{} invited you", notice.name);
        t.body = "to their ";
        t.accent = "party";
        // The number shown is members plus one, so 2 reads "3 with you".
        if (!notice.app.empty())
            t.third = fmt::format("{} · {} with you", app.name, notice.members + 1);
        else
            t.third = fmt::format("{} with you · up to {}", notice.members + 1, PARTY_LIMIT);
        break;
    case Kind::PartyJoining:
        t.title = notice.name;
        t.body = "launched ";
        t.accent = app.name;
        if (!app.in_library) t.third = "Party · not in your library";
        else if (app.installed) t.third = "Party · joining their game…";
        else t.third = "Party · installing it, then joining";
        break;
    case Kind::Problem:
        t.title = notice.label;
        t.body = "Your changes are kept; retrying";
        if (!notice.description.empty()) t.third = notice.description;
        break;
    case Kind::Refused:
        t.title = notice.label;
        t.body = notice.description;
        break;
    }
    return t;
}

} // namespace toasts
