#include <curl/curl.h>

#include "net/curl_init.hpp"
#include "social/client.hpp"

namespace social {

std::optional<std::string> SocialClient::push_url(std::string_view base_url)
{
    while (base_url.ends_with('/')) base_url.remove_suffix(1);
    net::curl_init_once();
    CURLU* url = curl_url();
    if (!url) return std::nullopt;
    auto get = [url](CURLUPart part) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
        std::string text(value);
        curl_free(value);
        return text;
    };
    std::optional<std::string> out;
    const std::string text(base_url);
    if (curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        const auto scheme = get(CURLUPART_SCHEME);
        const char* push_scheme = scheme == "http" ? "ws" : scheme == "https" ? "wss" : nullptr;
        std::string path = get(CURLUPART_PATH).value_or("");
        while (path.ends_with('/')) path.pop_back();
        path += "/v1/ws";
        if (push_scheme && curl_url_set(url, CURLUPART_SCHEME, push_scheme, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl_url_set(url, CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK &&
            curl_url_set(url, CURLUPART_QUERY, nullptr, 0) == CURLUE_OK)
            out = get(CURLUPART_URL);
    }
    curl_url_cleanup(url);
    return out;
}

} // namespace social
