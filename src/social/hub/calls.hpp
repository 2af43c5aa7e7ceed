#pragma once
// The social server's requests the refresh cycle and the hub's workers make, each one blocking
// call on a copy of the client (never on the interface thread).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "social/catalog.hpp"
#include "social/client.hpp"
#include "social/feed.hpp"
#include "social/party.hpp"
#include "social/people.hpp"

namespace launcher {
struct PlayedSession;
}

namespace hub::calls {

// POST /v1/heartbeat {"activity": the activity or null}.
social::SocialResult<social::HeartbeatReply> heartbeat(const social::SocialClient& client,
                                                       const std::optional<social::Activity>& activity);
// POST /v1/sessions with one finished session.
social::SocialResult<social::SessionReply> record_session(const social::SocialClient& client,
                                                          const launcher::PlayedSession& session);
// GET /v1/friends.
social::SocialResult<social::Friends> friends(const social::SocialClient& client);
// GET /v1/me.
social::SocialResult<social::Profile> me(const social::SocialClient& client);
// GET /v1/feed, or /v1/feed?before={cursor}.
social::SocialResult<social::FeedPage> feed(const social::SocialClient& client, std::optional<std::int64_t> before);
// GET /v1/catalog.
social::SocialResult<social::Catalog> catalog(const social::SocialClient& client);
// GET /v1/users?q={text}; an empty trimmed text answers an empty list without a request.
social::SocialResult<social::UsersReply> search_users(const social::SocialClient& client, std::string_view text);

// POST /v1/friends/{id} (a request, or accepting one); DELETE /v1/friends/{id}, where a 404 is done.
social::SocialResult<social::FriendshipReply> add_friend(const social::SocialClient& client, std::int64_t id);
social::SocialResult<void> remove_friend(const social::SocialClient& client, std::int64_t id);
// GET /v1/users/{id}.
social::SocialResult<social::Profile> user_profile(const social::SocialClient& client, std::int64_t id);
// POST /v1/invites {"app", "join" when given, "to"}.
social::SocialResult<social::InviteReply> send_invite(const social::SocialClient& client, std::int64_t to,
                                                      const std::string& app,
                                                      const std::optional<std::string>& join);
// DELETE /v1/invites/{id}; a 404 is done.
social::SocialResult<void> withdraw_invite(const social::SocialClient& client, const std::string& id);
// POST /v1/events {"app", "kind": "published", "version"}.
social::SocialResult<social::FeedEvent> post_published_event(const social::SocialClient& client,
                                                             const std::string& app, const std::string& version);

} // namespace hub::calls
