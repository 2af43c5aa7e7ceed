#include "net/url.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <new>

#include "net/curl_init.hpp"
#include "util/text.hpp"

// libcurl brings GnuTLS in through its RTMP and LDAP support, and GnuTLS sets itself up as it
// loads (its priorities, its crypto back-ends, the PKCS #11 tables): 0.8 MiB of a process that
// speaks only http and https (CURLOPT_PROTOCOLS_STR in http.cpp), where OpenSSL does the TLS. This
// is GnuTLS's own way for a program to skip that start: it asks the program first, and the
// libraries that use it call gnutls_global_init themselves before they do. Exported from the
// program (see src/CMakeLists.txt), so that GnuTLS's call reaches this one.
extern "C" __attribute__((used, visibility("default"))) int _gnutls_global_init_skip()
{
    return 1;
}

namespace net {

namespace {
CURLcode curl_init_result = CURLE_OK;
}

void curl_init_once()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_init_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> curl_init_failure()
{
    curl_init_once();
    if (curl_init_result == CURLE_OK) return std::nullopt;
    return std::string(curl_easy_strerror(curl_init_result));
}

bool header_text_ok(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool same_origin(const ParsedUrl& a, const ParsedUrl& b)
{
    return a.scheme == b.scheme && a.host.has_value() == b.host.has_value() &&
           (!a.host || util::ascii_iequals(*a.host, *b.host)) && a.port == b.port;
}

util::Result<ParsedUrl> parse_url(std::string_view url, UrlSchemes schemes)
{
    curl_init_once();
    CURLU* handle = curl_url();
    if (!handle) return util::fail("out of memory");
    std::string text(url);
    const unsigned flags = schemes == UrlSchemes::Any ? CURLU_NON_SUPPORT_SCHEME : 0;
    CURLUcode rc = curl_url_set(handle, CURLUPART_URL, text.c_str(), flags);
    if (rc != CURLUE_OK) {
        curl_url_cleanup(handle);
        return util::fail(curl_url_strerror(rc));
    }
    auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
        std::string s(value);
        curl_free(value);
        return s;
    };
    ParsedUrl out;
    out.scheme = part(CURLUPART_SCHEME, 0).value_or("");
    out.scheme = util::ascii_lower(out.scheme);
    out.host = part(CURLUPART_HOST, 0);
    if (out.host && out.host->empty()) out.host.reset();
    out.query = part(CURLUPART_QUERY, 0);
    if (auto given = part(CURLUPART_PORT, 0)) {
        out.port = std::move(*given);
        out.port_given = true;
    } else {
        out.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");
    }
    out.path = part(CURLUPART_PATH, 0).value_or("/");
    curl_url_cleanup(handle);
    return out;
}

bool is_loopback_host(std::string_view host)
{
    while (!host.empty() && host.front() == '[') host.remove_prefix(1);
    while (!host.empty() && host.back() == ']') host.remove_suffix(1);
    if (host.empty()) return false;
    if (util::ascii_iequals(host, "localhost")) return true;
    std::string text(host);
    unsigned char v4[4];
    if (inet_pton(AF_INET, text.c_str(), v4) == 1) return v4[0] == 127;
    unsigned char v6[16];
    if (inet_pton(AF_INET6, text.c_str(), v6) == 1) {
        static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(v6, one, 16) == 0;
    }
    return false;
}

bool is_loopback_host(const ParsedUrl& url) { return url.host && is_loopback_host(*url.host); }

bool is_allowed_url(std::string_view url)
{
    auto parsed = parse_url(url);
    if (!parsed || !parsed->host) return false;
    if (parsed->scheme == "https") return true;
    return parsed->scheme == "http" && is_loopback_host(*parsed);
}

bool is_loopback_url(std::string_view url)
{
    auto parsed = parse_url(url);
    if (!parsed) return false;
    return (parsed->scheme == "https" || parsed->scheme == "http") && is_loopback_host(*parsed);
}

std::optional<std::string> resolve_url(std::string_view base, std::string_view reference)
{
    curl_init_once();
    if (!header_text_ok(reference)) return std::nullopt;
    CURLU* handle = curl_url();
    if (!handle) return std::nullopt;
    std::string base_text(base), ref_text(reference);
    std::optional<std::string> out;
    // Setting a relative URL on a handle that holds one resolves it against that one.
    if (curl_url_set(handle, CURLUPART_URL, base_text.c_str(), 0) == CURLUE_OK &&
        curl_url_set(handle, CURLUPART_URL, ref_text.c_str(), CURLU_URLENCODE) == CURLUE_OK) {
        char* value = nullptr;
        if (curl_url_get(handle, CURLUPART_URL, &value, 0) == CURLUE_OK && value) {
            out = value;
            curl_free(value);
        }
    }
    curl_url_cleanup(handle);
    return out;
}

bool url_within(std::string_view url, std::string_view scope)
{
    auto u = parse_url(url);
    auto s = parse_url(scope);
    if (!u || !s || !u->host || !s->host || !same_origin(*u, *s)) return false;
    std::string_view base = s->path;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (base.empty()) return true;
    std::string_view path = u->path;
    return path == base || (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}

std::string percent_encode(std::string_view text, std::string_view keep)
{
    curl_init_once();
    std::string out;
    out.reserve(text.size());
    // libcurl takes an int length: long texts go through in pieces.
    constexpr std::size_t piece = INT_MAX / 4;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        std::string_view part = text.substr(at, piece);
        char* escaped = curl_easy_escape(nullptr, part.data(), static_cast<int>(part.size()));
        if (!escaped) throw std::bad_alloc();
        out += escaped;
        curl_free(escaped);
    }
    if (keep.empty()) return out;
    // Put the kept bytes back: every "%" in the encoder's output starts one "%XX".
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string kept;
    kept.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char* hi = i + 2 < out.size() && out[i] == '%' ? std::strchr(digits, out[i + 1]) : nullptr;
        const char* lo = hi ? std::strchr(digits, out[i + 2]) : nullptr;
        if (!hi || !lo || out[i + 1] == '\0' || out[i + 2] == '\0') {
            kept += out[i];
            continue;
        }
        char byte = static_cast<char>(((hi - digits) << 4) | (lo - digits));
        if (keep.find(byte) != std::string_view::npos) kept += byte;
        else kept.append(out, i, 3);
        i += 2;
    }
    return kept;
}

std::string form_encode(std::string_view text)
{
    // The form alphabet differs from the URL one in three bytes: "*" stays, "~" is encoded and a
    // space is "+".
    std::string encoded = percent_encode(text, "*");
    std::string out;
    out.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded.compare(i, 3, "%20") == 0) {
            out += '+';
            i += 2;
        } else if (encoded[i] == '~') {
            out += "%7E";
        } else {
            out += encoded[i];
        }
    }
    return out;
}

} // namespace net
