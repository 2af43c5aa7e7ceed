#pragma once
// How a social server's refusal (any status outside 200 to 299) becomes a SocialError: the
// retry-after header, the JSON error body and the status, in that order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "social/error.hpp"

namespace social {

// The JSON body of a refusal ("struct ErrorBody"); every key may be absent, others are skipped.
struct ErrorBody {
    std::string error;                  // the machine-readable code; "" when absent, null unreadable
    std::optional<std::string> message; // for people
    std::optional<std::int64_t> until;  // Unix seconds: the end of a suspension
    std::optional<std::string> field;   // the request field an "inappropriate" error is about
};

// The body as an ErrorBody; a body that is no such JSON value reads as the empty one.
ErrorBody read_error_body(std::string_view body);

// A retry-after value of visible ASCII (or tabs) that, trimmed, is an unsigned decimal number
// fitting 64 bits with an optional leading "+"; anything else (an HTTP date, -5, 1.5, "") is none.
std::optional<std::uint64_t> parse_retry_after(std::string_view value);

// "Your bio has language that isn't allowed here. Please reword it." for the field "bio".
std::string moderation_sentence(const std::optional<std::string>& field);

// The error of a refusal with this status, retry-after header and body (capped by the caller).
SocialError refusal_error(int status, const std::optional<std::string>& retry_after, std::string_view body);

} // namespace social
