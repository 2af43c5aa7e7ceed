#pragma once
// Achievements: one app's list with the signed-in user's state on each, a user's latest unlocks
// across apps with their per-app counts, and the condition that unlocks an avatar frame. Read,
// never written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "social/enums.hpp"
#include "util/error.hpp"

namespace social {

// One achievement ("struct Achievement"): id and name required. Also the payload of the
// "achievement" push, read from the buffered value by the same reader.
struct Achievement {
    std::string id; // within its app
    std::string name;
    std::string description;
    std::optional<std::string> icon; // a file under .ovra/ in the app's repository
    bool hidden = false;
    std::optional<std::int64_t> target; // the count that completes a counted achievement
    std::int64_t progress = 0;
    bool unlocked = false;
    std::optional<std::int64_t> unlocked_at;
    double percent = 0; // share of players who unlocked it, 0 to 100
    std::optional<std::string> app;

    // Within one app by id; across apps by app and id (two missing apps are equal).
    bool same_as(const Achievement& other) const { return id == other.id && app == other.app; }
    bool operator==(const Achievement&) const = default;
};

// The reply of an app's achievements ("struct AppAchievements"); no key required.
struct AppAchievements {
    std::vector<Achievement> achievements;
    std::int64_t unlocked = 0;
    std::int64_t total = 0;
    std::int64_t players = 0;

    bool complete() const { return total > 0 && unlocked >= total; }
    bool operator==(const AppAchievements&) const = default;
};

// One app's line among a user's achievements ("struct AppCount"): app required.
struct AppCount {
    std::string app;
    std::int64_t unlocked = 0;
    std::int64_t total = 0;
    bool operator==(const AppCount&) const = default;
};

// The reply of a user's achievements ("struct UserAchievements"); no key required.
struct UserAchievements {
    std::vector<Achievement> recent; // newest first
    std::vector<AppCount> apps;

    // The sum of the per-app unlocked counts.
    std::int64_t unlocked_count() const;
    bool operator==(const UserAchievements&) const = default;
};

// What makes an avatar frame available ("struct Unlock"): badge required.
struct Unlock {
    std::string badge;
    std::optional<BadgeTier> tier; // the lowest tier that counts; none: any tier, or none
    bool operator==(const Unlock&) const = default;
};

// Readers of reply bodies and of buffered values alike (json::read_buffered).
const json::Record<Achievement>& achievement_reader();
const json::Record<AppAchievements>& app_achievements_reader();
const json::Record<AppCount>& app_count_reader();
const json::Record<UserAchievements>& user_achievements_reader();
const json::Record<Unlock>& unlock_reader();

util::Result<AppAchievements> read_app_achievements(std::string_view body);
util::Result<UserAchievements> read_user_achievements(std::string_view body);

} // namespace social
