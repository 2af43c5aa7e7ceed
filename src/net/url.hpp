#pragma once
// URLs, with libcurl's parser and encoder underneath: parsing, the rule for where the program
// fetches from and sends tokens to (https, or http to this machine), scope tests and
// percent-encoding. The one home of these for every module.

#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace net {

struct ParsedUrl {
    std::string scheme;               // lower case
    std::optional<std::string> host;  // as the parser gives it: brackets of an IPv6 literal kept; none when empty
    std::optional<std::string> query; // after the "?", still encoded; none without a query
    std::string port;                 // explicit or the scheme's default; empty when neither is known
    std::string path = "/";           // "/" at least
    bool port_given = false;          // the URL names its port itself
};

// The schemes the parser takes: those libcurl can fetch, or any well-formed one (the push
// channel's ws and wss, which this libcurl may not know).
enum class UrlSchemes { Known, Any };

// The parser's own words on failure ("Malformed input to a URL function").
util::Result<ParsedUrl> parse_url(std::string_view url, UrlSchemes schemes = UrlSchemes::Known);

// Same scheme, host (ASCII case aside) and port.
bool same_origin(const ParsedUrl& a, const ParsedUrl& b);

// localhost in any ASCII case, 127.0.0.0/8 or ::1, with or without brackets. An IPv4-mapped
// IPv6 address is not loopback here.
bool is_loopback_host(std::string_view host);
bool is_loopback_host(const ParsedUrl& url);

// https with a host, or plain http to this machine: the only URLs the program fetches from or
// sends a token to. False for anything that does not parse.
bool is_allowed_url(std::string_view url);
// http or https to this machine.
bool is_loopback_url(std::string_view url);

// `reference` (absolute, or relative like a Location header's) resolved against `base`; none when
// either cannot be parsed.
std::optional<std::string> resolve_url(std::string_view base, std::string_view reference);
// Whether `url` lies inside `scope`: same scheme, host and port, and a path equal to the scope's
// path or below it.
bool url_within(std::string_view url, std::string_view scope);

// Every byte but A-Z a-z 0-9 - . _ ~ and those in `keep` as "%" and two upper-case hexadecimal
// digits (libcurl's encoder): for path segments, query names and values, and mailto: parts.
std::string percent_encode(std::string_view text, std::string_view keep = {});
// One name or value of application/x-www-form-urlencoded: A-Z a-z 0-9 * - . _ kept, a space as
// "+", every other byte as "%XX".
std::string form_encode(std::string_view text);

} // namespace net
