/*
 * Takes a URL apart with libcurl and judges from its scheme and host whether it is https or points
 * to this machine. The checks that take a string go through parse_url first and answer false when
 * it fails.
 */
#include "social/url.hpp"

#include <curl/curl.h>

#include "net/http.hpp"

namespace social {

util::Result<ParsedUrl> parse_url(std::string_view url)
{
    CURLU* handle = curl_url();
    if (!handle) return util::fail("out of memory");
    std::string text(url);
    CURLUcode rc = curl_url_set(handle, CURLUPART_URL, text.c_str(), 0);
    if (rc != CURLUE_OK) {
        curl_url_cleanup(handle);
        return util::fail(curl_url_strerror(rc));
    }
    // libcurl allocates each part it returns, so the text is copied and the original released with
    // curl_free.
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
        std::string s(value);
        curl_free(value);
        return s;
    };
    ParsedUrl out;
    out.scheme = part(CURLUPART_SCHEME).value_or("");
    for (char& c : out.scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.host = part(CURLUPART_HOST);
    // An empty host becomes none, so callers need only test whether there is one.
    if (out.host && out.host->empty()) out.host.reset();
    out.query = part(CURLUPART_QUERY);
    curl_url_cleanup(handle);
    return out;
}

bool is_loopback_host(const ParsedUrl& url)
{
    return url.host && net::is_loopback_host(*url.host);
}

bool is_secure_url(std::string_view url)
{
    auto parsed = parse_url(url);
    if (!parsed) return false;
    // https needs just a host, whereas http must also name a loopback host.
    if (parsed->scheme == "https") return parsed->host.has_value();
    return parsed->scheme == "http" && is_loopback_host(*parsed);
}

bool is_loopback_url(std::string_view url)
{
    auto parsed = parse_url(url);
    if (!parsed) return false;
    return (parsed->scheme == "https" || parsed->scheme == "http") && is_loopback_host(*parsed);
}

} // namespace social
