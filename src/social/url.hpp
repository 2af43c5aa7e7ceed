#pragma once
// Where a token may be sent: the URL safety tests shared by sign-in, the social client, the
// server-information fetch, the GitLab proxy and configuration loading, and the URL parser they
// rest on (libcurl's).

#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace social {

struct ParsedUrl {
    std::string scheme;               // lower case
    std::optional<std::string> host;  // as the parser gives it: brackets of an IPv6 literal kept
    std::optional<std::string> query; // after the "?", still encoded; none without a query
};

// The parser's own words on failure ("Malformed input to a URL function").
util::Result<ParsedUrl> parse_url(std::string_view url);

// https with a host, or plain http to this machine. False for anything that does not parse.
bool is_secure_url(std::string_view url);
// http or https to this machine.
bool is_loopback_url(std::string_view url);
// localhost in any ASCII case, 127.0.0.0/8 or ::1, with or without brackets. An IPv4-mapped
// IPv6 address is not loopback here.
bool is_loopback_host(const ParsedUrl& url);

} // namespace social
