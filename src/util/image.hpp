#pragma once
// Decoding images into RGBA pixels. Sizes are checked from the header before any pixel is
// decoded, so a hostile file cannot make us allocate gigabytes.

#include <cstdint>
#include <span>
#include <vector>

#include "util/error.hpp"

namespace util {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes, rows top to bottom
};

inline constexpr std::uint64_t default_max_pixels = 4096ull * 4096ull;

// PNG or JPEG (whatever stb reads), or WebP; the format is found from the bytes.
Result<RgbaImage> decode_image(std::span<const unsigned char> bytes, std::uint64_t max_pixels = default_max_pixels);

// The image scaled to fit inside max_width × max_height with its aspect ratio kept: the factor
// is the smaller of the two ratios, both sides rounded and at least 1; small images are
// enlarged. The same image for an empty one or a box without room.
RgbaImage fit_within(const RgbaImage& image, int max_width, int max_height);

} // namespace util
