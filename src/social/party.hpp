#pragma once
// The records in which the social server describes parties, party and lobby invitations and
// lobbies, and answers the heartbeat and the report of play sessions. Read only.
//
// Each reader serves a reply body and a buffered value alike (json::read, json::read_buffered):
// a party, a party invitation, a lobby invite or a launch reads the same from a reply and from
// inside a push message. Each is also read as an array of its values in field order; values with
// a default (none included) may be left off at its end.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "json/value.hpp"
#include "social/enums.hpp"
#include "social/people.hpp"
#include "util/error.hpp"

namespace social {

// The leader's launch of the party's game ("struct Launch"): id and app required.
struct Launch {
    std::uint64_t id = 0;
    std::string app;
    std::optional<std::string> join; // a lobby link or an address
    bool ready = false;              // as the leader's launcher sent it
    std::int64_t at = 0;
    bool operator==(const Launch&) const = default;
};

// An invitation a party has sent that is still open ("struct Pending"): id, from and to required.
struct Pending {
    std::string id;
    std::int64_t from = 0; // the member who sent it (a user id)
    UserSummary to;        // the person invited
    std::int64_t sent_at = 0;
    bool operator==(const Pending&) const = default;
};

// The signed-in user's party ("struct Party"): id and leader required.
struct Party {
    std::string id;
    std::int64_t leader = 0; // a user id
    std::vector<UserSummary> members;
    std::vector<Pending> invites;
    std::optional<std::string> app; // the app the party has chosen
    std::optional<Launch> launch;
    std::uint64_t rev = 0; // higher: a later state of the same party
    bool operator==(const Party&) const = default;
};

// The answer of the party operations ("struct PartyReply"); none: the user is in no party.
struct PartyReply {
    std::optional<Party> party;
    bool operator==(const PartyReply&) const = default;
};

// An invitation to the signed-in user to join a party ("struct PartyInvite"): id, party_id,
// from and leader required.
struct PartyInvite {
    std::string id;
    std::string party_id;
    UserSummary from;
    UserSummary leader;
    std::optional<std::string> app;
    std::uint64_t members = 0; // how many people are in the party (a number, not a list)
    std::int64_t sent_at = 0;
    bool operator==(const PartyInvite&) const = default;
};

// A friend's invitation to join them in a game or lobby ("struct Invite"): every field but join
// required.
struct Invite {
    std::string id;
    UserSummary from;
    std::string app;
    std::optional<std::string> join;
    std::int64_t sent_at = 0; // Unix seconds
    bool operator==(const Invite&) const = default;
};

// The answer to sending a lobby invite ("struct InviteReply"): the new invite's id, required.
struct InviteReply {
    std::string id;
    bool operator==(const InviteReply&) const = default;
};

// One lobby as the lobby list shows it ("struct LobbySummary"): id and app required.
struct LobbySummary {
    std::string id;
    std::optional<std::string> code; // the join code
    std::string app;
    std::string name;
    std::uint32_t max_players = 0;
    LobbyVisibility visibility = LobbyVisibility::Group;
    LobbyState state = LobbyState::Open;
    std::string version; // of the app the lobby plays
    std::map<std::string, json::Value> metadata; // a key given twice keeps the later value
    std::int64_t created_at = 0;
    std::optional<UserSummary> host_user;
    std::uint32_t member_count = 0;
    std::vector<UserSummary> friends; // the user's friends in the lobby
    bool operator==(const LobbySummary&) const = default;
};

// The lobbies of one app ("struct LobbyList"), in the server's order.
struct LobbyList {
    std::vector<LobbySummary> lobbies;
    std::int64_t total = 0;
    bool operator==(const LobbyList&) const = default;
};

// The answer to the heartbeat ("struct HeartbeatReply"); every key may be absent.
struct HeartbeatReply {
    std::int64_t server_time = 0;
    std::vector<Invite> invites; // lobby invites waiting for the user
    std::int64_t incoming_requests = 0;
    std::int64_t new_comments = 0;
    std::int64_t friends_online = 0;
    std::optional<Party> party;
    std::vector<PartyInvite> party_invites;
    bool operator==(const HeartbeatReply&) const = default;
};

// The answer to the report of play sessions ("struct SessionReply"): total_secs required.
struct SessionReply {
    std::int64_t total_secs = 0;
    bool operator==(const SessionReply&) const = default;
};

const json::Record<Launch>& launch_reader();
const json::Record<Pending>& pending_reader();
const json::Record<Party>& party_reader();
const json::Record<PartyReply>& party_reply_reader();
const json::Record<PartyInvite>& party_invite_reader();
const json::Record<Invite>& invite_reader();
const json::Record<InviteReply>& invite_reply_reader();
const json::Record<LobbySummary>& lobby_summary_reader();
const json::Record<LobbyList>& lobby_list_reader();
const json::Record<HeartbeatReply>& heartbeat_reply_reader();
const json::Record<SessionReply>& session_reply_reader();

// Reply bodies.
util::Result<PartyReply> read_party_reply(std::string_view body);
util::Result<InviteReply> read_invite_reply(std::string_view body);
util::Result<LobbyList> read_lobby_list(std::string_view body);
util::Result<HeartbeatReply> read_heartbeat_reply(std::string_view body);
util::Result<SessionReply> read_session_reply(std::string_view body);

} // namespace social
