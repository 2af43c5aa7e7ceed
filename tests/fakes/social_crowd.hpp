#pragma once
// A crowded friends list for trying the friends dock by hand: many friends, one with a very long
// name and some whose names are not in Latin letters, in every presence the dock shows.

#include <nlohmann/json.hpp>

namespace fakes {

// A /v1/friends reply with `count` friends (at least the handful of named ones), two incoming
// requests and one sent.
nlohmann::json crowd_friends(int count);

} // namespace fakes
