/*
 * Draws the options column with immediate-mode widgets and turns what the user changes into queued
 * actions, without writing any setting itself. The panel reads the settings in effect for the
 * chosen game, or the global ones when no game is given, and hands them to small row helpers.
 * Check rows return a new value on a toggle, while slider rows push their own actions because a
 * drag yields many values and one save. Whatever was pushed shows up here once the settings read
 * from the core have changed.
 */
#include "ui/controllers/options.hpp"

#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "controllers/labels.hpp"
#include "main/core_view.hpp"
#include "records/state.hpp"
#include "ui/controllers/look.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace controllers {

namespace {

using namespace look;


// An `app` of none addresses the global settings, otherwise that game's overrides. `save` false
// applies the change without storing it, which the sliders use in mid-drag.
void push_set(ui::Actions& actions, const std::optional<std::string>& app, InputChange change, bool save)
{
    actions.push_back(ui::UiAction::Controllers{ControllerAction{ControllerAction::Set{app, change, save}}});
}

// A check box with its label at 14; the new value when the user toggled it.
std::optional<bool> check_row(const toolkit::Context& ctx, const char* text, bool on, const char* hover)
{
    // The checkbox edits a local copy, so the settings stay as they are until the caller pushes
    // the returned value. The result is empty on frames without a toggle, so callers must test the
    // optional and not the bool inside: unticking returns a present `false`.
    toolkit::FontScope scope(ctx, toolkit::FontId{toolkit::proportional, 14});
    ImGui::PushStyleColor(ImGuiCol_Text, ui::style::text);
    bool value = on;
    const bool changed = ImGui::Checkbox(text, &value);
    ImGui::PopStyleColor();
    // The text colour is popped before this, so the tooltip keeps its usual colour. The "%s" keeps
    // a percent sign in the hover text from being read as a format.
    if (hover && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", hover);
    if (!changed) return std::nullopt;
    return value;
}

// A labelled slider whose value applies while dragged and is saved once, when the drag ends.
void slider_row(const toolkit::Context& ctx, const char* text, const char* id, float value, float lo, float hi,
                const std::optional<std::string>& app, InputChange (*make)(float), ui::Actions& actions)
{
    {
        // The label is painted into a reserved 130 by 24 cell rather than laid out as text, so the
        // sliders of successive rows start at the same x. The scope ends with the block, before
        // the slider is drawn.
        toolkit::FontScope scope(ctx, toolkit::FontId{toolkit::proportional, 14});
        const ImVec2 cell = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(130, 24));
        ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(cell.x, cell.y + (24 - ImGui::GetFontSize()) / 2), text,
                       toolkit::FontId{toolkit::proportional, 14}, ui::style::text);
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(180);
    float v = value;
    // The empty format hides the number inside the track, since the percentage is drawn to the
    // right. AlwaysClamp also holds values typed with Ctrl+click within lo and hi.
    const bool changed = ImGui::SliderFloat(id, &v, lo, hi, "", ImGuiSliderFlags_AlwaysClamp);
    // Both queries refer to the last submitted item, so they must stay directly after the slider
    // and before the percentage label.
    const bool dragging = ImGui::IsItemActive();
    const bool ended = ImGui::IsItemDeactivated();
    // Snaps to whole percents: 0.1234 becomes 12.34, rounds to 12 and gives 0.12, shown as "12%".
    // Moves smaller than a step therefore round back to the same value and push nothing below.
    v = std::round(v * 100) / 100;
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui::label(ctx, ui::styled_text_owned(fmt::format("{:.0f}%", static_cast<double>(v) * 100), ui::semibold_font(13.5f),
                                         ui::style::text_secondary));
    // While the slider is held, a new value is pushed with save off. On release the value usually
    // no longer changes, so the second branch pushes it once more with save on; without it the
    // drag would apply but not be stored.
    if (changed && v != value) push_set(actions, app, make(v), !dragging);
    else if (ended) push_set(actions, app, make(v), true);
}

void rule_line()
{
    // The draw list doesn't move the layout cursor, so the Dummy claims the pixel row the line
    // occupies.
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + w, p.y + 1), ui::style::outline);
    ImGui::Dummy(ImVec2(w, 1));
}

} // namespace

void section_heading(const toolkit::Context& ctx, std::string_view text)
{
    ImGui::Dummy(ImVec2(0, 14));
    ui::label(ctx, ui::styled_text(text, ui::semibold_font(11), ui::style::text_dim));
    ImGui::Dummy(ImVec2(0, 4));
}

