#pragma once
// Pictures made by the tests (PNG, JPEG and WebP bytes of a given size and colour) and an app of
// the fake GitLab with art in its repository folder.

#include <cstdint>
#include <functional>
#include <string>

#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include "records/catalogue.hpp"
#include "util/image.hpp"

namespace arttest {

using Pixel = std::function<std::uint32_t(int x, int y)>; // IM_COL32 packing: 0xAABBGGRR

inline util::RgbaImage image(int w, int h, const Pixel& pixel)
{
    util::RgbaImage out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = pixel(x, y);
            std::uint8_t* p = &out.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = c & 0xFF;
            p[1] = (c >> 8) & 0xFF;
            p[2] = (c >> 16) & 0xFF;
            p[3] = (c >> 24) & 0xFF;
        }
    return out;
}

inline Pixel solid(std::uint32_t colour)
{
    return [colour](int, int) { return colour; };
}

inline void append(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

inline std::string png(const util::RgbaImage& img)
{
    std::string out;
    stbi_write_png_to_func(append, &out, img.width, img.height, 4, img.pixels.data(), img.width * 4);
    return out;
}
inline std::string png(int w, int h, std::uint32_t colour = 0xFF808080) { return png(image(w, h, solid(colour))); }

inline std::string jpeg(int w, int h, std::uint32_t colour = 0xFF406080)
{
    const util::RgbaImage img = image(w, h, solid(colour));
    std::string out;
    stbi_write_jpg_to_func(append, &out, w, h, 4, img.pixels.data(), 90);
    return out;
}

inline std::string webp(int w, int h, std::uint32_t colour = 0xFF204060)
{
    const util::RgbaImage img = image(w, h, solid(colour));
    std::uint8_t* data = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(img.pixels.data(), w, h, w * 4, &data);
    std::string out(reinterpret_cast<const char*>(data), size);
    WebPFree(data);
    return out;
}

// A PNG whose header claims w × h while its data is that of a 1 × 1 picture: only a decoder that
// trusts the header would try to allocate it.
inline std::string forged_png(std::uint32_t w, std::uint32_t h)
{
    std::string bytes = png(1, 1);
    // IHDR's width and height follow the signature (8), the chunk length (4) and "IHDR" (4).
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = static_cast<char>((w >> (24 - 8 * i)) & 0xFF);
        bytes[20 + i] = static_cast<char>((h >> (24 - 8 * i)) & 0xFF);
    }
    return bytes;
}

inline util::RgbaImage decoded(const std::string& bytes)
{
    auto img = util::decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    return img ? std::move(*img) : util::RgbaImage{};
}

inline CatalogApp repo_app(std::string id = "alpha")
{
    CatalogApp app;
    app.id = id;
    app.name = "Alpha";
    app.project = "ovra/" + id;
    app.package = id;
    app.ref = "main";
    return app;
}

} // namespace arttest
