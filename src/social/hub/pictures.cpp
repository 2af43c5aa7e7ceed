// People's pictures: the address rule, the download, the decoding, and Hub::avatar_image.

#include "social/hub/pictures.hpp"
#include "social/hub/views.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <memory>

#include "net/http.hpp"
#include "net/server_lane.hpp"
#include "net/url.hpp"
#include "social/client.hpp"
#include "social/hub/impl.hpp"

namespace hub {

namespace {

// Takes the four bytes in network order, as inet_pton and sockaddr_in store them. The masks cover
// ranges inside the second byte: & 0xC0 equal to 64 accepts 64 to 127, & 0xF0 equal to 16 accepts
// 16 to 31, and & 0xFE equal to 18 accepts 18 and 19.
bool private_v4(const unsigned char a[4])
{
    return a[0] == 0 ||                                  // this network
           a[0] == 10 ||                                 // private
           a[0] == 127 ||                                // loopback
           (a[0] == 100 && (a[1] & 0xC0) == 64) ||       // shared address space
           (a[0] == 169 && a[1] == 254) ||               // link-local
           (a[0] == 172 && (a[1] & 0xF0) == 16) ||       // private
           (a[0] == 192 && a[1] == 168) ||               // private
           (a[0] == 192 && a[1] == 0 && a[2] == 0) ||    // protocol assignments
           (a[0] == 198 && (a[1] & 0xFE) == 18) ||       // benchmarking
           a[0] >= 224;                                  // multicast, reserved, broadcast
}

bool private_v6(const unsigned char a[16])
{
    static const unsigned char zero[16] = {};
    if (std::memcmp(a, zero, 15) == 0 && (a[15] == 0 || a[15] == 1)) return true; // :: and ::1
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // An IPv4 address written in IPv6 form is judged by its last four bytes, so the mapped
    // spelling gets the same answer as the plain one.
    if (std::memcmp(a, mapped, 12) == 0) return private_v4(a + 12);
    // The mask ignores the lowest bit, so both 0xFC and 0xFD as first byte match.
    if ((a[0] & 0xFE) == 0xFC) return true;               // unique local
    if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return true; // link-local
    if (a[0] == 0xFF) return true;                          // multicast
    return false;
}

// A URL puts an IPv6 address in brackets, which inet_pton does not accept: "[::1]" becomes "::1".
// A host lacking either bracket is returned unchanged.
std::string unbracketed(std::string_view host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return std::string(host);
}

// Whether a host name resolves to a private address (or not at all, which fails the fetch anyway).
bool resolves_to_private(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return true;
    // Frees the whole list on every return below, including those from inside the loop.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
    // One private address among several is enough to refuse the host, since a connection might use
    // any of them.
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
            if (private_v4(reinterpret_cast<const unsigned char*>(&in->sin_addr))) return true;
        } else if (ai->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(ai->ai_addr);
            if (private_v6(reinterpret_cast<const unsigned char*>(&in6->sin6_addr))) return true;
        }
    }
    return false;
}

bool is_trusted(const std::string& url, const std::vector<std::string>& trusted)
{
    for (const std::string& base : trusted) {
        // An empty base, such as an unset GitLab address, would otherwise turn into the scope "/".
        if (base.empty()) continue;
        std::string scope = base;
        while (!scope.empty() && scope.back() == '/') scope.pop_back();
        // The scope ends in exactly one slash however many the base had, which marks where the
        // host or path segment stops.
        if (net::url_within(url, scope + "/")) return true;
    }
    return false;
}

// At most `limit` bytes of the body; what lies beyond is not read.
util::Result<std::string> read_prefix(net::Response& reply, std::uint64_t limit)
{
    // A longer body is cut at the limit and returned as a success, so the caller cannot tell it
    // from a complete one. With a limit of 100000 the loop asks for at most 65536 bytes, then, if
    // those all came, for at most 34464.
    std::string body;
    std::array<char, 64 * 1024> chunk{};
    while (body.size() < limit) {
        const std::size_t want = std::min<std::uint64_t>(chunk.size(), limit - body.size());
        auto got = reply.read(std::span<char>(chunk.data(), want));
        if (!got) return std::unexpected(got.error());
        // A read of zero bytes is the end of the body, which may come well before the limit.
        if (*got == 0) break;
        body.append(chunk.data(), *got);
    }
    return body;
}

} // namespace

