#pragma once
// What a party member's launcher follows when the party's leader launches: the payload of the
// "party_launch" push, whose keys stand in the push object beside "type". It arrives only in
// pushes and is read from the buffered message (json::read_buffered).

#include <string>

#include "json/read.hpp"
#include "social/party.hpp"
#include "social/people.hpp"

namespace social {

// The leader's launch for the party ("struct Follow"): all three required.
struct Follow {
    std::string party_id; // compared with the id of the user's current party
    UserSummary leader;
    Launch launch; // the app to start and what to join in it
    bool operator==(const Follow&) const = default;
};

// Reads the push object without its "type" entry; other keys are skipped.
const json::Record<Follow>& follow_reader();

} // namespace social
