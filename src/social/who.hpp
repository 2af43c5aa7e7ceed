#pragma once
// The signed-in user as the social server names them: the `user` of the server sign-in's token
// reply and of the saved sign-in file (src/ovra_session reads both with this reader).

#include <cstdint>
#include <optional>
#include <string>

#include "json/read.hpp"

namespace json {
class Writer;
}

namespace social {

// "struct Who": id, username and display_name required; also read as an array of three or four
// values in field order.
struct Who {
    std::int64_t id = 0;
    std::string username;
    std::string display_name;
    std::optional<std::string> avatar_url;

    // id, username, display_name, avatar_url (null when absent).
    void write(json::Writer& writer) const;
    bool operator==(const Who&) const = default;
};

// Its field_index maps id, username, display_name and avatar_url to 0 to 3 and any other key to 4.
const json::Record<Who>& who_reader();

} // namespace social
