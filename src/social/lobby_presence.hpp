#pragma once
// The lobby a friend is in, as it travels in the friend's activity. Read only; one reader serves
// reply bodies and buffered values (json::read / json::read_buffered).

#include <cstdint>
#include <string>

#include "json/read.hpp"
#include "social/enums.hpp"

namespace social {

// "struct LobbyPresence": id required; every other key has a default (null still fails).
// Also read as an array in field order of 1 to 6 values.
struct LobbyPresence {
    std::string id;
    std::string name;
    std::uint32_t members = 0; // a number of people, not a list
    std::uint32_t max_players = 0;
    LobbyState state = LobbyState::Open;
    LobbyVisibility visibility = LobbyVisibility::Group;

    bool operator==(const LobbyPresence&) const = default;
};

const json::Record<LobbyPresence>& lobby_presence_reader();

} // namespace social