// Judges only literal addresses and does no lookup. A host name gives false here, which is why
// check_picture_url also calls resolves_to_private.
bool is_private_address(std::string_view host)
{
    const std::string bare = unbracketed(host);
    unsigned char v4[4];
    if (inet_pton(AF_INET, bare.c_str(), v4) == 1) return private_v4(v4);
    unsigned char v6[16];
    if (inet_pton(AF_INET6, bare.c_str(), v6) == 1) return private_v6(v6);
    return false;
}

util::Status check_picture_url(const std::string& url, const std::vector<std::string>& trusted)
{
    auto parsed = net::parse_url(url);
    if (!parsed || !parsed->host) return util::fail("not a picture address");
    if (parsed->scheme != "https" && parsed->scheme != "http") return util::fail("not a picture address");
    // This test comes before the https and private network rules, so a listed base may use plain
    // http or sit on a private network.
    if (is_trusted(url, trusted)) return {};
    if (parsed->scheme != "https") return util::fail("pictures from other servers are fetched over https only");
    const std::string host = unbracketed(*parsed->host);
    // The order matters for cost: the lookup, which can block, runs only when the host is neither
    // a loopback name nor a private literal.
    if (net::is_loopback_host(host) || is_private_address(host) || resolves_to_private(host))
        return util::fail("pictures are not fetched from this machine or a private network");
    return {};
}

// Redirects are followed by this loop, so every address on the way passes check_picture_url, and
// the scope test when there is a token, before it is requested.
util::Result<util::RgbaImage> download_picture(const std::string& url, const std::optional<PictureToken>& token,
                                               const std::vector<std::string>& trusted, const PictureLimits& limits)
{
    auto client = social::http_client(std::chrono::seconds(8), 0);
    if (!client) return std::unexpected(client.error());
    std::string at = url;
    const int max_hops = 3;
    // Hops 0 to 3 allow four requests at most. A redirect answered at hop 3 is not followed and
    // fails the 2xx test below.
    for (int hop = 0;; ++hop) {
        if (auto allowed = check_picture_url(at, trusted); !allowed) return std::unexpected(allowed.error());
        net::Request request = net::Request::get(at);
        if (token) {
            // The token's server may move the picture within itself, never hand it elsewhere.
            if (!net::url_within(at, token->scope))
                return util::fail("a picture fetched with a token is not followed to another server");
            request.bearer = token->token;
            request.token_scope = token->scope;
        }
        auto reply = client->send(std::move(request));
        if (!reply) return std::unexpected(reply.error());
        const int status = reply->status();
        if (status >= 300 && status < 400 && hop < max_hops) {
            auto location = reply->header("Location");
            // Location may be relative, so it is resolved against the address that answered, not
            // the one the download began with.
            auto next = location ? net::resolve_url(at, *location) : std::nullopt;
            if (!next) return util::failf("the picture answered {} without a usable Location", status);
            at = *next;
            continue;
        }
        if (status < 200 || status >= 300) return util::failf("the picture answered {}", net::status_text(status));
        auto body = read_prefix(*reply, limits.max_bytes);
        if (!body) return std::unexpected(body.error());
        auto image = util::decode_image(
            std::span(reinterpret_cast<const unsigned char*>(body->data()), body->size()), limits.max_pixels);
        if (!image) return std::unexpected(image.error());
        // A box_height of zero or less means a square box with the side limits.box.
        return util::fit_within(*image, limits.box, limits.box_height > 0 ? limits.box_height : limits.box);
    }
}

// ---- Hub::avatar_image --------------------------------------------------------------------

