#pragma once
// The social hub: the launcher's client-side picture of one social server. The application owns
// one while a social server is configured and allowed, builds it when it applies the
// configuration and takes it apart (shut_down) before building the next. The Hub itself is used
// only on the interface thread; it shares one HubState (hub/state.hpp) with every worker thread
// it starts and with the push thread. Nothing here waits for the network: accessors copy out
// under the lock, request starters hand the request to a thread of its own, and cached views
// hand back the fetch they want when their copy is missing or old (Hub::fetch starts it).
//
// Sections: construction and teardown; accessors; cached views and pictures; for the hub's own
// files and tests.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "social/hub/fwd.hpp"
#include "social/hub/profile_draft.hpp"
#include "social/hub/want.hpp"
#include "util/repaint.hpp"

namespace launcher {
struct PlayedSession;
}
namespace social {
struct Activity;
struct Blocked;
struct ProfileEdit;
struct Played;
struct ReviewSummary;
struct Report;
}
namespace hub {

struct ReviewState;
struct ReportStatus;

// The friend lists and their version (no two lists of any hub share one).
struct VersionedFriends {
    std::shared_ptr<const social::Friends> lists; // none while the lists are unknown
    std::uint64_t version = 0;
};

// How the party launch's worker waits between its attempts (tests hand in one that only records).
using SleepFn = std::function<void(Clock::duration)>;

class Hub {
public:
    // ---- construction and teardown --------------------------------------------------------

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
    // This hub's number, unique in the process (never 0): what the interface keeps for one hub
    // (an open profile, a dialog) it drops when the number changes.
    std::uint64_t serial() const;

    // ---- accessors (each copies out under one hold of the lock) ---------------------------

    ServerStatus status() const;
    // Reachable or unreachable.
    bool is_active() const;
    std::optional<social::Profile> me() const;
    // The summary of a user: from `me`, the friend lists, or a cached profile.
    std::optional<social::UserSummary> user(std::int64_t id) const;
    std::optional<social::Profile> profile(std::int64_t id) const;
    // Self, friends, incoming or outgoing; none while the friend lists are unknown.
    std::optional<social::Relation> relation_to(std::int64_t id) const;
    // A snapshot that stays as it is while the hub goes on (cheap to take every frame).
    std::shared_ptr<const social::Friends> friends() const;
    // The same with the lists' version, taken together: equal versions, equal lists.
    VersionedFriends versioned_friends() const;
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
    // A comment the user wrote on this wall was posted and not yet taken.
    bool comment_posted(std::int64_t id) const;
    bool take_comment_posted(std::int64_t id);
    std::optional<social::Catalog> catalog() const;
    bool is_busy(const std::string& key) const;
    std::optional<std::string> user_error(std::int64_t id) const;
    // Every person's error text, by user id (few: most of the time none).
    std::map<std::int64_t, std::string> user_errors() const;
    // The stored results only when their query, trimmed, is `text`, trimmed; an empty list when
    // the search for that text failed.
    std::optional<std::vector<social::UserSummary>> search_results(const std::string& text) const;
    // The sentence of the failed search for `text`.
    std::optional<std::string> search_error(const std::string& text) const;
    // The people search for `text` as the user types it: the tick sends it, trimmed, once the
    // typing has paused (search_pause); an empty text sends nothing.
    void search(std::string text);

    // ---- the per-frame step (hub/tick.cpp, hub/events.cpp) --------------------------------

    // Starts the refresh when it is due, the push thread by the server status and the people
    // search after its pause; hands back when the hub wants the next frame. `pending` are the
    // play sessions still waiting for the server (copied into the refresh).
    Clock::time_point tick(Clock::time_point now, const std::optional<social::Activity>& activity,
                           const std::vector<launcher::PlayedSession>& pending);
    // The interface draws between the core's frame steps: from `hold_requests` (the end of a step)
    // to `start_held_requests` (the start of the next) the requests that its reads and the drain's
    // actions start wait, and then start in order. A request kept waiting asks for that frame.
    void hold_requests();
    void start_held_requests();
    // What happened since the last call, in order: queued events, new party invites, party
    // launches to follow, friend changes, new lobby invites.
    std::vector<SocialEvent> drain_notices();
    // Sends newly finished sessions while the server is reachable; the ids it answered for come
    // back as SocialEvent::SessionsSent.
    void report_sessions(std::vector<launcher::PlayedSession> sessions);
    // Hands back the ids of party launches already followed, for the next hub; adopted ones are
    // never followed again.
    std::set<std::uint64_t> followed_launches() const;
    void adopt_followed_launches(std::set<std::uint64_t> ids);

