/*
 * Turns ids into text that fits a request path or query, refusing the few that would change the
 * path's shape.
 */
#include "social/paths.hpp"

#include <fmt/format.h>

#include "net/url.hpp"

namespace social {

SocialError invalid_id_error(std::string_view what)
{
    return SocialError::Refused{0, "invalid_id",
                                fmt::format("That {} can't be sent to the server: it is empty, \".\" or \"..\".", what)};
}

SocialResult<std::string> encoded_id(std::string_view id, std::string_view what)
{
    // Only the whole id is compared, so "..a" passes on to the encoder.
    if (id.empty() || id == "." || id == "..") return std::unexpected(invalid_id_error(what));
    return net::percent_encode(id);
}

std::string decimal(std::int64_t number) { return std::to_string(number); }

} // namespace social
