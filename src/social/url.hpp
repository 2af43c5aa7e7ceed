#pragma once
// Where a token may be sent, for sign-in, the social client, the server-information fetch, the
// GitLab proxy and configuration loading: net's URL parser and rule under the social names.

#include <string_view>

#include "net/url.hpp"

namespace social {

using net::is_loopback_host;
using net::is_loopback_url;
using net::parse_url;
using net::ParsedUrl;

// https with a host, or plain http to this machine. False for anything that does not parse.
inline bool is_secure_url(std::string_view url) { return net::is_allowed_url(url); }

} // namespace social
