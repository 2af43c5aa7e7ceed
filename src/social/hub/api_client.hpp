#pragma once
// A copy of the hub's client for code outside the hub (a game's launch asks it for the game's
// token), without the hub's own fields.

#include <optional>
#include <string>

#include "social/client.hpp"

namespace hub {

// The hub's client with the development user when set.
struct ApiClient {
    social::SocialClient client;
    std::optional<std::string> dev_user;
};

} // namespace hub
