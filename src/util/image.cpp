#include "util/image.hpp"

#include <climits>
#include <cstring>

#include <stb/stb_image.h>

namespace util {

Result<RgbaImage> decode_image(std::span<const unsigned char> bytes, std::uint64_t max_pixels)
{
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return fail("not an image");
    int w = 0, h = 0, channels = 0;
    auto len = static_cast<int>(bytes.size());
    if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels)) return fail("not an image");
    if (w <= 0 || h <= 0 || static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > max_pixels)
        return failf("image too large ({} × {})", w, h);
    unsigned char* data = stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4);
    if (!data) return failf("couldn't decode image: {}", stbi_failure_reason());
    RgbaImage image;
    image.width = w;
    image.height = h;
    image.pixels.assign(data, data + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    stbi_image_free(data);
    return image;
}

} // namespace util
