/*
 * Fetches an app's pictures as bytes and turns them into images, depth maps or hero layers ready
 * for display. Ordinary art comes from the repository, with the project avatar as a substitute
 * icon, while depth files are looked for in a local folder first. Bytes then pass through decoding
 * with a pixel cap and, except for the layers picture, through scaling to a limit. Failures become
 * an empty optional or a missing list entry at each step, so callers cannot tell an absent file
 * from a broken one.
 */
#include "assets/art/load.hpp"

#include "art/strips.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "assets/art/files.hpp"
#include "assets/art/image_ops.hpp"
#include "gitlab/client.hpp"
#include "install/names.hpp"
#include "json/read.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"

namespace assets {

namespace fs = std::filesystem;

namespace {

// Equal to the icon's art_limit, so a substitute avatar is held to the same size as a real icon.
constexpr int avatar_limit = 256;
// A local depth file bigger than this is not a depth picture of ours.
constexpr std::uintmax_t max_local_file = 64u << 20;

std::optional<std::string> repo_bytes(const gitlab::GitlabClient& client, const CatalogApp& app, const std::string& path)
{
    auto bytes = client.raw_file(app.project, app.ref, path);
    if (!bytes || !*bytes) return std::nullopt; // a 404 and an error alike: the file is missing
    return std::move(**bytes);
}

// Any read error becomes nullopt, which lets read_depth_file go on to the repository.
std::optional<std::string> read_local(const fs::path& path)
{
    auto bytes = util::read_file(path, max_local_file);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// The local depth folder's file of that name, when the variable is set and the file reads. The
// name is built from the app id, which comes from the server: an id that is not one plain path
// component is never looked up locally.
std::optional<std::string> local_depth_file(const CatalogApp& app, const std::string& local_name)
{
    const std::optional<std::string> dir = util::env_text("OVRA_DEPTH_DIR");
    if (!dir || !install::is_plain_name(app.id) || !install::is_plain_name(local_name)) return std::nullopt;
    return read_local(fs::path(*dir) / local_name);
}

struct ManifestFields {
    std::vector<std::vector<float>> bands;
};

const json::Record<ManifestFields>& manifest_reader()
{
    // Built on the first call and shared afterwards; the language makes this initialisation safe
    // when several threads load art at once.
    static const json::Record<ManifestFields> reader{"struct LayersManifest",
                                                     {json::required("bands", &ManifestFields::bands)}};
    return reader;
}

std::vector<float> blur(const std::vector<float>& in, int w, int h)
{
    // Sigma 1, taps at −2…2, normalised; edges repeat the border sample.
    std::array<float, 5> k{};
    float total = 0;
    // The assignment inside the sum stores each tap and adds it. After the division below, the
    // taps are about 0.054, 0.244, 0.403, 0.244 and 0.054, so a flat area keeps its level.
    for (int i = -2; i <= 2; ++i) total += k[static_cast<std::size_t>(i + 2)] = std::exp(-0.5f * static_cast<float>(i * i));
    for (float& v : k) v /= total;
    auto pass = [&](const std::vector<float>& src, bool across) {
        std::vector<float> out(src.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float acc = 0;
                for (int i = -2; i <= 2; ++i) {
                    // The clamp needs w and h of at least 1, which fit_size ensures for the
                    // caller.
                    const int sx = across ? std::clamp(x + i, 0, w - 1) : x;
                    const int sy = across ? y : std::clamp(y + i, 0, h - 1);
                    acc += k[static_cast<std::size_t>(i + 2)] * src[static_cast<std::size_t>(sy) * w + sx];
                }
                out[static_cast<std::size_t>(y) * w + x] = acc;
            }
        return out;
    };
    // A Gaussian is separable, so a pass across followed by one down equals a 5 × 5 kernel, with
    // 10 samples per pixel in place of 25.
    return pass(pass(in, true), false);
}

} // namespace

std::optional<util::RgbaImage> prepare_image(std::string_view bytes, int limit)
{
    auto image = decode(bytes, repo_art_max_pixels);
    if (!image) return std::nullopt;
    // This early return is what prevents enlarging, since fit_size scales up as well. At limit
    // 600, a 400 × 300 picture stays as it is and 800 × 400 becomes 600 × 300.
    if (image->width <= limit && image->height <= limit) return std::move(*image);
    auto [w, h] = fit_size(image->width, image->height, limit);
    return resize_box(*image, w, h);
}

std::optional<art::DepthMap> decode_image(std::string_view bytes, int side)
{
    auto image = decode(bytes, repo_art_max_pixels);
    if (!image) return std::nullopt;
    // There is no size check here, so a small depth picture is enlarged: 128 × 64 at side 512
    // becomes 512 × 256.
    auto [w, h] = fit_size(image->width, image->height, side);
    const util::RgbaImage scaled = resize_box(*image, w, h);
    std::vector<float> luma(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < luma.size(); ++i) {
        const std::uint8_t* p = &scaled.pixels[i * 4];
        // These are the Rec. 709 luminance weights. They add up to 1, so white gives 255 / 255 =
        // 1, and the clamp absorbs float rounding. Alpha is ignored.
        luma[i] = std::clamp((0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.f, 0.f, 1.f);
    }
    return art::DepthMap{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), blur(luma, w, h)};
}

std::optional<art::LayersManifest> read_layers_manifest(std::string_view bytes)
{
    auto fields = json::read(bytes, manifest_reader());
    if (!fields) return std::nullopt;
    // The version keeps its default of 1 whatever the file says, because the reader asks only for
    // the bands.
    art::LayersManifest manifest;
    for (const std::vector<float>& band : fields->bands) {
        // One malformed band rejects the whole manifest. Skipping it would change the band count,
        // by which cut_strips divides the picture's height.
        if (band.size() != 2) return std::nullopt;
        manifest.bands.emplace_back(band[0], band[1]);
    }
    return manifest;
}

std::optional<art::HeroLayers> split_layers(std::string_view image_bytes, std::string_view manifest_bytes)
{
    auto manifest = read_layers_manifest(manifest_bytes);
    if (!manifest) return std::nullopt;
    auto image = decode(image_bytes, repo_art_max_pixels);
    if (!image) return std::nullopt;
    // Three bands and a height of 2700 give strips of 900 rows; a height of 2701 gives nullopt.
    return art::cut_strips(*image, std::move(manifest->bands));
}

std::vector<std::pair<ArtKind, util::RgbaImage>> fetch_art(const gitlab::GitlabClient& client, const CatalogApp& app)
{
    std::vector<std::pair<ArtKind, util::RgbaImage>> found;
    bool icon = false;
    for (ArtKind kind : art::art_kinds) {
        for (std::string_view ext : art_extensions) {
            auto bytes = repo_bytes(client, app, repo_art_path(kind, ext));
            // A failed request counts as a missing file here, so the next extension is tried.
            if (!bytes) continue;
            // The first file found decides: a broken one hides the kind.
            if (auto image = prepare_image(*bytes, art_limit(kind))) {
                found.emplace_back(kind, std::move(*image));
                // Set only once an icon has decoded, so a broken icon file still leads to the
                // avatar below.
                icon = icon || kind == ArtKind::Icon;
            }
            break;
        }
    }
    if (!icon) {
        auto avatar = client.project_avatar(app.project);
        // The result must hold a value and its optional must be filled; a project without an
        // avatar simply adds no icon.
        if (avatar && *avatar) {
            if (auto image = prepare_image(**avatar, avatar_limit)) found.emplace_back(ArtKind::Icon, std::move(*image));
        }
    }
    return found;
}

std::optional<std::string> read_depth_file(const gitlab::GitlabClient& client, const CatalogApp& app,
                                           std::string_view repo_name, const std::string& local_name)
{
    // The choice is made per file, so a local folder holding only some of the depth files is
    // completed from the repository.
    if (auto local = local_depth_file(app, local_name)) return local;
    return repo_bytes(client, app, repo_path(repo_name));
}

std::optional<art::DepthMap> load_depth_map(const gitlab::GitlabClient& client, const CatalogApp& app, ArtKind kind)
{
    std::optional<std::string> bytes;
    switch (kind) {
    case ArtKind::Cover: bytes = read_depth_file(client, app, "cover-depth.png", app.id + ".png"); break;
    case ArtKind::Hero: bytes = read_depth_file(client, app, "hero-depth.png", app.id + "-hero.png"); break;
    // Icons leave before any file is read, as they have no depth map.
    case ArtKind::Icon: return std::nullopt;
    }
    if (!bytes) return std::nullopt;
    return decode_image(*bytes, depth_side(kind));
}

std::optional<art::HeroLayers> load_hero_layers(const gitlab::GitlabClient& client, const CatalogApp& app)
{
    // Without the manifest the picture cannot be cut, so its absence ends the load before the
    // picture is read.
    auto manifest = read_depth_file(client, app, "hero-layers.json", app.id + "-hero-layers.json");
    if (!manifest) return std::nullopt;
    auto image = read_depth_file(client, app, "hero-layers.png", app.id + "-hero-layers.png");
    if (!image) return std::nullopt;
    return split_layers(*image, *manifest);
}

} // namespace assets
