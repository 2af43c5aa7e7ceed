/*
 * Turns manifest and picture bytes back into art types. split_layers takes its bands from
 * parse_manifest and hands them with the decoded picture to art::cut_strips, while
 * decode_depth_map works alone through scaling, luminance and two blur passes. parse_manifest
 * tells what failed; the other two answer a failure with nullopt only.
 */
#include "depthgen/readback.hpp"

#include "art/strips.hpp"

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "json/json.hpp"
#include "util/image.hpp"

namespace depthgen {

namespace {

struct ManifestFile {
    std::vector<std::vector<float>> bands;
};

const json::Record<ManifestFile>& manifest_reader()
{
    static const json::Record<ManifestFile> reader{"struct LayersManifest", {
        json::required("bands", &ManifestFile::bands),
    }};
    return reader;
}

std::span<const unsigned char> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

} // namespace

util::Result<art::LayersManifest> parse_manifest(std::string_view bytes)
{
    auto file = json::read(bytes, manifest_reader());
    if (!file) return std::unexpected(std::move(file.error()));
    art::LayersManifest manifest;
    for (const auto& band : file->bands) {
        // The reader accepts an inner list of another length, so the pair is checked before
        // band[0] and band[1] are read: [0, 0.5, 1] fails with "a band has 3 numbers, expected 2".
        if (band.size() != 2) return util::failf("a band has {} numbers, expected 2", band.size());
        manifest.bands.emplace_back(band[0], band[1]);
    }
    return manifest;
}

std::optional<art::HeroLayers> split_layers(std::string_view image, std::string_view manifest)
{
    // The manifest is parsed first, so a bad one costs no picture decoding.
    auto parsed = parse_manifest(manifest);
    if (!parsed) return std::nullopt;
    auto picture = util::decode_image(bytes_of(image));
    if (!picture) return std::nullopt;
    return art::cut_strips(*picture, parsed->bands);
}

std::optional<art::DepthMap> decode_depth_map(std::string_view bytes, int side)
{
    auto picture = util::decode_image(bytes_of(bytes));
    if (!picture || side <= 0) return std::nullopt;
    const util::RgbaImage scaled = util::fit_within(*picture, side, side);
    const int w = scaled.width, h = scaled.height;
    std::vector<float> luma(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t i = 0; i < luma.size(); ++i) {
        // Four bytes a pixel, of which the fourth, alpha, is left out of the luminance.
        const std::uint8_t* p = &scaled.pixels[i * 4];
        luma[i] = (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
    }
    // Gaussian of sigma 1.0 over 5 taps, edges clamped, rows then columns.
    std::array<float, 5> taps{};
    float sum = 0;
    // The weights before scaling are about 0.135, 0.607, 1, 0.607, 0.135; divided by their sum,
    // 2.484, they become 0.054, 0.244, 0.403, 0.244, 0.054, so a flat area keeps its brightness.
    for (int k = -2; k <= 2; ++k) sum += taps[static_cast<std::size_t>(k + 2)] = std::exp(-0.5f * k * k);
    for (float& t : taps) t /= sum;
    auto at = [](int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); };
    // The row pass needs its own buffer: written into luma, it would feed already blurred
    // neighbours to the next pixels.
    std::vector<float> pass(luma.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int k = -2; k <= 2; ++k) v += taps[static_cast<std::size_t>(k + 2)] * luma[static_cast<std::size_t>(y * w + at(x + k, w))];
            pass[static_cast<std::size_t>(y * w + x)] = v;
        }
    art::DepthMap map;
    map.width = static_cast<std::uint32_t>(w);
    map.height = static_cast<std::uint32_t>(h);
    map.values.resize(luma.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = 0;
            for (int k = -2; k <= 2; ++k) v += taps[static_cast<std::size_t>(k + 2)] * pass[static_cast<std::size_t>(at(y + k, h) * w + x)];
            map.values[static_cast<std::size_t>(y * w + x)] = v;
        }
    return map;
}

} // namespace depthgen
