/*
 * Turns a person's presence into one line of text with a colour, going from the least to the most
 * specific case: offline, online without an activity, an app, then a lobby. The lobby wording
 * lives in activity_text, which presence_text uses as it is and activity_detail_text shortens step
 * by step until it fits. These functions keep no state, and the caller supplies the clock and the
 * text measure.
 */
#include "ui/friends/presence.hpp"

#include <chrono>

#include <fmt/format.h>

#include "records/jobs.hpp"
#include "playtime/texts.hpp"
#include "social/people.hpp"
#include "ui/style/style.hpp"
#include "ui/kit.hpp"
#include "util/text.hpp"

namespace friends {

std::int64_t unix_now()
{
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    return s < 0 ? 0 : static_cast<std::int64_t>(s);
}

PresenceLine presence_text(const std::vector<launcher::LibraryEntry>& apps, const social::UserSummary& person,
                           std::int64_t now)
{
    const auto& presence = person.presence;
    if (!presence.online) {
        // A time of zero or less counts as unknown and falls through to "Offline".
        if (presence.last_seen && *presence.last_seen > 0)
            return {"Last seen " + playtime::last_played_text(now, *presence.last_seen), ui::style::text_dim};
        return {"Offline", ui::style::text_dim};
    }
    if (!presence.activity) {
        // An empty status is treated like none, so the line is never blank.
        if (person.status_message && !person.status_message->empty()) return {*person.status_message, ui::style::text_dim};
        return {"Online", ui::style::text_dim};
    }
    const auto& activity = *presence.activity;
    // Only an activity without a lobby uses the Playing or Hosting verb.
    if (!activity.lobby) {
        const char* verb = activity.state == social::PlayState::Hosting ? "Hosting" : "Playing";
        return {fmt::format("{} {}", verb, ui::app_name(apps, activity.app)), ui::style::text_secondary};
    }
    return {activity_text(apps, activity), ui::style::text_secondary};
}

std::string activity_text(const std::vector<launcher::LibraryEntry>& apps, const social::Activity& activity)
{
    const std::string name = ui::app_name(apps, activity.app);
    if (!activity.lobby) return name;
    const auto& lobby = *activity.lobby;
    return fmt::format("{} · {} {}/{}", lobby.state == social::LobbyState::InGame ? "In game" : "In a lobby", name,
                       lobby.members, lobby.max_players);
}

std::string shortened_detail(std::string_view name, std::size_t k, std::string_view count)
{
    std::size_t end = 0;
    // Advances by whole characters, so the cut never splits a UTF-8 sequence. "Stone Keep" with k
    // = 6 and "3/8" gives "Stone… 3/8", the blank before the cut being dropped.
    for (std::size_t i = 0; i < k && end < name.size(); ++i) util::decode_utf8(name, end);
    return fmt::format("{}… {}", util::trim_end(name.substr(0, end)), count);
}

std::string activity_detail_text(const std::vector<launcher::LibraryEntry>& apps, const social::Activity& activity,
                                 const std::function<float(std::string_view)>& width_of, float available)
{
    const std::string name = ui::app_name(apps, activity.app);
    if (!activity.lobby) return name;
    const std::string full = activity_text(apps, activity);
    if (width_of(full) <= available) return full;
    const std::string count = fmt::format("{}/{}", activity.lobby->members, activity.lobby->max_players);
    const std::string whole = fmt::format("{} {}", name, count);
    if (width_of(whole) <= available) return whole;
    // Tries the longest cut first. For a name of 10 characters k runs from 9 to 1; a name of one
    // character or none skips the loop.
    for (std::size_t k = util::char_count(name); k-- > 1;) {
        std::string candidate = shortened_detail(name, k, count);
        if (width_of(candidate) <= available) return candidate;
    }
    // The last resort, returned even when it is wider than the space.
    return count;
}

} // namespace friends
