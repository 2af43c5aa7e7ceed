#pragma once
// The image work of the art code: recognising a file's format, fitting sizes, the fast box
// scaling of loaded art and previews, the Lanczos3 scaling of uploads, and PNG and JPEG encoding.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "util/error.hpp"
#include "util/image.hpp"

namespace assets {

enum class ImageFormat { Png, Jpeg, WebP, Other };

// From the first bytes, the way the decoder tells them apart.
ImageFormat sniff_format(std::string_view bytes);

// Decoded pictures are capped by pixel count before any pixel is decoded: art read from a
// repository (many loaders at once) at the decoder's default, a file a maintainer stages (one at
// a time, camera pictures included) higher.
inline constexpr std::uint64_t repo_art_max_pixels = util::default_max_pixels;
inline constexpr std::uint64_t staged_art_max_pixels = 6000ull * 6000ull;

util::Result<util::RgbaImage> decode(std::string_view bytes, std::uint64_t max_pixels);

// The largest size with the aspect of w × h inside a side × side square, each side rounded and at
// least 1; smaller images are enlarged.
std::pair<int, int> fit_size(int w, int h, int side);

// Box-filtered scaling (fast; used for loaded art, previews and depth maps).
util::RgbaImage resize_box(const util::RgbaImage& image, int width, int height);
// Lanczos3 scaling (used for images re-encoded for upload).
util::RgbaImage resize_lanczos3(const util::RgbaImage& image, int width, int height);

// PNG with the encoder's default settings.
util::Result<std::string> encode_png(const util::RgbaImage& image);
// JPEG from the image's RGB (alpha dropped) at this quality (1–100).
util::Result<std::string> encode_jpeg(const util::RgbaImage& image, int quality);

} // namespace assets
