/*
 * Turns JSON about achievements into structs, with one table per struct that ties each key to a
 * field. The tables nest: both reply readers hand the achievement reader to their lists, so a
 * change to that table reaches both replies. Each table is built on the first call of its function
 * and shared by later calls. The read functions at the end apply the matching table to a whole
 * body.
 */
#include "social/achievements.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

// Entries of `recent` play no part, so the result can differ from that list's length: apps with 3
// and 5 unlocked give 8, no apps give 0.
std::int64_t UserAchievements::unlocked_count() const
{
    std::int64_t sum = 0;
    for (const auto& app : apps) sum += app.unlocked;
    return sum;
}

const json::Record<Achievement>& achievement_reader()
{
    static const auto& reader = *new json::Record<Achievement>{"struct Achievement", {
        json::required("id", &Achievement::id),
        json::required("name", &Achievement::name),
        json::defaulted("description", &Achievement::description),
        json::optional_defaulted("icon", &Achievement::icon),
        json::defaulted("hidden", &Achievement::hidden),
        json::optional_defaulted("target", &Achievement::target),
        json::defaulted("progress", &Achievement::progress),
        json::defaulted("unlocked", &Achievement::unlocked),
        json::optional_defaulted("unlocked_at", &Achievement::unlocked_at),
        json::defaulted("percent", &Achievement::percent),
        json::optional_defaulted("app", &Achievement::app),
    }};
    return reader;
}

const json::Record<AppAchievements>& app_achievements_reader()
{
    // Building this table calls achievement_reader(), which builds that one first if needed. A
    // nested reader must never lead back to this function, because re-entering the initialiser of
    // a static is undefined.
    static const auto& reader = *new json::Record<AppAchievements>{"struct AppAchievements", {
        json::defaulted("achievements", &AppAchievements::achievements, json::list(achievement_reader())),
        json::defaulted("unlocked", &AppAchievements::unlocked),
        json::defaulted("total", &AppAchievements::total),
        json::defaulted("players", &AppAchievements::players),
    }};
    return reader;
}

const json::Record<AppCount>& app_count_reader()
{
    static const auto& reader = *new json::Record<AppCount>{"struct AppCount", {
        json::required("app", &AppCount::app),
        json::defaulted("unlocked", &AppCount::unlocked),
        json::defaulted("total", &AppCount::total),
    }};
    return reader;
}

const json::Record<UserAchievements>& user_achievements_reader()
{
    static const auto& reader = *new json::Record<UserAchievements>{"struct UserAchievements", {
        json::defaulted("recent", &UserAchievements::recent, json::list(achievement_reader())),
        json::defaulted("apps", &UserAchievements::apps, json::list(app_count_reader())),
    }};
    return reader;
}

const json::Record<Unlock>& unlock_reader()
{
    static const auto& reader = *new json::Record<Unlock>{"struct Unlock", {
        json::required("badge", &Unlock::badge),
        json::optional_defaulted("tier", &Unlock::tier, badge_tier_reader()),
    }};
    return reader;
}

util::Result<AppAchievements> read_app_achievements(std::string_view body)
{
    // A failed reading reaches the caller inside the Result.
    return json::read(body, app_achievements_reader());
}

util::Result<UserAchievements> read_user_achievements(std::string_view body)
{
    return json::read(body, user_achievements_reader());
}

} // namespace social
