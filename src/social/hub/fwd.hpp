#pragma once
// The hub's small shared names and forward declarations, for headers that only pass hub values
// along (the Hub's own header, the application object's).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace util {
struct RgbaImage;
}

namespace social {
class SocialClient;
struct Achievement;
struct AppAchievements;
struct AvatarPacks;
struct BoardDef;
struct Catalog;
struct Comment;
struct EarnedBadge;
struct FeedEvent;
struct Friends;
struct Invite;
struct LobbySummary;
struct Party;
struct PartyInvite;
struct Profile;
struct Progress;
struct Rank;
struct UserAchievements;
struct UserSummary;
struct Seen;
enum class Relation;
} // namespace social

namespace hub {

using Clock = std::chrono::steady_clock;
// The monotonic clock of the hub's cache ages and back-offs; tests hand in their own.
using ClockFn = std::function<Clock::time_point()>;

// What the refresh last learned of the server. Set only by the refresh worker.
enum class ServerStatus : std::uint8_t {
    Unknown = 0,     // no answer yet
    Reachable = 1,   // the last heartbeat was answered
    Unreachable = 2, // backing off after network failures
    Stopped = 3,     // unauthorised, forbidden or suspended
};

// Which part of a board a page shows.
enum class BoardPeriod { Current, All };
enum class BoardScope { Friends, Global };
// "current", "all"; "friends", "global".
const char* wire_name(BoardPeriod period);
const char* wire_name(BoardScope scope);

struct HubState;
class Shared;
using SharedState = std::shared_ptr<Shared>;
struct BoardView;
struct CommentWall;
struct FeedView;
struct SocialEvent;
struct ApiClient;
struct HqState;
struct HqMarks;

} // namespace hub
