#pragma once
// The social hub: the launcher's client-side picture of one social server. The application owns
// one while a social server is configured and allowed, builds it when it applies the
// configuration and takes it apart (shut_down) before building the next. The Hub itself is used
// only on the interface thread; it shares one HubState (hub/state.hpp) with every worker thread
// it starts and with the push thread. Nothing here waits for the network: accessors copy out
// under the lock, request starters hand the request to a thread of its own, and cached views
// start one fetch when their copy is missing or old.
//
// Sections: construction and teardown; accessors; cached views and pictures; for the hub's own
// files and tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "social/hub/fwd.hpp"
#include "util/repaint.hpp"

namespace hub {

class Hub {
public:
    // ---- construction and teardown ----

    // The hub of the server at `social_url`, asking `token` for the bearer token (also for
    // pictures under `gitlab_url`), waking the interface through `repaint`. `clock` is the
    // monotonic clock of cache ages and back-offs (the steady clock when empty).
    Hub(std::string social_url, std::function<std::optional<std::string>()> token, std::string gitlab_url,
        util::Repaint repaint, ClockFn clock = {});
    ~Hub();
    Hub(Hub&&) noexcept;
    Hub& operator=(Hub&&) noexcept;
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // The development identity "dev:{name}" as the token of every social request.
    Hub with_dev_user(std::string name) &&;
    // Pictures under GitLab are fetched without a token (GitLab is reached through the server's proxy).
    Hub without_token() &&;
    // Stops the push thread when one runs and hands back the lobby invites already announced,
    // for the next hub (adopt_seen_invites).
    std::set<std::string> shut_down() &&;
    void adopt_seen_invites(std::set<std::string> seen);

    // A copy of the client with the development user, for code outside the hub (launch tokens).
    ApiClient api_client() const;

    // ---- accessors (each copies out under one hold of the lock) ----

    ServerStatus status() const;
    // Reachable or unreachable.
    bool is_active() const;
    std::optional<social::Profile> me() const;
    // The summary of a user: from `me`, the friend lists, or a cached profile.
    std::optional<social::UserSummary> user(std::int64_t id) const;
    std::optional<social::Profile> profile(std::int64_t id) const;
    // Self, friends, incoming or outgoing; none while the friend lists are unknown.
    std::optional<social::Relation> relation_to(std::int64_t id) const;
    std::optional<social::Friends> friends() const;
    std::vector<social::Invite> invites() const;
    bool is_invite_sent(std::int64_t friend_id, const std::string& app) const;
    // Without those the user has answered.
    std::vector<social::PartyInvite> party_invites() const;
    std::optional<social::Party> party() const;
    std::optional<std::string> party_error() const;
    std::optional<std::string> party_launching() const;
    FeedView feed() const;
    std::int64_t new_comment_count() const;
    // An empty wall when none is stored.
    CommentWall comments(std::int64_t id) const;
    bool take_comment_posted(std::int64_t id);
    std::optional<social::Catalog> catalog() const;
    bool is_busy(const std::string& key) const;
    std::optional<std::string> user_error(std::int64_t id) const;
    // The stored results only when their query, trimmed, is the search box's text, trimmed.
    std::optional<std::vector<social::UserSummary>> search_results() const;
    // The friends dock's people-search box (the tick's debounce reads it).
    std::string& search_text();
    const std::string& search_text() const;

    // ---- cached views and pictures (each may start one background fetch) ----

    std::optional<social::AppAchievements> app_achievements(const std::string& app);
    std::optional<social::UserAchievements> user_achievements(std::int64_t user);
    std::optional<std::vector<social::LobbySummary>> lobbies(const std::string& app);
    std::optional<std::vector<social::BoardDef>> boards(const std::string& app);
    BoardView board_entries(const std::string& app, const std::string& board, BoardPeriod period, BoardScope scope);
    // The board's last fetch ended without data and none runs.
    bool board_failed(const std::string& app, const std::string& board, BoardPeriod period, BoardScope scope) const;
    std::optional<std::vector<social::Rank>> ranks(std::int64_t user);
    std::optional<social::Progress> progression(const std::string& app, std::int64_t user);
    std::optional<social::AvatarPacks> avatars();
    // The decoded picture at a server address (at most 128 × 128); null while it loads, after it
    // failed, and for an unusable address. The interface thread makes its texture.
    std::shared_ptr<const util::RgbaImage> avatar_image(const std::string& address);
    // The moderator's removal of one player's entry from a board.
    void remove_board_entry(const std::string& app, const std::string& board, std::int64_t user);

    // ---- for the hub's own files and tests ----

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }
    const SharedState& shared() const;

private:
    explicit Hub(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The full URL of a picture address from the server: absolute http(s) addresses as they are,
// "/path" under the base URL; none otherwise.
std::optional<std::string> absolute_url(const std::string& base_url, const std::string& address);

} // namespace hub
