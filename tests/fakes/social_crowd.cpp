/*
 * Builds a friends reply from fixed data, so the same count gives the same list. Five named
 * friends come first, numbered ones fill the list up to the count, and the requests are added
 * last.
 */
#include "fakes/social_crowd.hpp"

#include <string>

namespace fakes {

namespace {

using nlohmann::json;

// Username and last_seen both follow from the id, one hour earlier per id. Without an activity the
// key is left out, not sent as null.
json person(int id, const std::string& name, bool online, json activity = nullptr)
{
    json p = {{"id", id},
              {"username", "crowd" + std::to_string(id)},
              {"display_name", name},
              {"avatar_url", nullptr},
              {"avatar_frame", "none"},
              {"featured_badges", json::array()},
              {"presence", {{"online", online}, {"last_seen", 1767261600 - id * 3600}}}};
    if (!activity.is_null()) p["presence"]["activity"] = std::move(activity);
    return p;
}

json lobby_activity(int members, int max, const char* state)
{
    return {{"state", "playing"},
            {"app", "starfall"},
            {"join", "ovra://lobby/crowdlobbyab"},
            {"lobby", {{"id", "crowdlobbyab"}, {"members", members}, {"max_players", max}, {"state", state}}}};
}

} // namespace

json crowd_friends(int count)
{
    json friends = json::array();
    friends.push_back(person(2001, "Bartholomew Alexander Fitzgerald-Montgomery the Third", true,
                             lobby_activity(2, 8, "open")));
    friends.push_back(person(2002, "Юлия Кузнецова", true, {{"state", "hosting"}, {"app", "pixel-forge"},
                                                            {"join", "10.0.0.5:7777"}}));
    friends.push_back(person(2003, "山田 太郎", true));
    friends.push_back(person(2004, "Σοφία Παπαδοπούλου", false));
    friends.push_back(person(2005, "محمد علي", true, lobby_activity(4, 4, "in_game")));
    // Starts at 5, after the named friends, so a count of 5 or less adds nobody. A count of 10
    // adds ids 2105 to 2109, of which only index 8 is online.
    for (int i = static_cast<int>(friends.size()); i < count; ++i) {
        const int id = 2100 + i;
        const bool online = i % 4 == 0;
        friends.push_back(person(id, "Player " + std::to_string(i + 1), online));
    }
    json incoming = json::array({person(3001, "Reza Tehrani", true), person(3002, "Ольга", false)});
    // json::array is spelled out because a braced list of one value may be taken as that value
    // itself.
    json outgoing = json::array({person(3003, "Noor van Dijk", false)});
    return {{"friends", friends}, {"incoming", incoming}, {"outgoing", outgoing}};
}

} // namespace fakes
