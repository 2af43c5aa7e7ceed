/*
 * Opaque colours packed as ImU32, ready to pass to ImGui's draw-list and style calls; as inline
 * constexpr values they can be included from several source files without clashing definitions.
 */
#pragma once
// The colours the party pieces share.

#include <imgui.h>

namespace party::colour {

inline constexpr ImU32 panel_fill = IM_COL32(32, 32, 37, 255);     // cards and the panel
inline constexpr ImU32 border = IM_COL32(38, 38, 44, 255);
inline constexpr ImU32 secondary_fill = IM_COL32(44, 44, 50, 255);
inline constexpr ImU32 muted = IM_COL32(105, 105, 115, 255);
inline constexpr ImU32 dim_text = IM_COL32(160, 160, 170, 255);
inline constexpr ImU32 bright = IM_COL32(245, 245, 247, 255);
inline constexpr ImU32 accent = IM_COL32(0, 116, 228, 255);
inline constexpr ImU32 online_green = IM_COL32(92, 214, 92, 255);
inline constexpr ImU32 in_game_green = IM_COL32(88, 160, 40, 255);
inline constexpr ImU32 face_disc = IM_COL32(22, 22, 25, 255);

} // namespace party::colour
