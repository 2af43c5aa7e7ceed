/*
 * Turns encoded image bytes into RGBA pixels and resamples such images to fit a box. decode_image
 * chooses the decoder by signature: WebP goes to libwebp, everything else to stb. On both paths
 * the header's dimensions are held against max_pixels before the pixel buffer is allocated, and a
 * failure comes back as a sentence in the Result.
 */
#include "util/image.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <webp/decode.h>

namespace util {

namespace {

bool is_webp(std::span<const unsigned char> bytes)
{
    // Bytes 4 to 7 hold the RIFF chunk size and are skipped; the 12-byte minimum keeps both
    // compares inside the span.
    return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

Result<RgbaImage> decode_webp(std::span<const unsigned char> bytes, std::uint64_t max_pixels)
{
    int w = 0, h = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &w, &h)) return fail("not an image");
    // The sides are widened before multiplying because 65536 × 65536 would overflow an int; the
    // sign tests come first so that no negative value is widened.
    if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > max_pixels)
        return failf("image too large ({} × {})", w, h);
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(), w * 4))
        return fail("couldn't decode image: broken WebP data");
    return image;
}

} // namespace

Result<RgbaImage> decode_image(std::span<const unsigned char> bytes, std::uint64_t max_pixels)
{
    // stb takes the length as an int, so a longer span could not be passed on.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("not an image");
    if (is_webp(bytes)) return decode_webp(bytes, max_pixels);
    int w = 0, h = 0, channels = 0;
    auto len = static_cast<int>(bytes.size());
    if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels)) return fail("not an image");
    if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > max_pixels)
        return failf("image too large ({} × {})", w, h);
    // The final 4 forces RGBA output, while channels still reports what the file had, 3 for a
    // typical JPEG.
    unsigned char* data = stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4);
    if (!data) return failf("couldn't decode image: {}", stbi_failure_reason());
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return image;
}

RgbaImage fit_within(const RgbaImage& image, int max_width, int max_height)
{
    if (image.width <= 0 || image.height <= 0 || max_width <= 0 || max_height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        return image;
    // 400 × 200 into 100 × 100 gives min(0.25, 0.5) = 0.25, hence 100 × 50.
    const double factor = std::min(static_cast<double>(max_width) / image.width,
                                   static_cast<double>(max_height) / image.height);
    RgbaImage out;
    // The lower bound matters for thin images: 1000 × 2 into 100 × 100 scales the height to 0.2,
    // which rounds to 0 and is raised to 1.
    out.width = std::clamp(static_cast<int>(std::lround(image.width * factor)), 1, max_width);
    out.height = std::clamp(static_cast<int>(std::lround(image.height * factor)), 1, max_height);
    if (out.width == image.width && out.height == image.height) return image;
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
    // A stride of 0 tells stb that the rows are tightly packed.
    stbir_resize_uint8(image.pixels.data(), image.width, image.height, 0, out.pixels.data(), out.width, out.height, 0,
                       4);
    return out;
}

} // namespace util
