/*
 * Turns a URL into a job lane whose key is its normalized origin.
 */
#include "net/server_lane.hpp"

#include <string>

#include "net/url.hpp"
#include "util/text.hpp"

namespace net {

util::JobLane server_lane(std::string_view url)
{
    // parse_url fills in the scheme's default port, so https with or without :443 gives one key.
    auto parsed = parse_url(url);
    std::string key = "fetches ";
    if (parsed && parsed->host)
        key += parsed->scheme + "://" + util::ascii_lower(*parsed->host) + ":" + parsed->port;
    else
        key += url;
    return util::JobLane{std::move(key), fetches_per_server};
}

} // namespace net