// Runs once a frame inside whatever window or child the caller has open. The pushed ID keeps its
// widgets apart from those of the page, which may share the same window.
void controller_options_panel(const launcher::CoreView& core, std::size_t selected_pad,
                              const std::optional<std::string>& app_id, const toolkit::Context& ctx,
                              ui::Actions& actions)
{
    ImGui::PushID("controller-options");
    // Boxes and slider tracks stand out from the window's fill.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ui::style::hover);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ui::style::field_hover);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ui::style::field_hover);
    const EffectiveInput input = core.state.input.effective_for(app_id);
    // Stays empty when there is no pad reader; the family below is then none, and the swap row has
    // to do without a controller to follow.
    std::vector<pad::ConnectedPad> pads;
    if (core.pads) pads = core.pads->connected_pads();
    const pad::ConnectedPad* shown = shown_pad(pads, selected_pad);
    const std::optional<pad::PadFamily> family = shown ? std::optional(shown->family) : std::nullopt;

    section_heading(ctx, "OPTIONS");
    if (auto v = check_row(ctx, "Open games in fullscreen", input.fullscreen,
                           "Big Picture always opens them fullscreen. A window mode you pick in a game still wins."))
        push_set(actions, app_id, change::Fullscreen{*v}, true);
    if (auto v = check_row(ctx, "Start games in controller mode", input.start_in_controller_mode,
                           "Big Picture always starts them in controller mode."))
        push_set(actions, app_id, change::StartInControllerMode{*v}, true);
    if (auto v = check_row(ctx, "Swap confirm and back (Nintendo style)", swap_shown(input, family),
                           "Follows the controller until you set it: on for Nintendo pads."))
        push_set(actions, app_id, change::SwapConfirm{*v}, true);
    if (auto v = check_row(ctx, "Invert Y axis", input.invert_y, nullptr))
        push_set(actions, app_id, change::InvertY{*v}, true);
    ImGui::Dummy(ImVec2(0, 6));

    // The limits read as 5% to 40% on the label. The captureless lambda converts to the plain
    // function pointer slider_row takes, so it can't hold state.
    slider_row(ctx, "Stick deadzone", "##deadzone", input.deadzone, 0.05f, 0.40f, app_id,
               [](float v) -> InputChange { return change::Deadzone{v}; }, actions);
    slider_row(ctx, "Rumble strength", "##rumble", input.rumble, 0.0f, 1.0f, app_id,
               [](float v) -> InputChange { return change::Rumble{v}; }, actions);
    ImGui::Dummy(ImVec2(0, 8));

    ui::label(ctx, ui::styled_text("Button glyphs", toolkit::FontId{toolkit::proportional, 14}, ui::style::text));
    {
        toolkit::FontScope scope(ctx, toolkit::FontId{toolkit::proportional, 13.5f});
        ImGui::PushStyleColor(ImGuiCol_Text, ui::style::text);
        ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
        // The order here is the order on screen. The loop below counts to 4 by hand, so a style
        // added here needs that bound raised too.
        constexpr GlyphStyle styles[] = {GlyphStyle::Auto, GlyphStyle::Xbox, GlyphStyle::PlayStation,
                                         GlyphStyle::Nintendo};
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0) ImGui::SameLine();
            const std::string text(glyph_style_label(styles[i]));
            // A Selectable would otherwise fill the rest of the line. A text 40 px wide gets a 60
            // px cell, and the centred alignment leaves 10 px on either side.
            const ImVec2 size(ImGui::CalcTextSize(text.c_str()).x + 20, ImGui::GetFrameHeight());
            const bool selected = input.glyphs == styles[i];
            // Clicking the style already in effect pushes nothing, so it doesn't write an override
            // equal to the current value.
            if (ImGui::Selectable(fmt::format("{}##glyphs", text).c_str(), selected, 0, size) && !selected)
                push_set(actions, app_id, change::Glyphs{styles[i]}, true);
        }
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
    }

    ImGui::Dummy(ImVec2(0, 14));
    rule_line();
    ImGui::Dummy(ImVec2(0, 10));
    if (app_id) {
        // Reset has something to drop only when this game has overrides; the global view has no
        // such button at all.
        const bool enabled = core.state.input.has_app_override(*app_id);
        if (!enabled) ImGui::BeginDisabled();
        const bool reset = ui::secondary_button(ctx, "Reset to default").clicked;
        if (!enabled) ImGui::EndDisabled();
        if (enabled && reset)
            actions.push_back(ui::UiAction::Controllers{ControllerAction{ControllerAction::ResetGame{*app_id}}});
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
    }
    ui::label(ctx, ui::styled_text("Games get changes the next time they start.", {toolkit::proportional, 12.5f}, ui::style::text_dim));
    // Matches the three frame colours pushed at the top; a fourth push there needs this count
    // changed.
    ImGui::PopStyleColor(3);
    ImGui::PopID();
}

} // namespace controllers
