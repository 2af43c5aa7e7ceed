#pragma once
// SocialClient: the blocking client of the social server's JSON API under {base}/v1/.
//
// Every social operation is one call on it: the endpoint operations build a path (beginning with
// "/v1/", its query attached), an optional JSON body and the reader of the record they expect,
// and hand them to the request core here. The core adds the bearer token when it is safe to send,
// sends the request through net's HTTP client (no redirects followed), and turns every failure
// into one SocialError. It keeps no state between requests and never retries.
//
// The client is a plain value: each worker holds its own copy; copies share the two HTTP clients'
// connection pools and the token source. It blocks its thread, so it is never called on the
// interface thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "json/value.hpp"
#include "net/http.hpp"
#include "social/error.hpp"
#include "util/error.hpp"

namespace social {

// The records the endpoint operations read and write; their headers are included by callers.
struct Activity;
struct AppAchievements;
struct AvatarPacks;
struct BlockList;
struct Blocked;
struct BoardPage;
struct Boards;
struct Catalog;
struct Comment;
struct CommentPage;
struct DevlogPage;
struct FeedEvent;
struct FeedPage;
struct Friends;
struct FriendshipReply;
struct Hearted;
struct HeartbeatReply;
struct InviteReply;
struct LobbyList;
struct PartyReply;
struct PollPage;
struct PollReply;
struct Profile;
struct ProfileEdit;
struct Progress;
struct RanksReply;
struct Report;
struct ReviewPage;
struct SavedReview;
struct SessionReply;
struct Summaries;
struct UserAchievements;
struct UsersReply;

// The current bearer token, or none (no sign-in, or asking failed). Called from many worker
// threads at once, so it must be thread-safe; asked once per request, only when the token may be
// sent.
using TokenSource = std::function<std::optional<std::string>()>;

// Reply bodies, and the bodies of refusals, are read up to this many bytes.
inline constexpr std::uint64_t max_reply_bytes = 4 * 1024 * 1024;

// A blocking HTTP client with the user agent "ovra-launcher", an overall time-out of `timeout`
// for the whole exchange, a connect time-out of min(timeout, 3 s), following at most
// `max_redirects` redirects (0: none, a 3xx is the answer). Fails when libcurl cannot serve.
util::Result<net::HttpClient> http_client(std::chrono::seconds timeout, int max_redirects);

class SocialClient {
public:
    // Which of the two HTTP clients a request goes on: the main one (8 s overall, 3 s connect)
    // serves every endpoint but the two token requests made while a game starts (quick, 2 s).
    enum class Line { Main, Quick };

    // `base_url` is the configured server address; every trailing "/" is removed. The token goes
    // only to an https base with a host or http to this machine; other http bases get no token.
    SocialClient(std::string base_url, TokenSource tokens);
    // The same with clients built by the caller. A client that failed to build gives one warning
    // on stderr here, and every request on it is then Offline.
    SocialClient(std::string base_url, TokenSource tokens, util::Result<net::HttpClient> main,
                 util::Result<net::HttpClient> quick);

    // The base URL without trailing "/".
    const std::string& base_url() const { return base_url_; }
    // Whether requests may carry the bearer token: fixed at construction.
    bool sends_token() const { return send_token_; }

    // The push channel's URL for a server base URL: every trailing "/" dropped, http becomes ws
    // and https wss, the path (its trailing "/" dropped) gets "/v1/ws", the query goes. None for
    // any other scheme or a URL that does not parse.
    static std::optional<std::string> push_url(std::string_view base_url);

    // The request core: base URL followed by `path`, the bearer token when allowed, `body` as
    // JSON. A reply with a status from 200 to 299 is handed back unread; everything else is the
    // SocialError it maps to.
    SocialResult<net::Response> send(Line line, net::Method method, std::string_view path,
                                     const std::optional<json::Value>& body = std::nullopt) const;

    // send on the main (or quick) client, then the reply read as the record `reader` reads.
    template <json::Reader R>
    SocialResult<typename R::value_type> request_json(net::Method method, std::string_view path,
                                                      const std::optional<json::Value>& body, const R& reader) const;
    template <json::Reader R>
    SocialResult<typename R::value_type> request_json_quick(net::Method method, std::string_view path,
                                                            const std::optional<json::Value>& body,
                                                            const R& reader) const;

    // The no-reply form: send on the main client, drop the body unread. With `missing_is_success`
    // (the removals: the thing is gone either way) a Refused 404 is success too.
    SocialResult<void> request_no_reply(net::Method method, std::string_view path,
                                        const std::optional<json::Value>& body = std::nullopt,
                                        bool missing_is_success = false) const;

    // ---- The endpoint operations ----------------------------------------------------------
    // One blocking request each (review_summaries: one per group of ids) on the main client,
    // but for the two token requests on the quick one. User, comment, post and poll ids go into
    // paths in signed decimal; text ids (apps, boards, invites) are percent-encoded, and one that
    // is empty, "." or ".." is refused before anything is sent (invalid_id_error). Removals
    // without a reply record count a 404 as success; the reply of a report or of leaving the
    // party is not read, and their 404 is a failure like any other.

