#pragma once
// The pieces the endpoint operations build their paths and queries from.

#include <cstdint>
#include <string>
#include <string_view>

#include "social/error.hpp"

namespace social {

// The refusal of a text id that cannot name anything on the server: Refused with status 0 (no
// request was made), the code "invalid_id" and a sentence naming what the id was for ("app id").
SocialError invalid_id_error(std::string_view what);

// A text id (an app, a board, an invite) percent-encoded as one path segment or query value.
// An empty id would drop a path segment, and "." or ".." would be taken as a step in the path
// (they pass the encoder unchanged), so those three are refused with invalid_id_error.
SocialResult<std::string> encoded_id(std::string_view id, std::string_view what);

// An integer id or cursor in signed decimal.
std::string decimal(std::int64_t number);

} // namespace social
