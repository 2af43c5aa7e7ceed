// The party, lobby, invite, session, event and token operations of SocialClient.
#include "social/client.hpp"

#include <algorithm>

#include "social/bodies.hpp"
#include "social/feed.hpp"
#include "social/party.hpp"
#include "social/paths.hpp"
#include "social/people.hpp"

namespace social {

namespace {

using net::Method;

// Bodies go out with their keys in ascending byte order: each is written here in that order.
json::Value object(json::Value::Object entries) { return json::Value(std::move(entries)); }

// A record's JSON form with its top-level keys put in ascending byte order.
json::Value sorted(json::Value value)
{
    // Only the top level is sorted; nested objects keep their order, and a value that is not an
    // object passes through unchanged. The sort is stable, so entries with equal keys stay in
    // their relative order.
    if (auto* entries = value.as_object())
        std::stable_sort(entries->begin(), entries->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return value;
}

} // namespace

SocialResult<PartyReply> SocialClient::party() const
{
    return request_json(Method::Get, "/v1/party", std::nullopt, party_reply_reader());
}

SocialResult<PartyReply> SocialClient::set_party_app(const std::optional<std::string>& app) const
{
    // The key is sent in both cases: without an app it carries an empty JSON value instead of
    // being left out.
    json::Value body = object({{"app", app ? json::Value(*app) : json::Value()}});
    return request_json(Method::Patch, "/v1/party", body, party_reply_reader());
}

SocialResult<PartyReply> SocialClient::invite_to_party(std::int64_t user) const
{
    return request_json(Method::Post, "/v1/party/invites", object({{"to", user}}), party_reply_reader());
}

SocialResult<PartyReply> SocialClient::accept_party_invite(std::string_view invite) const
{
    // The id is checked before anything is sent, so a refused one returns here without a request.
    auto id = encoded_id(invite, "party invite id");
    if (!id) return std::unexpected(id.error());
    return request_json(Method::Post, "/v1/party/invites/" + *id + "/accept", std::nullopt, party_reply_reader());
}

SocialResult<void> SocialClient::withdraw_party_invite(std::string_view invite) const
{
    auto id = encoded_id(invite, "party invite id");
    if (!id) return std::unexpected(id.error());
    // The final true makes a 404 count as success: an invitation that is already gone is as good
    // as withdrawn, and repeating the call does no harm.
    return request_no_reply(Method::Delete, "/v1/party/invites/" + *id, std::nullopt, true);
}

SocialResult<void> SocialClient::remove_party_member(std::int64_t user) const
{
    // A decimal number holds only digits and perhaps a minus sign, so it goes into the path
    // without encoding or an id check. A member who is already gone counts as removed.
    return request_no_reply(Method::Delete, "/v1/party/members/" + decimal(user), std::nullopt, true);
}

SocialResult<PartyReply> SocialClient::set_party_leader(std::int64_t user) const
{
    return request_json(Method::Post, "/v1/party/leader", object({{"user", user}}), party_reply_reader());
}

SocialResult<PartyReply> SocialClient::launch_party(std::string_view app, bool ready) const
{
    // The keys are written by hand in byte order, "app" before "ready"; a new key has to go in at
    // its sorted place, since object does not sort.
    return request_json(Method::Post, "/v1/party/launch", object({{"app", json::Value(app)}, {"ready", ready}}),
                        party_reply_reader());
}

SocialResult<void> SocialClient::leave_party() const
{
    // Unlike the removals, a 404 here is a failure: the server did not take the user out.
    return request_no_reply(Method::Post, "/v1/party/leave");
}

SocialResult<InviteReply> SocialClient::send_invite(std::int64_t to, std::string_view app,
                                                    const std::optional<std::string>& join) const
{
    // The entries are added one by one because the optional join belongs between the other two:
    // app, join, to. Without a join the key is left out altogether.
    json::Value::Object entries{{"app", json::Value(app)}};
    if (join) entries.emplace_back("join", json::Value(*join));
    entries.emplace_back("to", to);
    return request_json(Method::Post, "/v1/invites", object(std::move(entries)), invite_reply_reader());
}

SocialResult<void> SocialClient::withdraw_invite(std::string_view invite) const
{
    auto id = encoded_id(invite, "invite id");
    if (!id) return std::unexpected(id.error());
    // As with party invites, a 404 is taken as success.
    return request_no_reply(Method::Delete, "/v1/invites/" + *id, std::nullopt, true);
}

SocialResult<LobbyList> SocialClient::list_lobbies(std::string_view app) const
{
    auto id = encoded_id(app, "app id");
    if (!id) return std::unexpected(id.error());
    // Encoding keeps the id inside its own parameter: "a&b" goes out as "a%26b" and can't start a
    // second one. At most 20 lobbies are asked for, with no way here to ask for more.
    return request_json(Method::Get, "/v1/lobbies?app=" + *id + "&limit=20", std::nullopt, lobby_list_reader());
}

SocialResult<SessionReply> SocialClient::record_session(const json::Value& session) const
{
    // This body is built by the caller, so its key order is unknown and it is the one that needs
    // sorting here.
    return request_json(Method::Post, "/v1/sessions", sorted(session), session_reply_reader());
}

SocialResult<FeedEvent> SocialClient::post_published_event(std::string_view app, std::string_view version) const
{
    json::Value body = object({{"app", json::Value(app)}, {"kind", "published"}, {"version", json::Value(version)}});
    return request_json(Method::Post, "/v1/events", body, feed_event_reader());
}

SocialResult<HeartbeatReply> SocialClient::heartbeat(const std::optional<Activity>& activity) const
{
    // A heartbeat is sent even without an activity; heartbeat_body receives the empty optional and
    // decides how that looks.
    return request_json(Method::Post, "/v1/heartbeat", heartbeat_body(activity), heartbeat_reply_reader());
}

SocialResult<std::string> SocialClient::app_token_path(std::string_view app)
{
    // Only the path is built; no request is made here, but a bad id is refused just as in the
    // operations that send one.
    auto id = encoded_id(app, "app id");
    if (!id) return std::unexpected(id.error());
    return "/v1/apps/" + *id + "/token";
}

json::Value SocialClient::dev_token_body(std::string_view user, std::string_view app)
{
    // The keys are in byte order, the reverse of the parameters. Both parameters are string views,
    // so swapped arguments would still compile.
    return object({{"app", json::Value(app)}, {"user", json::Value(user)}});
}

} // namespace social
