/*
 * Maps each operation on the social server to one request: a method, a path, an optional JSON body
 * and the reader for the reply. The functions keep no state and hand the client's result straight
 * back, so retries and locking are left to the caller. Two of them can answer without a request: a
 * search for blank text and the withdrawal of an unusable invite id.
 */
#include "social/hub/calls.hpp"

#include <string>

#include <fmt/format.h>

#include "main/state.hpp"
#include "net/url.hpp"
#include "social/bodies.hpp"
#include "util/text.hpp"

namespace hub::calls {

using social::SocialResult;

SocialResult<social::HeartbeatReply> heartbeat(const social::SocialClient& client,
                                               const std::optional<social::Activity>& activity)
{
    return client.request_json(net::Method::Post, "/v1/heartbeat", social::heartbeat_body(activity),
                               social::heartbeat_reply_reader());
}

SocialResult<social::SessionReply> record_session(const social::SocialClient& client,
                                                  const launcher::PlayedSession& session)
{
    // Keys in ascending byte order, as every body goes out.
    json::Value body(json::Value::Object{
        {"app", session.app},
        {"ended_at", session.ended_at},
        {"id", session.id},
        {"started_at", session.started_at},
    });
    // The session's id travels in the body, not in the path.
    return client.request_json(net::Method::Post, "/v1/sessions", body, social::session_reply_reader());
}

SocialResult<social::Friends> friends(const social::SocialClient& client)
{
    return client.request_json(net::Method::Get, "/v1/friends", std::nullopt, social::friends_reader());
}

SocialResult<social::Profile> me(const social::SocialClient& client)
{
    return client.request_json(net::Method::Get, "/v1/me", std::nullopt, social::profile_reader());
}

SocialResult<social::FeedPage> feed(const social::SocialClient& client, std::optional<std::int64_t> before)
{
    // The cursor is an event id: 41 gives /v1/feed?before=41. Presence decides, so a cursor of 0
    // is still sent.
    const std::string path = before ? fmt::format("/v1/feed?before={}", *before) : std::string("/v1/feed");
    return client.request_json(net::Method::Get, path, std::nullopt, social::feed_page_reader());
}

SocialResult<social::Catalog> catalog(const social::SocialClient& client)
{
    return client.request_json(net::Method::Get, "/v1/catalog", std::nullopt, social::catalog_reader());
}

SocialResult<social::UsersReply> search_users(const social::SocialClient& client, std::string_view text)
{
    const std::string_view trimmed = util::trim(text);
    // Blank text is a success with no users, not an error, so callers need no special case for an
    // empty search box.
    if (trimmed.empty()) return social::UsersReply{};
    // Without the encoding, an & or # in the typed text would end the q parameter early.
    return client.request_json(net::Method::Get, "/v1/users?q=" + net::percent_encode(trimmed), std::nullopt,
                               social::users_reply_reader());
}

SocialResult<social::FriendshipReply> add_friend(const social::SocialClient& client, std::int64_t id)
{
    return client.request_json(net::Method::Post, fmt::format("/v1/friends/{}", id), std::nullopt,
                               social::friendship_reply_reader());
}

SocialResult<void> remove_friend(const social::SocialClient& client, std::int64_t id)
{
    // The final true makes a 404 count as done, so removing someone who is already gone succeeds.
    return client.request_no_reply(net::Method::Delete, fmt::format("/v1/friends/{}", id), std::nullopt, true);
}

SocialResult<social::Profile> user_profile(const social::SocialClient& client, std::int64_t id)
{
    return client.request_json(net::Method::Get, fmt::format("/v1/users/{}", id), std::nullopt,
                               social::profile_reader());
}

SocialResult<social::InviteReply> send_invite(const social::SocialClient& client, std::int64_t to,
                                              const std::string& app, const std::optional<std::string>& join)
{
    // Built in steps because "join" is optional and has to land between "app" and "to" to keep the
    // keys in ascending order. Without a join value the key is left out rather than sent as null.
    json::Value::Object body{{"app", app}};
    if (join) body.emplace_back("join", *join);
    body.emplace_back("to", to);
    return client.request_json(net::Method::Post, "/v1/invites", json::Value(std::move(body)),
                               social::invite_reply_reader());
}

SocialResult<void> withdraw_invite(const social::SocialClient& client, const std::string& id)
{
    // Percent-encoding leaves dots as they are, and "." or ".." as a path segment can be resolved
    // away, so the DELETE would name another path; an empty id would name no invite. These ids are
    // reported as Offline, the same kind a transport failure gives.
    if (id.empty() || id == "." || id == "..") return std::unexpected(social::SocialError::Offline{});
    // Encoding keeps a slash inside the id from starting a new path segment.
    return client.request_no_reply(net::Method::Delete, "/v1/invites/" + net::percent_encode(id), std::nullopt, true);
}

SocialResult<social::FeedEvent> post_published_event(const social::SocialClient& client, const std::string& app,
                                                     const std::string& version)
{
    // The "published" tag is the one feed_kind_reader maps to FeedPublished, and the keys are
    // again in ascending order.
    json::Value body(json::Value::Object{{"app", app}, {"kind", "published"}, {"version", version}});
    // The reply is a whole feed event, read by the same reader as the entries of a feed page, so
    // it has to carry id, user and kind.
    return client.request_json(net::Method::Post, "/v1/events", body, social::feed_event_reader());
}

} // namespace hub::calls
