/*
 * Draws the do-not-disturb controls and turns clicks into pushed changes, without writing the
 * settings. The button, the menu and the settings block each take one snapshot of the clock and
 * the playing flag, and derive the on state, status text or selected chip from it. The button
 * opens a popup and calls the menu's painter on every drawing; that menu and the settings block
 * both end in the same chips and checkboxes. A choice shows only when a later view carries the
 * changed settings.
 */
#include "ui/dnd/menu.hpp"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "presence/presence.hpp"
#include "records/state.hpp"
#include "dnd/mode.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/paint.hpp"

namespace dnd {
namespace {

// What every control of this file reads once per drawing, so the chips agree with each other.
struct Now {
    bool playing = false;
    std::int64_t unix = 0;
    std::int64_t offset = 0;
};

Now read_now(const MenuView& view)
{
    Now n;
    n.playing = view.playing;
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A clock set before 1970 counts as 0, so later time arithmetic never starts from a negative
    // value.
    n.unix = std::max<std::int64_t>(0, secs.count());
    n.offset = local_offset(n.unix);
    return n;
}

void push_change(ui::Actions& actions, DndChange change)
{
    actions.push_back(ui::UiAction::SetDoNotDisturb{change});
}

void text_line(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 color)
{
    ui::label(ctx, ui::styled_text(text, font, color));
}

// Works on a copy, so the caller's setting stays as it was. `changed_to` is written on every call,
// but only a true return means the user toggled the box.
bool checkbox(const toolkit::Context& ctx, const char* text, bool value, bool& changed_to)
{
    toolkit::FontScope scope(ctx, toolkit::FontId{toolkit::proportional, 14});
    // The dark style's frames are sized for 32 px fields; a menu's checkbox is a small box.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 3));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::style::text);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ui::style::hover);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ui::style::menu_item_hover);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ui::style::menu_item_active);
    ImGui::PushStyleColor(ImGuiCol_CheckMark, ui::style::text);
    bool v = value;
    bool changed = ImGui::Checkbox(text, &v);
    // The counts must match the five colours and two variables pushed above, or the style leaks
    // into later widgets.
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(2);
    changed_to = v;
    return changed;
}

} // namespace

MenuView menu_view(const launcher::CoreView& core, std::size_t held)
{
    return MenuView{core.state.dnd, core.presence.any_running(), held};
}

void paint_moon(ImDrawList* list, ImU32 color, ImVec2 centre, float radius)
{
    MoonMesh mesh = moon_mesh({centre.x, centre.y}, radius);
    std::vector<toolkit::Vertex> vertices;
    vertices.reserve(mesh.vertices.size());
    // Keeps the mesh's vertex order, which its indices refer to. The points already include the
    // centre and radius, so nothing is moved here.
    for (const Point& p : mesh.vertices) vertices.push_back({ImVec2(p.x, p.y), ImVec2(0, 0), color});
    std::vector<std::uint32_t> indices(mesh.indices.begin(), mesh.indices.end());
    toolkit::add_colored_mesh(list, vertices, indices);
}

void dnd_button(const MenuView& view, const toolkit::Context& ctx, ImGuiID id, ui::Actions& actions,
                ImVec2 centre)
{
    const Now now = read_now(view);
    const Settings& settings = view.settings;
    const bool on = is_on(settings, now.playing, now.unix);

    ImRect bb(ImVec2(centre.x - 13, centre.y - 13), ImVec2(centre.x + 13, centre.y + 13));
    // Placed by the caller, outside its layout: no ItemSize.
    bool hovered = false, held = false, clicked = false;
    // ItemAdd returns false when the button is clipped; the three flags then stay false, so it
    // neither reacts nor shows a tooltip.
    if (ImGui::ItemAdd(bb, id)) clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    float h = ctx.animate_bool(id, hovered, 0.1f);

    ImDrawList* list = ImGui::GetWindowDrawList();
    ImU32 base = on ? ui::style::with_alpha(ui::style::do_not_disturb, 41) : ui::style::transparent;
    list->AddCircleFilled(centre, 13, ui::style::blend(base, ui::style::hover, 0.8f * h), 32);
    paint_moon(list, on ? ui::style::do_not_disturb : ui::style::blend(ui::style::text_dim, ui::style::text, h), centre, 6.5f);

    if (hovered) {
        // `view.held` is the number of waiting notices, unlike the local `held`, which is the
        // pressed state of the button.
        std::string tip = button_hover_text(settings, now.playing, now.unix, now.offset, view.held);
        ImGui::SetTooltip("%s", tip.c_str());
    }
    if (clicked) push_change(actions, on ? DndChange::off() : DndChange::on(std::nullopt));

    // The popup's name is hashed with the ID stack, so opening it and the BeginPopup in
    // context_menu must both happen under this ID. context_menu runs on every drawing, not just on
    // the right click, because an open popup has to be submitted again each frame.
    ImGui::PushID(static_cast<int>(id));
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("dnd-menu");
    context_menu(view, ctx, actions);
    ImGui::PopID();
}

void context_menu(const MenuView& view, const toolkit::Context& ctx, ui::Actions& actions)
{
    // 240 px wide, or wider when the four chips need it: the row must not be cut.
    ImGui::SetNextWindowSizeConstraints(ImVec2(240, 0), ImVec2(FLT_MAX, FLT_MAX));
    // EndPopup may be called only when BeginPopup returned true, hence the early return while the
    // menu is closed.
    if (!ImGui::BeginPopup("dnd-menu")) return;
    const Now now = read_now(view);
    text_line(ctx, "Do not disturb", ui::semibold_font(13), ui::style::text);
    text_line(ctx, status_text(view.settings, now.playing, now.unix, now.offset),
              toolkit::FontId{toolkit::proportional, 12}, ui::style::text_dim);
    ImGui::Dummy(ImVec2(0, 4));
    menu_options(view, ctx, actions, true);
    ImGui::EndPopup();
}

void settings_section(const MenuView& view, const toolkit::Context& ctx, ui::Actions& actions)
{
    const Now now = read_now(view);
    const Settings& settings = view.settings;
    const bool on = is_on(settings, now.playing, now.unix);
    const std::string status = status_text(settings, now.playing, now.unix, now.offset);
    const toolkit::FontId title_font{toolkit::proportional, 14};
    const toolkit::FontId status_font{toolkit::proportional, 12};

    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 row = ImGui::GetCursorScreenPos();
    float right = row.x + ImGui::GetContentRegionAvail().x;
    ImVec2 title = ui::text_size(ctx, "Do not disturb", title_font);
    ImVec2 status_size = ui::text_size(ctx, status, status_font);
    // The tallest of the two texts and 18 px, which leaves room for the 12 px moon; everything in
    // the row is then centred on `mid`.
    float height = std::max({18.f, title.y, status_size.y});
    float mid = row.y + height / 2;

    paint_moon(list, on ? ui::style::do_not_disturb : ui::style::text_secondary, ImVec2(row.x + 8, mid), 6);
    ui::paint_text(ctx, list, ImVec2(row.x + 16 + ImGui::GetStyle().ItemSpacing.x, mid - title.y / 2),
                   "Do not disturb", title_font, ui::style::text);
    ui::paint_text(ctx, list, ImVec2(right - status_size.x, mid - status_size.y / 2), status, status_font,
                   on ? ui::style::do_not_disturb : ui::style::text_dim);
    // Painting into the draw list does not move the cursor. This reserves the row, without which
    // the chips would be laid out on top of it.
    ImGui::Dummy(ImVec2(right - row.x, height));

    menu_options(view, ctx, actions, false);
}

void menu_options(const MenuView& view, const toolkit::Context& ctx, ui::Actions& actions,
                  bool close_on_choice)
{
    const Now now = read_now(view);
    const Settings& settings = view.settings;
    // Empty when no chip fits the current state; comparing it with a chip is then false, so none
    // is lit.
    const std::optional<Chip> selected = selected_chip(settings, now.playing, now.unix, now.offset);
    // Kept in a local because the chip table holds only a view of the text, which must live until
    // the loop ends.
    const std::string tomorrow_tip = fmt::format("Quiet until {} tomorrow morning",
                                                 clock_text(tomorrow_morning(now.unix, now.offset), now.offset));
    struct ChipRow {
        Chip chip;
        const char* text;
        std::string_view tip;
    };
    const ChipRow chips[] = {
        {Chip::Off, "Off", "Popups and notifications as usual"},
        {Chip::OneHour, "1 hour", "Quiet for the next hour"},
        {Chip::Tomorrow, "Tomorrow", tomorrow_tip},
        {Chip::Always, "Always", "Quiet until you turn it off"},
    };

    ImGui::PushID("dnd-options");
    ImGui::Dummy(ImVec2(0, 2));
    bool first = true;
    for (const ChipRow& c : chips) {
        if (!first) ImGui::SameLine(0, 6);
        first = false;
        ui::Response r = ui::chip(ctx, c.text, selected == c.chip);
        // A string_view need not end in a zero byte, so its length is passed along with the
        // pointer.
        if (r.hovered) ImGui::SetTooltip("%.*s", static_cast<int>(c.tip.size()), c.tip.data());
        if (r.clicked) {
            // Uses the snapshot's time, so with now = 1000 any end time is reckoned from 1000,
            // however late in the drawing the click is handled.
            push_change(actions, chip_change(c.chip, now.unix, now.offset));
            // Only the chips close the popup; the checkboxes below leave it open, so both can be
            // changed in one visit.
            if (close_on_choice) ImGui::CloseCurrentPopup();
        }
    }

    ImGui::Dummy(ImVec2(0, 4));
    bool value = false;
    if (checkbox(ctx, "Automatically while playing", settings.automatic, value))
        push_change(actions, DndChange::automatic(value));
    // IsItemHovered refers to the last item submitted, so this has to stay directly after its
    // checkbox; after the next one it would describe the wrong option.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("While a game you started from the launcher is running");
    if (checkbox(ctx, "Let game invites through", settings.invites_through, value))
        push_change(actions, DndChange::invites_through(value));
    ImGui::PopID();
}

} // namespace dnd
