#pragma once
// A social user for tests: the name is both the user name and the display name.

#include <cstdint>
#include <string>
#include <utility>

#include "social/people.hpp"

namespace test {

inline social::UserSummary person(std::int64_t id, std::string name, bool online = false)
{
    social::UserSummary u;
    u.id = id;
    u.username = name;
    u.display_name = std::move(name);
    u.presence.online = online;
    return u;
}

} // namespace test