    // ---- requests of the friends, profile and feed pages (hub/workers.cpp) ----------------

    // The friend lists again, and the user's profile when it is cached (after friend changes).
    void refresh_me_and_friends(std::int64_t user);
    // A friend request or its acceptance (add), or removing a friend, declining or cancelling a
    // request; busy key "friend:{id}". Sent in any status; the friend lists follow either way.
    void friend_action(std::int64_t user, bool add);
    // A lobby invite for a friend; busy key "invite:{friend}:{app}". The current lobby's link is
    // sent when the fresh profile shows one for that app, else `join`.
    void send_invite(std::int64_t friend_id, const std::string& app, std::optional<std::string> join);
    // Declines a lobby invite once; it disappears at once.
    void decline_invite(const std::string& invite_id);
    // Shows 10 more feed events, and asks for the next older page when fewer are held, the server
    // has more and none is on its way.
    void load_older_feed();
    // How many feed events the activity panel shows (6 at first).
    std::size_t feed_limit() const;
    // An older feed page is on its way.
    bool feed_loading() const;
    // Announces a published build in the feed while the server is active.
    void post_event(const std::string& app, const std::string& version);
    // Saves the profile editor's result unless a save is on its way.
    void save_profile(social::ProfileEdit edit);
    ProfileSaveStatus profile_save_status() const;
    // Back to idle (the editor opened anew, or took a finished save's outcome).
    void clear_profile_save_status();

    // ---- the profile page and its comment wall (hub/walls.cpp) ----------------------------

    // For the opened profile page of the user: clears their error text, loads their profile and
    // the first page of their wall, and has their ranks fetched afresh. Opening one's own profile
    // marks its new comments as seen.
    void open_profile(std::int64_t user);
    // The wall's first page, or the page before its oldest comment (older); one page request
    // per wall at a time.
    void load_comments(std::int64_t user, bool older);
    // A checked comment on the user's wall; busy key "comment:{user}".
    void post_comment(std::int64_t user, std::string body);
    // Deletes a comment from the owner's wall; busy key "delete:{comment}".
    void delete_comment(std::int64_t owner, std::int64_t comment);
    // ---- party requests (hub/party.cpp) ---------------------------------------------------
    // Each with a busy key ("party-invite:{id}", "party-kick:{id}", "party-lead:{id}",
    // "party-accept:{invite}", "party-withdraw:{invite}", "party-app") and only while reachable;
    // a failure becomes party_error, a reply's party is stored unless it is an older revision.
    void invite_to_party(std::int64_t user);
    void kick_from_party(std::int64_t user);
    void make_party_leader(std::int64_t user);
    // Hides the invite at once; while the server is not reachable the invite stays and
    // party_error says why; a refused accept shows the invite again.
    void accept_party_invite(const std::string& invite);
    void withdraw_party_invite(const std::string& invite);
    void set_party_app(const std::optional<std::string>& app);
    // Once per invite, in any status; the invite disappears at once and the answer is dropped.
    void decline_party_invite(const std::string& invite);
    // The user is outside the party at once (a launch in flight ends); sent in any status.
    void leave_party();
    // The leader's launch: at most 15 attempts 3 s apart, the last one "ready"; while reachable
    // and no launch is in flight.
    void launch_party(const std::string& app);
    // How the launch waits between attempts (the real sleep when empty).
    void set_sleep(SleepFn sleep);

    // ---- blocking and reporting (hub/safety.cpp) ------------------------------------------
    // A copy of the blocked list (none until first fetched); wants it while reachable when it was
    // never fetched or the last fetch ended 300 s ago or more.
    Cached<std::optional<std::vector<social::Blocked>>> blocks() const;
    Cached<bool> is_blocked(std::int64_t user) const;
    // A block or unblock of the user is on its way.
    bool is_block_pending(std::int64_t user) const;
    std::optional<std::string> blocks_error() const;
    // Shown at once and sent in any status; the server's answer confirms or undoes it.
    void block(const social::UserSummary& user);
    void unblock(std::int64_t user);
    // One report at a time, in any status.
    void report(const social::Report& report);
    ReportStatus report_status() const;
    void clear_report_status();

    // ---- cached views and pictures (each may want one background fetch) -------------------

    // Starts the fetch a view wanted, unless it is no longer due (another want started it, the
    // server went away); for the action drain, after the frame.
    void fetch(const Want& want);

