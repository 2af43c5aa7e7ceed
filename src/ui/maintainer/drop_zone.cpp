/*
 * Paints the drop target as a filled, outlined box with two centred lines of text; it shows the
 * state it is given and takes no files itself.
 */
#include "ui/maintainer/drop_zone.hpp"

#include <string_view>

#include <imgui.h>

#include "ui/kit.hpp"
#include "ui/maintainer/common.hpp"
#include "ui/style/style.hpp"

namespace maintainer {

namespace style = ui::style;

void drop_zone(const toolkit::Context& ctx, bool busy, bool lit)
{
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + 120);
    // Shapes on the draw list do not move the layout cursor, so the box's area is reserved here,
    // after its corner was read.
    ImGui::Dummy(ImVec2(width, 120));
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(min, max, lit ? style::with_alpha(style::accent, 46) : style::panel, 8);
    list->AddRect(min, max, lit ? style::accent : style::outline, 8, 0, lit ? 2.0f : 1.0f);
    const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
    // Lit wins over busy, here and in the text colour below.
    const std::string_view first = lit ? "Drop to publish" : busy ? "Busy…" : "Drag builds here";
    const toolkit::FontId first_font = ui::semibold_font(16);
    const ImVec2 a = ui::text_size(ctx, first, first_font);
    ui::paint_text(ctx, list, ImVec2(centre.x - a.x / 2, centre.y - 12 - a.y / 2), first, first_font,
                   !lit && busy ? style::text_secondary : style::text);
    const std::string_view second = ".dmg, .zip, .exe, .AppImage or .tar.gz. Uploads to everyone right away.";
    const ImVec2 b = ui::text_size(ctx, second, regular(12.5f));
    ui::paint_text(ctx, list, ImVec2(centre.x - b.x / 2, centre.y + 14 - b.y / 2), second, regular(12.5f),
                   style::text_dim);
}

} // namespace maintainer