Cached<std::shared_ptr<const util::RgbaImage>> look_picture(const Hub::Impl& f,
                                                            std::map<std::string, ImageState> HubState::*cache,
                                                            const std::string& address, Want want)
{
    // The cache is keyed by the absolute address, the same key start_picture uses, so both must
    // resolve it against the same base.
    auto url = absolute_url(f.client.base_url(), address);
    if (!url) return {};
    return f.shared->with([&](HubState& s) -> Cached<std::shared_ptr<const util::RgbaImage>> {
        const auto& pictures = s.*cache;
        auto it = pictures.find(*url);
        // Only an address without an entry hands the want back. One that is loading or has failed
        // gives neither picture nor want, so a failure is not requested again on each look.
        if (it == pictures.end()) return {nullptr, std::move(want)};
        if (const auto* done = std::get_if<ImageReady>(&it->second)) return {done->image, std::nullopt};
        return {};
    });
}

void start_picture(const Hub::Impl& f, std::map<std::string, ImageState> HubState::*cache, const std::string& address,
                   std::optional<PictureCredentials> credentials, const PictureLimits& limits)
{
    auto url = absolute_url(f.client.base_url(), address);
    if (!url) return;
    // try_emplace checks and claims the address in one step under the lock, so of two callers only
    // one starts a worker. An existing failed entry also stops a new start.
    const bool start = f.shared->with([&](HubState& s) { return (s.*cache).try_emplace(*url, ImageLoading{}).second; });
    if (!start) return;
    std::vector<std::string> trusted{f.client.base_url(), f.gitlab_url};
    const std::string key = *url;
    // The callback that writes ImageFailed matters because an entry left at ImageLoading would
    // block every later start for this address.
    spawn_worker(f.client, f.shared, f.repaint, std::nullopt,
                 [key, cache](HubState& s) { (s.*cache)[key] = ImageFailed{}; },
                 [key, cache, limits, credentials = std::move(credentials), trusted = std::move(trusted)](Worker& worker) {
                     // The credentials source is called here on the worker, not by the code that
                     // asked for the picture. With no token the download still goes ahead without
                     // one.
                     std::optional<PictureToken> token;
                     if (credentials && credentials->source) {
                         try {
                             if (auto bearer = credentials->source()) token = PictureToken{*bearer, credentials->scope};
                         } catch (...) {
                             // A failing source means no credentials, never a failed picture.
                         }
                     }
                     auto picture = download_picture(key, token, trusted, limits);
                     // Failure is the starting value, so a download error becomes ImageFailed and
                     // its message is dropped.
                     ImageState state = ImageFailed{};
                     if (picture)
                         state = ImageReady{std::make_shared<const util::RgbaImage>(std::move(*picture))};
                     // Download and decoding are finished by now, so the shared state is touched
                     // only to move the result in.
                     worker.store([&](HubState& s) { (s.*cache)[key] = std::move(state); });
                 },
                 // A list of a hundred faces asks for a hundred pictures in one frame.
                 net::server_lane(key));
}

// Only looks in the cache and never starts a download. On a miss the want carries the address as
// given, which start_avatar_image takes.
Cached<std::shared_ptr<const util::RgbaImage>> Hub::avatar_image(const std::string& address) const
{
    return look_picture(*impl_, &HubState::images, address, Want{.kind = Want::Kind::AvatarImage, .app = address});
}

void start_avatar_image(Hub& hub, const std::string& address)
{
    const Hub::Impl& f = hub.impl();
    auto url = absolute_url(f.client.base_url(), address);
    if (!url) return;
    // A picture under the social server gets the server's token, one under GitLab the image
    // token; every other address goes without one.
    const std::string social_scope = f.client.base_url() + "/";
    // The closing slash keeps a longer host name that merely begins with the same letters from
    // matching the prefix tests below.
    const std::string gitlab_scope = f.gitlab_url + "/";
    std::optional<PictureCredentials> credentials;
    // The social server is tested first and only if the client sends its token. Otherwise the
    // GitLab test decides, where the check for an empty gitlab_url is needed because its scope
    // would then be just "/".
    if (f.client.sends_token() && url->starts_with(social_scope))
        credentials = PictureCredentials{f.token, social_scope};
    else if (!f.gitlab_url.empty() && url->starts_with(gitlab_scope) && net::is_allowed_url(*url))
        credentials = PictureCredentials{f.image_token, gitlab_scope};
    start_picture(f, &HubState::images, *url, std::move(credentials), PictureLimits{});
}

} // namespace hub
