#pragma once
// The colours of the controllers window, its options and wizard, and the one way they push an
// action.

#include <imgui.h>

#include "main/controller_action.hpp"
#include "ui/actions.hpp"

namespace controllers::look {

inline constexpr ImU32 light = IM_COL32(245, 245, 247, 255);
inline constexpr ImU32 secondary = IM_COL32(160, 160, 170, 255);
inline constexpr ImU32 muted = IM_COL32(105, 105, 115, 255);
inline constexpr ImU32 accent = IM_COL32(0, 116, 228, 255);
inline constexpr ImU32 warning = IM_COL32(240, 96, 88, 255);
inline constexpr ImU32 window_fill = IM_COL32(30, 30, 35, 255);
inline constexpr ImU32 rule = IM_COL32(38, 38, 44, 255);
inline constexpr ImU32 chip_fill = IM_COL32(32, 32, 37, 255);

inline void push(ui::Actions& actions, ControllerAction::Variant action)
{
    actions.push_back(ui::UiAction::Controllers{ControllerAction{std::move(action)}});
}

} // namespace controllers::look
