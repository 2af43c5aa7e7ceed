#pragma once
// The popups, menus and tooltips the last frame of the current ImGui context showed, with their
// rectangles, for tests that check they stay inside the window.

#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/toolkit/rect.hpp"

namespace test {

struct FloatingWindow {
    std::string name;
    toolkit::Rect rect;
};

inline std::vector<FloatingWindow> floating_windows()
{
    std::vector<FloatingWindow> out;
    for (const ImGuiWindow* w : GImGui->Windows)
        if (w->Active && !w->Hidden && (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)))
            out.push_back({w->Name, toolkit::Rect{w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)}});
    return out;
}

// Whether `inner` lies wholly inside the display of the current context.
inline bool on_screen(const toolkit::Rect& inner)
{
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    return inner.min.x >= 0 && inner.min.y >= 0 && inner.max.x <= display.x && inner.max.y <= display.y;
}

} // namespace test
