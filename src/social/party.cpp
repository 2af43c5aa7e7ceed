/*
 * Describes, record by record, how JSON from the social server becomes the party, lobby, heartbeat
 * and session structs. Each reader is built on its first call and then shared by all callers; C++
 * makes that first initialization safe between threads. Larger records take the readers of smaller
 * ones as parts, so building one may build others. These references must not form a circle, since
 * a static that is re-entered during its own initialization is undefined behaviour. The read
 * functions at the end apply a reader to a whole reply body.
 */
#include "social/party.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

// The order of the entries is part of the format, because a launch may also come as an array: [7,
// "chess"] gives id 7 and app "chess" with the other three at their defaults. Moving an entry
// changes what such an array means.
const json::Record<Launch>& launch_reader()
{
    static const auto& reader = *new json::Record<Launch>{"struct Launch", {
        json::required("id", &Launch::id),
        json::required("app", &Launch::app),
        json::optional_defaulted("join", &Launch::join),
        json::defaulted("ready", &Launch::ready),
        json::defaulted("at", &Launch::at),
    }};
    return reader;
}

// The sender is read as a bare user id but the invited person as a full summary, so the sender's
// name has to be looked up elsewhere, for instance among the party's members.
const json::Record<Pending>& pending_reader()
{
    static const auto& reader = *new json::Record<Pending>{"struct Pending", {
        json::required("id", &Pending::id),
        json::required("from", &Pending::from),
        json::required("to", &Pending::to, user_summary_reader()),
        json::defaulted("sent_at", &Pending::sent_at),
    }};
    return reader;
}

// One bad part spoils the whole: an open invitation without its id, or a launch without its app,
// makes the party unreadable, although both keys may themselves be absent.
const json::Record<Party>& party_reader()
{
    static const auto& reader = *new json::Record<Party>{"struct Party", {
        json::required("id", &Party::id),
        json::required("leader", &Party::leader),
        json::defaulted("members", &Party::members, json::list(user_summary_reader())),
        json::defaulted("invites", &Party::invites, json::list(pending_reader())),
        json::optional_defaulted("app", &Party::app),
        json::optional_defaulted("launch", &Party::launch, launch_reader()),
        json::defaulted("rev", &Party::rev),
    }};
    return reader;
}

// An empty object is a valid reply and means no party; it is not an error.
const json::Record<PartyReply>& party_reply_reader()
{
    static const auto& reader = *new json::Record<PartyReply>{"struct PartyReply", {
        json::optional_defaulted("party", &PartyReply::party, party_reader()),
    }};
    return reader;
}

// Here the leader is a full summary, while in a party it is only a user id.
const json::Record<PartyInvite>& party_invite_reader()
{
    static const auto& reader = *new json::Record<PartyInvite>{"struct PartyInvite", {
        json::required("id", &PartyInvite::id),
        json::required("party_id", &PartyInvite::party_id),
        json::required("from", &PartyInvite::from, user_summary_reader()),
        json::required("leader", &PartyInvite::leader, user_summary_reader()),
        json::optional_defaulted("app", &PartyInvite::app),
        json::defaulted("members", &PartyInvite::members),
        json::defaulted("sent_at", &PartyInvite::sent_at),
    }};
    return reader;
}

// Serves the heartbeat's invite list as well, where a single invite lacking a required value fails
// the reply.
const json::Record<Invite>& invite_reader()
{
    // join stands between required values: in the array form it must be given (null for none).
    static const auto& reader = *new json::Record<Invite>{"struct Invite", {
        json::required("id", &Invite::id),
        json::required("from", &Invite::from, user_summary_reader()),
        json::required("app", &Invite::app),
        json::optional("join", &Invite::join),
        json::required("sent_at", &Invite::sent_at),
    }};
    return reader;
}

const json::Record<InviteReply>& invite_reply_reader()
{
    static const auto& reader = *new json::Record<InviteReply>{"struct InviteReply", {
        json::required("id", &InviteReply::id),
    }};
    return reader;
}

// The code stands between two required values, so in the array form it must be given, as with an
// invite's join. Metadata has no reader of its own because its values stay raw JSON.
const json::Record<LobbySummary>& lobby_summary_reader()
{
    static const auto& reader = *new json::Record<LobbySummary>{"struct LobbySummary", {
        json::required("id", &LobbySummary::id),
        json::optional("code", &LobbySummary::code),
        json::required("app", &LobbySummary::app),
        json::defaulted("name", &LobbySummary::name),
        json::defaulted("max_players", &LobbySummary::max_players),
        json::defaulted("visibility", &LobbySummary::visibility, lobby_visibility_reader()),
        json::defaulted("state", &LobbySummary::state, lobby_state_reader()),
        json::defaulted("version", &LobbySummary::version),
        json::defaulted("metadata", &LobbySummary::metadata),
        json::defaulted("created_at", &LobbySummary::created_at),
        json::optional_defaulted("host_user", &LobbySummary::host_user, user_summary_reader()),
        json::defaulted("member_count", &LobbySummary::member_count),
        json::defaulted("friends", &LobbySummary::friends, json::list(user_summary_reader())),
    }};
    return reader;
}

// The total is read as sent and never compared with the length of the list, so the two may differ.
const json::Record<LobbyList>& lobby_list_reader()
{
    static const auto& reader = *new json::Record<LobbyList>{"struct LobbyList", {
        json::defaulted("lobbies", &LobbyList::lobbies, json::list(lobby_summary_reader())),
        json::defaulted("total", &LobbyList::total),
    }};
    return reader;
}

// Every entry has a default, so an empty object reads as zero counts, empty lists and no party.
// The requests and comments are only counts; the people behind them are not in this reply.
const json::Record<HeartbeatReply>& heartbeat_reply_reader()
{
    static const auto& reader = *new json::Record<HeartbeatReply>{"struct HeartbeatReply", {
        json::defaulted("server_time", &HeartbeatReply::server_time),
        json::defaulted("invites", &HeartbeatReply::invites, json::list(invite_reader())),
        json::defaulted("incoming_requests", &HeartbeatReply::incoming_requests),
        json::defaulted("new_comments", &HeartbeatReply::new_comments),
        json::defaulted("friends_online", &HeartbeatReply::friends_online),
        json::optional_defaulted("party", &HeartbeatReply::party, party_reader()),
        json::defaulted("party_invites", &HeartbeatReply::party_invites, json::list(party_invite_reader())),
    }};
    return reader;
}

// The only value is required, so an empty object is an error here, unlike in the heartbeat's
// reply.
const json::Record<SessionReply>& session_reply_reader()
{
    static const auto& reader = *new json::Record<SessionReply>{"struct SessionReply", {
        json::required("total_secs", &SessionReply::total_secs),
    }};
    return reader;
}

// A body that can't be read comes back as the error in the result, so callers must check it before
// using the value.
util::Result<PartyReply> read_party_reply(std::string_view body) { return json::read(body, party_reply_reader()); }
util::Result<InviteReply> read_invite_reply(std::string_view body) { return json::read(body, invite_reply_reader()); }
util::Result<LobbyList> read_lobby_list(std::string_view body) { return json::read(body, lobby_list_reader()); }
util::Result<HeartbeatReply> read_heartbeat_reply(std::string_view body)
{
    return json::read(body, heartbeat_reply_reader());
}
util::Result<SessionReply> read_session_reply(std::string_view body)
{
    return json::read(body, session_reply_reader());
}

} // namespace social
