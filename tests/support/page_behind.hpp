#pragma once
// A library page behind a window under test (the sidebar, the title and a shelf of five
// covers), so that the window's backdrop has something to dim.

#include <imgui.h>

#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/context.hpp"

namespace test {

// `cover(i)` is the colour of the i-th cover, 0 to 4.
template <class Cover>
void page_behind(const toolkit::Context& ctx, Cover cover)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetWindowPos();
    list->AddRectFilled(o, ImVec2(o.x + 264, o.y + 800), ui::style::card);
    ui::paint_text(ctx, list, ImVec2(o.x + 300, o.y + 40), "Home", {ui::bold, 30}, ui::style::text);
    for (int i = 0; i < 5; ++i)
        list->AddRectFilled(ImVec2(o.x + 300 + i * 206, o.y + 110), ImVec2(o.x + 484 + i * 206, o.y + 356), cover(i),
                            10);
}

} // namespace test