    Cached<std::optional<social::AppAchievements>> app_achievements(const std::string& app) const;
    Cached<std::optional<social::UserAchievements>> user_achievements(std::int64_t user) const;
    Cached<std::optional<std::vector<social::LobbySummary>>> lobbies(const std::string& app) const;
    Cached<std::optional<std::vector<social::BoardDef>>> boards(const std::string& app) const;
    Cached<BoardView> board_entries(const std::string& app, const std::string& board, BoardPeriod period,
                                    BoardScope scope) const;
    // The board's last fetch ended without data and none runs.
    bool board_failed(const std::string& app, const std::string& board, BoardPeriod period, BoardScope scope) const;
    Cached<std::optional<std::vector<social::Rank>>> ranks(std::int64_t user) const;
    Cached<std::optional<social::Progress>> progression(const std::string& app, std::int64_t user) const;
    Cached<std::optional<social::AvatarPacks>> avatars() const;
    // The decoded picture at a server address (at most 128 × 128); null while it loads, after it
    // failed, and for an unusable address. The interface thread makes its texture.
    Cached<std::shared_ptr<const util::RgbaImage>> avatar_image(const std::string& address) const;
    // The moderator's removal of one player's entry from a board.
    void remove_board_entry(const std::string& app, const std::string& board, std::int64_t user);

    // ---- reviews (hub/reviews.cpp) --------------------------------------------------------

    // A snapshot of the app's review state once a page arrived (none before), the same one while
    // the state stays as it was; reloads the first page when due (every 30 s while the user has
    // no review and may not write one, else every 120 s).
    std::shared_ptr<const ReviewState> reviews(const std::string& app);
    // The same snapshot, never starting a request.
    std::shared_ptr<const ReviewState> my_review(const std::string& app) const;
    // The reload `reviews` would start now.
    std::optional<Want> reviews_wanted(const std::string& app) const;
    // The next 10 reviews when more exist and none are on their way.
    void load_more_reviews(const std::string& app);
    // One page request; the caller has set the state's loading flag.
    void fetch_reviews(const std::string& app, std::uint64_t offset, std::uint64_t limit);
    // Shows the user's review at once with the counts adjusted and sends it; the server's answer
    // replaces both, a failure puts them back. False, changing nothing, while the signed-in
    // user's profile is unknown or a save or delete of the app is on its way.
    bool save_review(const std::string& app, bool recommended, std::string body);
    // Removes the user's review at once and sends the delete; a failure puts it back.
    void delete_review(const std::string& app);
    // The last save's outcome back to idle.
    void clear_review_error(const std::string& app);
    // Stores a save that could not start as the app's failed save, with its sentence.
    void fail_review_save(const std::string& app, std::string text);
    // The summaries and play counts of these apps, unless the same list was answered less than
    // 300 s ago or a request is on its way.
    void fetch_review_summaries(const std::vector<std::string>& apps);
    // The summaries request fetch_review_summaries would start now.
    std::optional<Want> review_summaries_wanted(const std::vector<std::string>& apps) const;
    // The loaded review state's counts, else the summaries reply's; none when neither has the app.
    std::optional<social::ReviewSummary> review_summary(const std::string& app) const;
    std::optional<social::Played> played(const std::string& app) const;
    // A summaries request has ended (answered or failed).
    bool summaries_answered() const;
    // Changes with every store of review counts or play totals (HubState::review_changes).
    std::uint64_t review_changes() const;
    // ---- HQ: the dev log and polls (hub/hq.cpp) -------------------------------------------

    // Reachable or unreachable, and the server has a dev log.
    bool hq_available() const;
    // The summary behind the unread mark, every 600 s while reachable; call every frame.
    void load_hq();
    bool hq_has_news(const social::Seen& seen) const;
    // The newest known post's mark and the open polls, to store as seen while HQ is shown.
    HqMarks hq_seen_marks() const;
    // The page's copy; wants the first dev-log page and the polls again when they are 120 s old.
    Cached<HqState> hq() const;
    void load_devlog_page(std::uint64_t offset, std::uint64_t limit);
    // The next 10 posts, when the server has more and no page is on its way.
    void load_more_devlog();
    // Shown at once, put right by the server's answer or undone when it fails.
    void set_heart(std::int64_t post, bool hearted);
    // Votes for `option`, or takes the vote back without one; as hearts.
    void vote(std::int64_t poll, std::optional<std::int64_t> option);
    // A post's decoded picture (fitted into 1280 × 640), fetched without a token; null until then.
    Cached<std::shared_ptr<const util::RgbaImage>> hq_hero_image(const std::string& address) const;
    // Requests go out under a development identity (its users moderate boards and join "dev" lobbies).
    bool has_dev_user() const;

    // ---- for the hub's own files and tests ------------------------------------------------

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
