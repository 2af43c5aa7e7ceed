#include "net/url.hpp"
#include "social/client.hpp"

namespace social {

std::optional<std::string> SocialClient::push_url(std::string_view base_url)
{
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    const auto parsed = net::parse_url(base_url);
    if (!parsed || !parsed->host) return std::nullopt;
    const char* push_scheme = parsed->scheme == "http" ? "ws" : parsed->scheme == "https" ? "wss" : nullptr;
    if (!push_scheme) return std::nullopt;
    std::string path = parsed->path;
    while (path.ends_with('/')) path.pop_back();
    // The channel connects to the host, port and path alone: the query goes, and with it
    // anything else a base URL may carry.
    std::string out = std::string(push_scheme) + "://" + *parsed->host;
    if (parsed->port_given) out += ":" + parsed->port;
    return out + path + "/v1/ws";
}

} // namespace social
