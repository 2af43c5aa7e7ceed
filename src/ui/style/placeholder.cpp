#include "ui/style/placeholder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace ui {

namespace {

// Linear 0.5 becomes 188, not 128. The clamp also keeps negative input away from std::pow, which
// would give NaN.
std::uint8_t srgb_byte(float linear)
{
    linear = std::clamp(linear, 0.0f, 1.0f);
    const float encoded = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(encoded * 255.0f));
}

} // namespace

ImU32 hsv_color(float hue, float saturation, float value)
{
    const float h = hue * 6.0f;
    // The remainder folds hue 1 (sector 6) back onto sector 0, so it gives the same colour as hue
    // 0.
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const float f = h - std::floor(h);
    const float p = value * (1 - saturation);
    const float q = value * (1 - saturation * f);
    const float t = value * (1 - saturation * (1 - f));
    float r = 0, g = 0, b = 0;
    switch (sector) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
    }
    return IM_COL32(srgb_byte(r), srgb_byte(g), srgb_byte(b), 255);
}

std::pair<ImU32, ImU32> placeholder_colors(std::string_view app_id)
{
    std::uint32_t h = 5381;
    // Read as unsigned, so bytes above 127 hash alike whether or not char is signed; overflow
    // wraps at 32 bits. "a" gives 177604, hence a hue of 124 degrees.
    for (unsigned char byte : app_id) h = (h * 33u) ^ byte;
    const float hue = app_id.empty() ? 341.0f / 360.0f : static_cast<float>(h % 360) / 360.0f;
    const float second = std::fmod(hue + 0.07f, 1.0f);
    return {hsv_color(hue, 0.55f, 0.62f), hsv_color(second, 0.7f, 0.2f)};
}

util::RgbaImage placeholder_image(ImU32 top, ImU32 bottom)
{
    auto channel = [](double v) { return std::clamp(static_cast<int>(std::floor(v + 0.5)), 0, 255); };
    util::RgbaImage img{1, 64, {}};
    img.pixels.reserve(64 * 4);
    for (int i = 0; i < 64; ++i) {
        // Dividing by 63 makes the last row exactly `bottom`: from 0 to 255, row 21 holds 85.
        double t = i / 63.0;
        for (int shift : {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT, IM_COL32_A_SHIFT}) {
            double a = (top >> shift) & 0xFF;
            double b = (bottom >> shift) & 0xFF;
            img.pixels.push_back(static_cast<std::uint8_t>(channel(a + (b - a) * t)));
        }
    }
    return img;
}

util::Result<toolkit::Texture> art_placeholder(const toolkit::Context& ctx, std::string_view app_id, ImU32 top,
                                               ImU32 bottom)
{
    return ctx.create_texture(fmt::format("{}-placeholder", app_id), placeholder_image(top, bottom));
}

} // namespace ui
