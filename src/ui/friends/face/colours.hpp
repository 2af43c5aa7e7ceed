#pragma once
// The social pages' palette in ImGui's straight alpha, and the two colour operations their look
// is written in (on premultiplied values, see ui/style/style.hpp).

#include <imgui.h>

#include "ui/style/style.hpp"

namespace friends {

namespace colours {
inline constexpr ImU32 page = IM_COL32(0x16, 0x16, 0x19, 255);     // dock and page fill
inline constexpr ImU32 card = IM_COL32(0x20, 0x20, 0x25, 255);     // card fill, row hover
inline constexpr ImU32 selected = IM_COL32(0x2c, 0x2c, 0x32, 255); // hovered or selected
inline constexpr ImU32 outline = IM_COL32(0x26, 0x26, 0x2c, 255);
inline constexpr ImU32 light = IM_COL32(0xf5, 0xf5, 0xf7, 255);
inline constexpr ImU32 secondary = IM_COL32(0xa0, 0xa0, 0xaa, 255);
inline constexpr ImU32 hint = IM_COL32(0x69, 0x69, 0x73, 255);
inline constexpr ImU32 accent = IM_COL32(0x00, 0x74, 0xe4, 255);
inline constexpr ImU32 online = IM_COL32(0x5c, 0xd6, 0x5c, 255);
inline constexpr ImU32 busy = IM_COL32(0xf4, 0xac, 0x3c, 255);
inline constexpr ImU32 join = IM_COL32(0x58, 0xa0, 0x28, 255);
inline constexpr ImU32 transparent = IM_COL32(0, 0, 0, 0);
inline constexpr ImU32 white = IM_COL32_WHITE;
} // namespace colours

// lerp(a, b, t) per premultiplied channel.
inline ImU32 lerp(ImU32 a, ImU32 b, double t) { return ui::style::blend(a, b, t); }
// Every premultiplied channel, alpha included, times k: darker and fainter at once.
inline ImU32 scaled(ImU32 colour, double k)
{
    auto p = ui::style::premultiplied(colour);
    p.r *= k, p.g *= k, p.b *= k, p.a *= k;
    return ui::style::from_premultiplied(p);
}

} // namespace friends
