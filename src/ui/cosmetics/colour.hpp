#pragma once
// The cosmetics' colour arithmetic: 8-bit premultiplied RGBA, blended and scaled channel by
// channel (alpha included) with rounding to the nearest byte, then handed to ImGui in its
// straight alpha.

#include <algorithm>
#include <cstdint>

#include <imgui.h>

#include "ui/style/style.hpp"

namespace cosmetics {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

// An opaque colour written 0xRRGGBB.
constexpr Rgba rgb(std::uint32_t hex)
{
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            255};
}

inline std::uint8_t to_byte(double v)
{
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v + 0.5), 0, 255));
}

// Per channel: trunc((1 − t)·a + t·b + 0.5), clamped.
inline Rgba lerp(Rgba a, Rgba b, double t)
{
    auto mix = [t](std::uint8_t x, std::uint8_t y) { return to_byte((1 - t) * x + t * y); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

// Every channel, alpha included, times k: darkens and fades at once.
inline Rgba scale(Rgba c, double k)
{
    return {to_byte(c.r * k), to_byte(c.g * k), to_byte(c.b * k), to_byte(c.a * k)};
}

inline ImU32 to_imgui(Rgba c) { return ui::style::from_premultiplied(c.r, c.g, c.b, c.a); }

inline constexpr Rgba transparent{0, 0, 0, 0};

} // namespace cosmetics
