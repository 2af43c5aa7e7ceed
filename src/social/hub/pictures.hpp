#pragma once
// People's pictures: where a picture may be fetched from, and its download and decoding on a
// worker thread. Addresses come from other users' profiles, so a picture is fetched only from
// the configured servers (the social server, GitLab) or over https from a public host: never
// from this machine or a private network by way of someone's profile. A bearer token goes only
// to pictures under the server that issued it (the social server, GitLab), and such a download
// follows no redirect out from under that server.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <functional>
#include <map>
#include <memory>

#include "social/hub/hub.hpp"
#include "social/hub/state.hpp"
#include "util/error.hpp"
#include "util/image.hpp"

namespace hub {

struct PictureLimits {
    std::uint64_t max_bytes = 2 * 1024 * 1024; // only this much of the body is read and decoded
    int box = 128;                             // fitted inside box × box pixels
    int box_height = 0;                        // when set, box × box_height instead
    std::uint64_t max_pixels = util::default_max_pixels; // of the picture as the file declares it
};

// A loopback, private, link-local, unspecified or otherwise non-public IP address literal
// (IPv4, or IPv6 with or without brackets, IPv4-mapped ones judged as IPv4). False for names.
bool is_private_address(std::string_view host);

// Whether a picture URL may be fetched: inside one of `trusted` (base URLs of the configured
// servers), or https to a host that is neither a private address nor a name that resolves to
// one. The refusal's sentence otherwise.
util::Status check_picture_url(const std::string& url, const std::vector<std::string>& trusted);

// A bearer token for pictures and the URL prefix it belongs to (a server's base URL and "/").
struct PictureToken {
    std::string token;
    std::string scope;
};

// Where a picture's token comes from (asked on the worker), and the prefix it belongs to.
struct PictureCredentials {
    std::function<std::optional<std::string>()> source;
    std::string scope;
};

// GET of the picture with an 8 s client, following at most 3 redirects whose targets pass
// check_picture_url; a status outside 2xx fails. With `token` the URL must lie inside its scope,
// the token goes as bearer, and a redirect out of the scope fails the picture. The first
// max_bytes of the body are decoded (PNG, JPEG, WebP) and fitted into the box as 8-bit RGBA.
util::Result<util::RgbaImage> download_picture(const std::string& url, const std::optional<PictureToken>& token,
                                               const std::vector<std::string>& trusted,
                                               const PictureLimits& limits = {});

// A picture of one of the hub's caches (`cache` of the shared state, keyed by absolute URL): the
// decoded picture once fetched, else null, wanting the fetch while the picture was never asked
// for.
Cached<std::shared_ptr<const util::RgbaImage>> look_picture(const Hub::Impl& hub,
                                                            std::map<std::string, ImageState> HubState::*cache,
                                                            const std::string& address, Want want);
// Starts that fetch unless the picture was asked for already. The token source, when given, is
// asked on the worker.
void start_picture(const Hub::Impl& hub, std::map<std::string, ImageState> HubState::*cache, const std::string& address,
                   std::optional<PictureCredentials> credentials, const PictureLimits& limits);

} // namespace hub
