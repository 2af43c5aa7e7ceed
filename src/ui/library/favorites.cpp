/*
 * Paints the star, plain or filled, and turns clicks on it or on the menu entries into actions.
 * star_points gives the outline, paint_star draws it, and both the title toggle and the hint row
 * paint through that. The starred flag is read from the core or passed in, and a change is queued
 * as a SetFavorite with the wanted value, so the picture follows once the state itself has
 * changed.
 */
#include "ui/library/favorites.hpp"

#include <cmath>
#include <numbers>

#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace library {

std::array<ImVec2, 10> star_points(ImVec2 centre, float radius)
{
    std::array<ImVec2, 10> points;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // A tenth of a turn per point, less a quarter turn because screen y grows downward. With
        // radius 10, point 0 lies at (0, -10) from the centre and point 5, an inner one, at (0,
        // 4.5).
        double angle = static_cast<double>(i) * std::numbers::pi / 5 - std::numbers::pi / 2;
        double r = i % 2 == 0 ? radius : radius * 0.45;
        points[i] = ImVec2(centre.x + static_cast<float>(std::cos(angle) * r),
                           centre.y + static_cast<float>(std::sin(angle) * r));
    }
    return points;
}

void paint_star(ImDrawList* list, bool filled, ImU32 colour, ImVec2 centre, float radius)
{
    if ((colour & IM_COL32_A_MASK) == 0) return;
    auto points = star_points(centre, radius);
    if (filled) {
        // A fan from the centre: the star is concave, so ImGui's convex fill would spill.
        for (std::size_t i = 0; i < points.size(); ++i)
            list->AddTriangleFilled(centre, points[i], points[(i + 1) % points.size()], colour);
    }
    list->AddPolyline(points.data(), static_cast<int>(points.size()), colour, ImDrawFlags_Closed,
                      filled ? 1.0f : 1.4f);
}

void star_button(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index, ImDrawList* list,
                 ui::Actions& actions, ImVec2 title_anchor)
{
    if (index >= core.apps.size()) return;
    const std::string& id = core.apps[index].app.id;
    bool starred = core.state.favorites.contains(id);
    toolkit::FontId title_font = ui::bold_font(46);
    ImVec2 title = ui::text_size(ctx, core.apps[index].app.name, title_font);
    // The anchor's y is the title's bottom, so half the text height leads up to its middle. A
    // title 200 px wide and 50 px high anchored at (100, 300) puts the centre at (332, 278), and
    // the box below starts at x = 314.
    ImVec2 centre(title_anchor.x + title.x + 32, title_anchor.y - title.y / 2 + 3);

    ImGui::PushID("star");
    ImGuiID item = ImGui::GetID("toggle");
    ImGui::PopID();
    ImRect box(ImVec2(centre.x - 18, centre.y - 18), ImVec2(centre.x + 18, centre.y + 18));
    bool hovered = false, held = false, clicked = false;
    // For a clipped box ItemAdd returns false; the three flags then stay false, so the star is
    // painted at rest and queues nothing.
    if (ImGui::ItemAdd(box, item)) clicked = ImGui::ButtonBehavior(box, item, &hovered, &held);

    list->AddCircleFilled(centre, 18, hovered ? ui::style::scrim(200) : ui::style::scrim(130));
    if (starred) {
        paint_star(list, true, ui::style::favourite_star, centre, 8.5f);
    } else {
        paint_star(list, false, hovered ? ui::style::text : ui::style::star_outline, centre, 8.5f);
    }
    if (hovered) ImGui::SetTooltip("%s", starred ? "Unstar (remove from the sidebar)" : "Star (pin to the sidebar)");
    if (clicked) actions.push_back(ui::UiAction::SetFavorite{id, !starred});
}

void card_menu(const toolkit::Context& ctx, ui::Actions& actions, const std::string& app, bool starred)
{
    if (ui::menu_item(ctx, "Open")) actions.push_back(ui::UiAction::OpenApp{app});
    if (ui::menu_item(ctx, starred ? "Unstar" : "Star")) actions.push_back(ui::UiAction::SetFavorite{app, !starred});
}

// Meant for entries that are already starred, so it sends a plain false and needs no current flag.
void sidebar_item_menu(const toolkit::Context& ctx, ui::Actions& actions, const std::string& app)
{
    if (ui::menu_item(ctx, "Open")) actions.push_back(ui::UiAction::OpenApp{app});
    if (ui::menu_item(ctx, "Unstar")) actions.push_back(ui::UiAction::SetFavorite{app, false});
}

std::string_view star_hint(bool any_starred)
{
    return any_starred ? "No starred apps match" : "Star games to pin them here";
}

void star_icon(const toolkit::Context& ctx, std::string_view text)
{
    ImGui::Dummy(ImVec2(0, 14));
    ImVec2 pos = ImGui::GetCursorScreenPos();
    float width = ImGui::GetContentRegionAvail().x;
    // Reserves the 22 px row first and paints over it afterwards; mid is half that height down.
    // The floor of 1 keeps the width positive in a panel with no room left.
    ImGui::Dummy(ImVec2(std::max(width, 1.f), 22));
    ImDrawList* list = ImGui::GetWindowDrawList();
    float mid = pos.y + 11;
    paint_star(list, false, ui::style::text_dim, ImVec2(pos.x + 14, mid), 5.5f);
    toolkit::FontId font{toolkit::proportional, 12.5f};
    ImVec2 size = ui::text_size(ctx, text, font);
    ui::paint_text(ctx, list, ImVec2(pos.x + 26, mid - size.y / 2), text, font, ui::style::text_dim);
}

void preview_badge(const toolkit::Context& ctx, ImDrawList* list, ImVec2 top_right)
{
    toolkit::FontId font = ui::bold_font(10);
    ImVec2 size = ui::text_size(ctx, "PREVIEW", font);
    // The right edge is fixed and the pill grows leftward, with 7 px beside the text on each side
    // and 4 px above and below: text 50 px wide makes a 64 px pill.
    ImVec2 min(top_right.x - size.x - 14, top_right.y);
    ImVec2 max(top_right.x, top_right.y + size.y + 8);
    list->AddRectFilled(min, max, ui::style::scrim(170), 5);
    list->AddRect(min, max, ui::style::accent, 5, 0, 1);
    ui::paint_text(ctx, list, ImVec2(min.x + 7, min.y + 4), "PREVIEW", font, ui::style::white);
}

} // namespace library
