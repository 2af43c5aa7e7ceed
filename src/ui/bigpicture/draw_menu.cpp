// The overlay of big picture mode while a quick menu is open or the setup wizard runs: the dim,
// then the wizard's panel, or the menu panel with its title, rows, sliders and values and, for
// controller settings, the column of connected pads with the first one's live figure.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "controllers/labels.hpp"
#include "main/core_view.hpp"
#include "ui/bigpicture/draw_internal.hpp"
#include "ui/controllers/figure.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/controllers/wizard.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint.hpp"

namespace bigpicture::draw {

namespace {


// Draw order matters: the shadow goes down first, then the fill over it, then a faint outline on
// top. The outline is inset by half a pixel and its radius cut from 22 to 21.5, so the 1 pixel
// stroke lies wholly inside the fill's edge.
void panel_style(ImDrawList* list, Rect panel)
{
    toolkit::Shadow shadow;
    shadow.offset = ImVec2(0, 20);
    shadow.blur = 60;
    shadow.color = style::scrim(180);
    toolkit::paint_shadow(list, panel.min, panel.max, 22, shadow);
    list->AddRectFilled(panel.min, panel.max, style::bigpicture_menu_panel, 22);
    list->AddRect(ImVec2(panel.min.x + 0.5f, panel.min.y + 0.5f), ImVec2(panel.max.x - 0.5f, panel.max.y - 0.5f),
                  style::with_alpha(style::white, 16), 21.5f, 0, 1);
}

// The track is 150 wide and ends 100 short of the row's right edge, which leaves room for the
// value text that paint_overlay puts there. The fraction is clamped here, so callers may pass
// values outside 0 to 1; 0.5 puts the knob 75 along the track.
void slider(ImDrawList* list, float right, float cy, float fraction)
{
    const Rect track{ImVec2(right - 250, cy - 3), ImVec2(right - 100, cy + 3)};
    list->AddRectFilled(track.min, track.max, style::with_alpha(style::white, 30), 3);
    const float end = track.min.x + 150 * std::clamp(fraction, 0.0f, 1.0f);
    // At fraction 0 the filled part has no width, so it is skipped and only the knob is drawn.
    if (end > track.min.x) list->AddRectFilled(track.min, ImVec2(end, track.max.y), style::accent, 3);
    list->AddCircleFilled(ImVec2(end, cy), 8, style::white, 24);
}

std::string_view family_name(pad::PadFamily family)
{
    switch (family) {
    case pad::PadFamily::Xbox: return "Xbox";
    case pad::PadFamily::PlayStation: return "PlayStation";
    case pad::PadFamily::Nintendo: return "Nintendo";
    }
    return "Xbox";
}

// Translates the menu's own setting into the row type that controllers::option_value_label takes,
// so row_value can reuse those labels. A new Setting needs a case here, or it reads as Fullscreen.
controllers::OptionRow option_row(Setting setting)
{
    using R = controllers::OptionRow;
    switch (setting) {
    case Setting::Fullscreen: return R::Fullscreen;
    case Setting::ControllerMode: return R::ControllerMode;
    case Setting::Deadzone: return R::Deadzone;
    case Setting::Rumble: return R::Rumble;
    case Setting::SwapConfirm: return R::SwapConfirm;
    case Setting::InvertY: return R::InvertY;
    case Setting::Glyphs: return R::Glyphs;
    }
    return R::Fullscreen;
}

// Fills the right side of the wide panel. The rows end at 16 + 608 = 624 from the panel's left, so
// starting at 648 leaves a gap of 24, and with a panel of 1180 the column is 500 wide. y is a
// running cursor: each block adds its height before the next is placed.
void controller_column(Frame& f, const QuickMenu& menu, Rect panel)
{
    ImDrawList* list = f.list;
    const float x = panel.min.x + 648;
    const float cw = panel.max.x - 32 - x;
    float y = panel.min.y + 90;
    const controllers::EffectiveInput in = f.view.core.state.input.effective_for(menu.scope.app_or_global());
    // The figure below is live: the reader polls fast while this column shows.
    f.record.pad_view_drawn = true;
    // A missing pad source becomes an empty list, so it shows the same message as having no pad
    // connected.
    const std::vector<pad::ConnectedPad> pads = f.view.pads ? f.view.pads->connected_pads() : std::vector<pad::ConnectedPad>{};
    text(f.ctx, list, "CONNECTED", semibold(14), ImVec2(x, y), H::Left, V::Top, style::text_dim);
    y += 28;
    if (pads.empty()) {
        text(f.ctx, list, "No controller connected", regular(19), ImVec2(x, y), H::Left, V::Top, style::text_secondary);
        return;
    }
    // At most three pads are listed, to leave height for the figure. A pad takes 30, or 54 with
    // the layout warning, so three known pads move y from 118 to 208 below the panel's top.
    for (std::size_t i = 0; i < pads.size() && i < 3; ++i) {
        const pad::ConnectedPad& p = pads[i];
        text(f.ctx, list, fmt::format("{}  ·  {}", family_name(p.family), p.name), semibold(18), ImVec2(x, y), H::Left,
             V::Top, style::text, cw - 150);
        text(f.ctx, list, controllers::power_label(p.power), regular(15), ImVec2(panel.max.x - 32, y + 2), H::Right,
             V::Top, style::text_dim);
        y += 30;
        if (!p.layout_known) {
            text(f.ctx, list, "Unknown layout: some buttons may be wrong in games", regular(15), ImVec2(x, y), H::Left,
                 V::Top, style::danger);
            y += 24;
        }
    }
    // front() needs a non-empty list, which the early return above ensures.
    const pad::ConnectedPad& first = pads.front();
    // The height follows from the column's width, so the figure keeps its proportions whatever cw
    // is.
    const Rect figure{ImVec2(x, y + 14), ImVec2(x + cw, y + 14 + cw * controllers::kFigureHeight / controllers::kFigureWidth)};
    controllers::draw_pad_figure(f.ctx, list, figure, first, controllers::glyph_family(in.glyphs, first.family),
                                 in.deadzone);
    text(f.ctx, list,
         first.can_rumble ? "Move the sticks: inside the ring is ignored."
                          : "Move the sticks: inside the ring is ignored. This controller can't rumble here.",
         regular(15), ImVec2(x, figure.max.y + 18), H::Left, V::Top, style::text_dim);
}

// The negative growth insets the wizard's content by 36 on each side of the panel.
void wizard_panel(Frame& f, const controllers::SetupWizard& wizard)
{
    const Rect panel = wizard_panel_rect(f.R, wizard);
    panel_style(f.list, panel);
    controllers::controller_setup_wizard(f.ctx, f.list, grown(panel, -36), wizard, f.ctx.now(), true);
}

} // namespace

// The panel has a fixed size and only its position follows the screen: 1000 wide, and 608.5 high
// at the review step or about 543.8 at the others. The constants are half heights, hence the
// doubling.
Rect wizard_panel_rect(Rect screen, const controllers::SetupWizard& wizard)
{
    const float h = 2 * (controllers::at_review(wizard) ? 304.25f : 271.90179f);
    const ImVec2 c = screen.center();
    return {ImVec2(c.x - 500, c.y - h / 2), ImVec2(c.x + 500, c.y + h / 2)};
}

// The height is 86 above the rows, 60 for each row and 24 below: five rows give 410. A menu with a
// settings scope is wider and at least 560 high to hold the controller column, so seven rows (530)
// are raised to 560 while eight give 590.
Rect menu_panel_rect(Rect screen, const QuickMenu& menu)
{
    const bool scoped = menu.scope.kind != SettingsScope::Kind::None;
    const float w = scoped ? 1180 : 480;
    float h = 86 + 60 * static_cast<float>(menu.rows.size()) + 24;
    if (scoped) h = std::max(h, 560.0f);
    const ImVec2 c = screen.center();
    return {ImVec2(c.x - w / 2, c.y - h / 2), ImVec2(c.x + w / 2, c.y + h / 2)};
}

// Must agree with menu_panel_rect on the 86 offset and the step of 60. Each row is 54 high, which
// leaves a gap of 6; row 2 starts at 86 + 120 = 206. The width 448 is the narrow panel's 480 less
// 16 on both sides. The index is not checked against the row count.
Rect menu_row_rect(Rect panel, const QuickMenu& menu, std::size_t i)
{
    const bool scoped = menu.scope.kind != SettingsScope::Kind::None;
    const float x0 = panel.min.x + 16;
    const float top = panel.min.y + 86 + 60 * static_cast<float>(i);
    return {ImVec2(x0, top), ImVec2(x0 + (scoped ? 608 : 448), top + 54)};
}

// Meant for the rows that paint_overlay treats as sliding: any setting other than the dead zone
// gets the rumble value.
float slider_fraction(const View& view, const QuickMenu& menu, const MenuRow& row)
{
    if (row.kind == RowKind::Volume) {
        // Muting shows as 0 without touching the stored volume, and an unset volume counts as 60.
        // row_value applies the same two rules, so number and knob agree.
        const int v = view.core.state.ui_muted ? 0 : view.core.state.ui_volume.value_or(60);
        return std::min(static_cast<float>(v) / 100.0f, 1.0f);
    }
    const controllers::EffectiveInput in = view.core.state.input.effective_for(menu.scope.app_or_global());
    // Maps the range 0.05 to 0.40 onto the whole track: 0.05 gives 0, 0.225 gives 0.5 and 0.40
    // gives 1.
    if (row.setting == Setting::Deadzone) return (in.deadzone - 0.05f) / 0.35f;
    return in.rumble;
}

std::string row_value(const View& view, const QuickMenu& menu, const MenuRow& row)
{
    if (row.kind == RowKind::Volume)
        return fmt::format("{}%", view.core.state.ui_muted ? 0 : static_cast<int>(view.core.state.ui_volume.value_or(60)));
    // Without pads a swap that follows the pad reads as for any pad that is not Nintendo.
    pad::PadFamily family = pad::PadFamily::Xbox;
    // The first connected pad decides the family, the same pad that controller_column draws.
    if (view.pads)
        if (const auto pads = view.pads->connected_pads(); !pads.empty()) family = pads.front().family;
    std::string value = controllers::option_value_label(
        option_row(row.setting), view.core.state.input.effective_for(menu.scope.app_or_global()), family);
    // Drops everything from the first opening bracket that follows a space, so a label of the form
    // "A (b)" becomes "A" and fits beside the row's name.
    if (const auto cut = value.find(" ("); cut != std::string::npos) value.erase(cut);
    return value;
}

void paint_overlay(Frame& f)
{
    ImDrawList* list = f.list;
    list->AddRectFilled(f.R.min, f.R.max, style::scrim(170));
    // A running wizard takes precedence: a menu that is also open is neither painted nor clickable
    // meanwhile.
    if (f.view.running_wizard()) {
        wizard_panel(f, *f.view.running_wizard());
        return;
    }
    if (!f.record.menu) return;
    const QuickMenu& menu = *f.record.menu;
    const Rect panel = menu_panel_rect(f.R, menu);
    panel_style(list, panel);
    text(f.ctx, list, menu.title, bold(26), ImVec2(panel.min.x + 32, panel.min.y + 30), H::Left, V::Top, style::text,
         panel.width() - 64);
    if (menu.scope.kind != SettingsScope::Kind::None) controller_column(f, menu, panel);

    // The stored selection may lie past the end, so it is clamped for painting only: 9 in a menu
    // of five rows highlights row 4. The empty case comes first because size() - 1 would wrap
    // around.
    const std::size_t selected = menu.rows.empty() ? 0 : std::min(menu.selected, menu.rows.size() - 1);
    const toolkit::Id menu_id = toolkit::make_id("bp-menu");
    for (std::size_t i = 0; i < menu.rows.size(); ++i) {
        const MenuRow& row = menu.rows[i];
        const Rect r = menu_row_rect(panel, menu, i);
        const float cy = r.center().y;
        const bool is_selected = i == selected;
        if (is_selected) {
            list->AddRectFilled(r.min, r.max, style::with_alpha(style::white, 30), 12);
            // Growing the row by half the 2.5 stroke puts the ring's inner edge exactly on the
            // row's edge; the radius grows by the same 1.25 to stay concentric.
            const Rect s = grown(r, 1.25f);
            list->AddRect(s.min, s.max, style::white, 13.25f, 0, 2.5f);
        }
        text(f.ctx, list, menu_rows(f.view, row), semibold(20), ImVec2(r.min.x + 18, cy), H::Left, V::Centre,
             is_selected ? style::white : style::from_premultiplied(208, 208, 210, 217));
        const bool sliding = row.kind == RowKind::Volume ||
                             (row.kind == RowKind::Setting &&
                              (row.setting == Setting::Deadzone || row.setting == Setting::Rumble));
        if (sliding) slider(list, r.max.x, cy, slider_fraction(f.view, menu, row));
        if (row.kind == RowKind::Volume || row.kind == RowKind::Setting)
            text(f.ctx, list, row_value(f.view, menu, row), semibold(18), ImVec2(r.max.x - 18, cy), H::Right, V::Centre,
                 style::text_secondary);

        const ImGuiID id = toolkit::make_id(menu_id, i);
        const ImRect bb(r.min, r.max);
        // The row becomes an ImGui item only after it is painted. A click is recorded by index in
        // f.click and changes neither the selection nor the setting here.
        if (ImGui::ItemAdd(bb, id)) {
            bool hovered = false, held = false;
            if (ImGui::ButtonBehavior(bb, id, &hovered, &held)) f.click = click::MenuRowClicked{i};
        }
    }
}

} // namespace bigpicture::draw
