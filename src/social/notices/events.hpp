#pragma once
// The social events the hub hands to the application once per frame: pushes and fetched replies
// that deserve a notice, the friend changes the snapshot diff found, and the two events that are
// the application's to act on (sessions the server took, a party leader's launch to follow).

#include <string>
#include <variant>
#include <vector>

#include "social/achievements.hpp"
#include "social/badges.hpp"
#include "social/follow.hpp"
#include "social/party.hpp"
#include "social/people.hpp"

namespace notices {

struct SessionsRecorded {
    std::vector<std::string> ids; // play sessions the server has stored
    bool operator==(const SessionsRecorded&) const = default;
};
struct PartyLaunch {
    social::Follow follow;
    bool operator==(const PartyLaunch&) const = default;
};
struct LobbyInvite {
    social::Invite invite;
    bool operator==(const LobbyInvite&) const = default;
};
struct FriendRequest {
    social::UserSummary from;
    bool operator==(const FriendRequest&) const = default;
};
struct BadgeEarned {
    social::EarnedBadge badge;
    bool operator==(const BadgeEarned&) const = default;
};
struct AchievementUnlocked {
    social::Achievement achievement;
    bool operator==(const AchievementUnlocked&) const = default;
};
struct FriendOnline {
    social::UserSummary user;
    bool operator==(const FriendOnline&) const = default;
};
struct FriendPlaying {
    social::UserSummary user;
    std::string app;
    bool operator==(const FriendPlaying&) const = default;
};
struct RequestAccepted {
    social::UserSummary user;
    bool operator==(const RequestAccepted&) const = default;
};
struct PartyInviteReceived {
    social::PartyInvite invite;
    bool operator==(const PartyInviteReceived&) const = default;
};

using SocialEvent = std::variant<SessionsRecorded, PartyLaunch, LobbyInvite, FriendRequest, BadgeEarned,
                                 AchievementUnlocked, FriendOnline, FriendPlaying, RequestAccepted,
                                 PartyInviteReceived>;

} // namespace notices