    // People, profile and safety (people_api.cpp).
    SocialResult<Friends> friends() const;                                     // GET /v1/friends
    SocialResult<FriendshipReply> add_friend(std::int64_t user) const;         // POST /v1/friends/{id}
    SocialResult<void> remove_friend(std::int64_t user) const;                 // DELETE /v1/friends/{id}
    // GET /v1/users?q={text}, the text trimmed of white space; a blank text sends nothing and
    // finds no one.
    SocialResult<UsersReply> search_users(std::string_view text) const;
    SocialResult<Profile> user_profile(std::int64_t user) const;               // GET /v1/users/{id}
    SocialResult<Profile> me() const;                                          // GET /v1/me
    SocialResult<Profile> update_profile(const ProfileEdit& edit) const;       // PATCH /v1/me
    // POST /v1/users/{id}/comments with {"body": text}.
    SocialResult<Comment> post_comment(std::int64_t user, std::string_view text) const;
    // GET /v1/users/{id}/comments, with ?before={cursor} for the page older than that comment.
    SocialResult<CommentPage> list_comments(std::int64_t user, std::optional<std::int64_t> before = std::nullopt) const;
    SocialResult<void> delete_comment(std::int64_t comment) const;             // DELETE /v1/comments/{id}
    // GET /v1/feed, with ?before={cursor} for the page older than that event.
    SocialResult<FeedPage> feed(std::optional<std::int64_t> before = std::nullopt) const;
    SocialResult<Blocked> block_user(std::int64_t user) const;                 // PUT /v1/blocks/{id} with {}
    SocialResult<BlockList> list_blocks() const;                               // GET /v1/blocks
    SocialResult<void> unblock_user(std::int64_t user) const;                  // DELETE /v1/blocks/{id}
    SocialResult<void> report(const Report& report) const;                     // POST /v1/reports
    SocialResult<AvatarPacks> avatar_packs() const;                            // GET /v1/avatars
    SocialResult<Catalog> catalog() const;                                     // GET /v1/catalog

    // Party, lobbies, invites, sessions and tokens (party_api.cpp).
    SocialResult<PartyReply> party() const;                                    // GET /v1/party
    // PATCH /v1/party with {"app": app id, or null to clear it}.
    SocialResult<PartyReply> set_party_app(const std::optional<std::string>& app) const;
    SocialResult<PartyReply> invite_to_party(std::int64_t user) const;         // POST /v1/party/invites {"to"}
    SocialResult<PartyReply> accept_party_invite(std::string_view invite) const; // POST /v1/party/invites/{invite}/accept
    SocialResult<void> withdraw_party_invite(std::string_view invite) const;   // DELETE /v1/party/invites/{invite}
    SocialResult<void> remove_party_member(std::int64_t user) const;           // DELETE /v1/party/members/{id}
    SocialResult<PartyReply> set_party_leader(std::int64_t user) const;        // POST /v1/party/leader {"user"}
    SocialResult<PartyReply> launch_party(std::string_view app, bool ready) const; // POST /v1/party/launch
    SocialResult<void> leave_party() const;                                    // POST /v1/party/leave
    // POST /v1/invites with {"app", "to"}, and "join" only when a join text is given.
    SocialResult<InviteReply> send_invite(std::int64_t to, std::string_view app,
                                          const std::optional<std::string>& join = std::nullopt) const;
    SocialResult<void> withdraw_invite(std::string_view invite) const;         // DELETE /v1/invites/{invite}
    SocialResult<LobbyList> list_lobbies(std::string_view app) const;          // GET /v1/lobbies?app={app}&limit=20
    // POST /v1/sessions with one finished session in its JSON form (playtime::session_value),
    // its keys sent in ascending byte order.
    SocialResult<SessionReply> record_session(const json::Value& session) const;
    // POST /v1/events with {"app", "kind": "published", "version"}.
    SocialResult<FeedEvent> post_published_event(std::string_view app, std::string_view version) const;
    // POST /v1/heartbeat with {"activity": the activity, or null}.
    SocialResult<HeartbeatReply> heartbeat(const std::optional<Activity>& activity) const;
    // POST /v1/apps/{app}/token on the quick client, the reply read as the launch's token record.
    template <json::Reader R>
    SocialResult<typename R::value_type> app_token(std::string_view app, const R& token_reader) const;
    // POST /v1/dev/token with {"app", "user"} on the quick client, read the same way.
    template <json::Reader R>
    SocialResult<typename R::value_type> dev_token(std::string_view user, std::string_view app,
                                                   const R& token_reader) const;

