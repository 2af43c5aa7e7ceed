/*
 * Builds, on the first call, the one table that maps a lobby's JSON keys to LobbyPresence fields;
 * its rows follow the struct's field order, which is also the order of the array form.
 */
#include "social/lobby_presence.hpp"

namespace social {

const json::Record<LobbyPresence>& lobby_presence_reader()
{
    static const auto& reader = *new json::Record<LobbyPresence>{"struct LobbyPresence", {
        json::required("id", &LobbyPresence::id),
        json::defaulted("name", &LobbyPresence::name),
        json::defaulted("members", &LobbyPresence::members),
        json::defaulted("max_players", &LobbyPresence::max_players),
        json::defaulted("state", &LobbyPresence::state, lobby_state_reader()),
        json::defaulted("visibility", &LobbyPresence::visibility, lobby_visibility_reader()),
    }};
    return reader;
}

} // namespace social