    // Achievements, boards, progression, reviews, the dev log and polls (content_api.cpp).
    SocialResult<AppAchievements> app_achievements(std::string_view app) const; // GET /v1/apps/{app}/achievements
    SocialResult<UserAchievements> user_achievements(std::int64_t user) const;  // GET /v1/users/{id}/achievements
    SocialResult<Boards> list_boards(std::string_view app) const;               // GET /v1/apps/{app}/boards
    // GET /v1/apps/{app}/boards/{board}/entries?limit={n}&period={current|all}&scope={friends|global},
    // then &around=me when asked.
    SocialResult<BoardPage> board_entries(std::string_view app, std::string_view board, bool current_period,
                                          bool friends_scope, bool around_me, std::uint32_t limit) const;
    // DELETE /v1/apps/{app}/boards/{board}/entries/{id}: the entry of that user.
    SocialResult<void> remove_board_entry(std::string_view app, std::string_view board, std::int64_t user) const;
    SocialResult<RanksReply> user_ranks(std::int64_t user) const;               // GET /v1/users/{id}/ranks
    SocialResult<Progress> progression(std::string_view app, std::int64_t user) const; // GET /v1/apps/{app}/progression/users/{id}
    // PUT /v1/apps/{app}/reviews/me with {"body", "recommended"}.
    SocialResult<SavedReview> save_review(std::string_view app, bool recommended, std::string_view text) const;
    SocialResult<void> delete_review(std::string_view app) const;              // DELETE /v1/apps/{app}/reviews/me
    // GET /v1/reviews/summaries?apps={ids joined by ","} once per group of at most 200 ids, in
    // order; all groups' entries (a later group's value wins) or the first failure, never a part.
    // No ids: empty maps, nothing sent.
    SocialResult<Summaries> review_summaries(const std::vector<std::string>& apps) const;
    // GET /v1/apps/{app}/reviews?offset={offset}&limit={n}.
    SocialResult<ReviewPage> list_reviews(std::string_view app, std::uint64_t offset, std::uint64_t limit) const;
    SocialResult<DevlogPage> list_devlog(std::uint64_t offset, std::uint64_t limit) const; // GET /v1/devlog?offset=&limit=
    SocialResult<DevlogPage> latest_devlog(std::uint64_t limit) const;          // GET /v1/devlog?sort=newest&limit=
    // PUT /v1/devlog/{post}/heart to heart the post, DELETE to take the heart back.
    SocialResult<Hearted> set_heart(std::int64_t post, bool heart) const;
    // GET /v1/polls?status={all|open}&limit={n}.
    SocialResult<PollPage> list_polls(bool all_polls, std::uint64_t limit) const;
    // PUT /v1/polls/{poll}/vote with {"option": id}; without an option DELETE, taking the vote back.
    SocialResult<PollReply> vote(std::int64_t poll, std::optional<std::int64_t> option) const;

    // How many app ids one review-summaries request carries at most.
    static constexpr std::size_t summaries_group = 200;

private:
    static SocialResult<std::string> app_token_path(std::string_view app);
    static json::Value dev_token_body(std::string_view user, std::string_view app);

    std::string base_url_;
    bool send_token_ = false;
    std::shared_ptr<const TokenSource> tokens_;
    std::optional<net::HttpClient> main_;
    std::optional<net::HttpClient> quick_;
};

// The whole body of a successful reply, at most max_reply_bytes: a longer one (announced or
// found) and a failed read are Offline.
SocialResult<std::string> read_reply_body(net::Response& reply);

// The reply's body read as the record `reader` reads; a body that does not decode is Offline.
template <json::Reader R>
SocialResult<typename R::value_type> read_record(net::Response& reply, const R& reader)
{
    auto body = read_reply_body(reply);
    if (!body) return std::unexpected(body.error());
    auto record = json::read(*body, reader);
    if (!record) return std::unexpected(SocialError::Offline{});
    return std::move(*record);
}

template <json::Reader R>
SocialResult<typename R::value_type> SocialClient::request_json(net::Method method, std::string_view path,
                                                                const std::optional<json::Value>& body,
                                                                const R& reader) const
{
    auto reply = send(Line::Main, method, path, body);
    if (!reply) return std::unexpected(reply.error());
    return read_record(*reply, reader);
}

template <json::Reader R>
SocialResult<typename R::value_type> SocialClient::request_json_quick(net::Method method, std::string_view path,
                                                                      const std::optional<json::Value>& body,
                                                                      const R& reader) const
{
    auto reply = send(Line::Quick, method, path, body);
    if (!reply) return std::unexpected(reply.error());
    return read_record(*reply, reader);
}

template <json::Reader R>
SocialResult<typename R::value_type> SocialClient::app_token(std::string_view app, const R& token_reader) const
{
    auto path = app_token_path(app);
    if (!path) return std::unexpected(path.error());
    return request_json_quick(net::Method::Post, *path, std::nullopt, token_reader);
}

template <json::Reader R>
SocialResult<typename R::value_type> SocialClient::dev_token(std::string_view user, std::string_view app,
                                                             const R& token_reader) const
{
    return request_json_quick(net::Method::Post, "/v1/dev/token", dev_token_body(user, app), token_reader);
}

} // namespace social
