// [SECTION] index
//  - the popup and its scroll fades
//  - the settings row and the gear button
//  - the entries
//  - switches and the save button
#include "ui/settings_menu.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "disk/sizes.hpp"
#include "main/core_view.hpp"
#include "presence/presence.hpp"
#include "records/state.hpp"
#include "main/check.hpp"
#include "main/safety_actions.hpp"
#include "social/hub/hub.hpp"
#include "ui/account/account_section.hpp"
#include "ui/dnd/menu.hpp"
#include "ui/safety/menus.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/update_controls.hpp"

namespace ui {
namespace {

// ImGui combines this name with the current id stack, so opening, testing and beginning the popup
// must happen at the same stack level.
constexpr const char* popup_id = "settings-popup";
constexpr float menu_width = 290;

// The side of the button on which the popup appears; it decides both the anchor and the room that
// limits its height.
enum class Opens { Below, Above };

// Shares the button's id with the gamepad code, which opens the menu through it.
void note_menu_button(const toolkit::Context& ctx, ImGuiID id)
{
    // Both buttons write to the same slot, so the one drawn last is the one remembered.
    ctx.memory().set_temp<toolkit::Id>(toolkit::make_id("pad-menu-button"), id);
}

// Must run in each frame after the button is drawn, since it draws the popup only while that is
// open; the callers do the opening.
void settings_popup(const SettingsView& view, const toolkit::Context& ctx, Actions& actions, Rect button,
                    Opens opens)
{
    float display_h = ImGui::GetIO().DisplaySize.y;
    // The room in the direction the menu opens: above a bottom button, below the side panel's row.
    float room = opens == Opens::Above ? button.min.y - 28 : display_h - button.max.y - 28;
    // A display 800 high with the row ending at 500 leaves 272 below it. A bottom button starting
    // at 150 leaves 122, which is raised to 160 so that the menu stays usable.
    float max_h = std::max(room, 160.f);
    if (!ImGui::IsPopupOpen(popup_id)) return;
    // The last argument is the pivot: (0, 1) pins the popup's bottom left corner 6 above the
    // button, so it grows upwards with its content, and (0, 0) pins the top left corner 6 below.
    if (opens == Opens::Above)
        ImGui::SetNextWindowPos(ImVec2(button.min.x, button.min.y - 6), ImGuiCond_Always, ImVec2(0, 1));
    else
        ImGui::SetNextWindowPos(ImVec2(button.min.x, button.max.y + 6), ImGuiCond_Always, ImVec2(0, 0));
    if (!ImGui::BeginPopup(popup_id)) return;
    // Applies to the child begun next: the width is fixed, and the height follows the entries up
    // to max_h, after which the child scrolls.
    ImGui::SetNextWindowSizeConstraints(ImVec2(menu_width, 0), ImVec2(menu_width, max_h));
    if (ImGui::BeginChild("settings-menu", ImVec2(menu_width, 0), ImGuiChildFlags_AutoResizeY)) {
        settings_menu(view, ctx, actions);
        // The fades come after the entries so that they lie over them. They use the child's
        // rectangle on the screen, which stays put while the content scrolls.
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        Rect visible{w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)};
        ImDrawList* list = ImGui::GetWindowDrawList();
        // Each fade shows only when content is hidden on its side, with half a pixel of tolerance
        // for rounding. With a scroll range of 120, position 0 shows the bottom fade, 60 shows
        // both and 120 the top one.
        if (ImGui::GetScrollY() > 0.5f)
            vertical_gradient(list, {visible.min, ImVec2(visible.max.x, visible.min.y + 28)}, ui::style::dialog, ui::style::with_alpha(ui::style::dialog, 0));
        if (ImGui::GetScrollMaxY() - ImGui::GetScrollY() > 0.5f)
            vertical_gradient(list, {ImVec2(visible.min.x, visible.max.y - 28), visible.max}, ui::style::with_alpha(ui::style::dialog, 0), ui::style::dialog);
    }
    // The child is ended even when BeginChild returned false, whereas EndPopup is reached only
    // after BeginPopup returned true.
    ImGui::EndChild();
    ImGui::EndPopup();
}

void small_line(const toolkit::Context& ctx, const std::string& text)
{
    label(ctx, styled_text(text, {toolkit::proportional, 12}, style::text_dim));
}

} // namespace

// ---- the settings row and the gear button ----------------------------------------------------

void settings_row(const SettingsView& view, const toolkit::Context& ctx, Actions& actions)
{
    float width = ImGui::GetContentRegionAvail().x;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    bool clicked = ImGui::InvisibleButton("settings-row", ImVec2(std::max(width, 1.f), 42));
    // Must be read straight after the button, before another item replaces it as the last one; the
    // hover animation and the gamepad code both use it.
    ImGuiID id = ImGui::GetItemID();
    bool hovered = ImGui::IsItemHovered();
    Rect row{pos, ImVec2(pos.x + width, pos.y + 42)};
    float t = ctx.animate_bool(id, hovered, 0.1f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (t > 0) {
        // Turns the hover progress into an opacity, rounded to the nearest step: 0.5 gives 128.
        auto a = static_cast<int>(t * 255 + 0.5f);
        list->AddRectFilled(row.min, row.max, ui::style::with_alpha(ui::style::panel, a), 8);
    }
    toolkit::FontId gear_font{toolkit::proportional, 16};
    float cy = row.center().y;
    // The gear and the label are each centred by their own measured height, as their font sizes
    // differ.
    paint_text(ctx, list, ImVec2(row.min.x + 15, cy - text_size(ctx, "⚙", gear_font).y / 2), "⚙", gear_font,
               style::text_secondary);
    toolkit::FontId font = semibold_font(14);
    paint_text(ctx, list, ImVec2(row.min.x + 40, cy - text_size(ctx, "Settings", font).y / 2), "Settings", font,
               style::text);
    // The row's rectangle is added only when the flag exists and is set; a missing flag gives null
    // and counts as off.
    if (bool* on = ctx.memory().temp<bool>(toolkit::make_id("pad-sections-on")); on && *on)
        ctx.memory().temp_or<std::vector<Rect>>(toolkit::make_id("pad-sections")).push_back(row);
    note_menu_button(ctx, id);
    // Opening comes before settings_popup, so the menu can appear in the frame of the click.
    if (clicked) ImGui::OpenPopup(popup_id);
    settings_popup(view, ctx, actions, row, Opens::Below);
    launcher_update_menu(view.launcher_update, ctx, actions);
}

void settings_button(const SettingsView& view, const toolkit::Context& ctx, Actions& actions)
{
    Response r = icon_button(ctx, "⚙", "Settings");
    // Relies on the icon button being the last item submitted, so nothing that adds an item may
    // come between the two calls.
    note_menu_button(ctx, ImGui::GetItemID());
    if (r.clicked) ImGui::OpenPopup(popup_id);
    settings_popup(view, ctx, actions, r.rect, Opens::Above);
}

// ---- the entries -----------------------------------------------------------------------------

std::optional<std::string> installed_line(const launcher::CoreView& core, const disk::SizeCache& sizes)
{
    std::vector<std::string> ids;
    for (const auto& [id, installed] : core.state.installed) ids.push_back(id);
    // With nothing installed there is no line at all, and the menu leaves it out instead of
    // showing a count of zero.
    if (ids.empty()) return std::nullopt;
    // Gives the size cache the ids in one fixed order, whatever order the state yields them in.
    std::sort(ids.begin(), ids.end());
    // Only a count of 1 takes the singular: "1 installed app", "2 installed apps".
    return fmt::format("{} installed {} · {} on disk", ids.size(), ids.size() == 1 ? "app" : "apps",
                       disk::format_size(sizes.total(ids)));
}

// Adds the entries from top to bottom into the current window. A click only appends an action, so
// the state shown here is not changed while the menu is drawn.
void settings_menu(const SettingsView& view, const toolkit::Context& ctx, Actions& actions)
{
    const launcher::CoreView& core = view.core;
    // Holds the content at the menu's width less the padding on both sides; a padding of 8 gives
    // 274.
    ImGui::Dummy(ImVec2(menu_width - ImGui::GetStyle().WindowPadding.x * 2, 0));
    small_line(ctx, fmt::format("Ovra Launcher {}", launcher::LAUNCHER_VERSION));
    if (auto line = installed_line(core, view.sizes)) small_line(ctx, *line);
    ImGui::Separator();
    if (menu_item(ctx, "Storage…")) actions.push_back(UiAction::Storage{storage::StorageAction{storage::StorageAction::ShowStorage{}}});
    if (menu_item(ctx, "What's new")) actions.push_back(UiAction::ShowWhatsNew{});
    if (menu_item(ctx, "Help & support…")) actions.push_back(UiAction::ShowHelp{true});
    if (menu_item(ctx, "Controllers…"))
        actions.push_back(UiAction::Controllers{controllers::ControllerAction{controllers::ControllerAction::Open{}}});
    if (menu_item(ctx, "Big Picture mode")) actions.push_back(UiAction::BigPictureMode{true});
    if (menu_item(ctx, "Edit config")) actions.push_back(UiAction::EditConfig{});
    if (menu_item(ctx, "Reload config")) actions.push_back(UiAction::ReloadConfig{});
    ImGui::Separator();
    // toggle_row yields a value only in the frame of a click, so one action is queued per change,
    // carrying the new setting.
    if (auto fullscreen = toggle_row(ctx, "Open games in fullscreen", core.state.input.fullscreen,
                                     "Each game can differ: its Controller settings. A game's own choice wins."))
        actions.push_back(UiAction::Controllers{controllers::ControllerAction{
            controllers::ControllerAction::Set{std::nullopt, controllers::change::Fullscreen{*fullscreen}, true}}});
    if (auto share = toggle_row(ctx, "Share what I'm playing on the network", core.presence.is_sharing()))
        actions.push_back(UiAction::SetSharePlaying{*share});
    // The social entries only while a social server is in play: not while it is stopped or was
    // never contacted.
    if (core.hub && core.hub->is_active()) {
        // The state stores the opposite, whether pop-ups are hidden, so it is negated for the
        // switch. The action carries the switch's own sense: true means show them.
        if (auto popups = toggle_row(ctx, "Pop up when friends come online or play", !core.state.hide_friend_popups))
            actions.push_back(UiAction::SetFriendPopups{*popups});
        ImGui::Separator();
        dnd::settings_section(view.dnd, ctx, actions);
        ImGui::Separator();
        label(ctx, styled_text("PRIVACY", semibold_font(11), style::text_dim));
        // Only asks for the list to be opened; it is drawn as one of the safety dialogs, not
        // inside this popup.
        if (menu_item(ctx, "Blocked users…"))
            safety::push_action(actions, safety::SafetyAction{safety::SafetyAction::ShowBlockedList{true}});
    }
    // Stands outside the hub check, so the account section is drawn without a social server too.
    account::draw_account_section(core, ctx, actions);
}

// ---- switches and the save button ------------------------------------------------------------

std::optional<bool> toggle_row(const toolkit::Context& ctx, std::string_view text, bool on, std::string_view tooltip)
{
    constexpr float track_w = 36, track_h = 20;
    float width = ImGui::GetContentRegionAvail().x;
    toolkit::FontId font{toolkit::proportional, 14};
    float row_h = 32;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // The id comes from the label, so two switches in one window need different texts.
    std::string id = fmt::format("##toggle-{}", text);
    bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(width, 1.f), row_h));
    bool hovered = ImGui::IsItemHovered();
    // A click aims the knob at the new value at once, because `on` is the caller's and still holds
    // the old one in this frame.
    float knob = ctx.animate_bool(ImGui::GetItemID(), clicked ? !on : on, 0.1f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    float cy = pos.y + row_h / 2;
    // The label keeps to the room left of the switch and wraps no further: a long one is cut.
    std::string shown = fit_text(ctx, text, font, width - track_w - 18);
    paint_text(ctx, list, ImVec2(pos.x + 6, cy - text_size(ctx, shown, font).y / 2), shown, font, style::text);
    ImVec2 t0(pos.x + width - track_w - 4, cy - track_h / 2);
    // The colour doesn't blend: it changes to the accent when the knob is halfway across.
    ImU32 track = knob >= 0.5f ? style::accent : (hovered ? ui::style::toggle_track_hover : style::hover);
    list->AddRectFilled(t0, ImVec2(t0.x + track_w, t0.y + track_h), track, track_h / 2);
    // The knob's centre runs from 10 to 26 within the 36 wide track, so halfway is 18. Its radius
    // of 7 leaves a rim of 3 in the 20 high track.
    float kx = t0.x + track_h / 2 + knob * (track_w - track_h);
    list->AddCircleFilled(ImVec2(kx, cy), track_h / 2 - 3, style::text);
    if (hovered && !tooltip.empty()) {
        // A string_view need not be terminated, so the text is copied first; "%s" keeps percent
        // signs in it from being read as formats.
        std::string tip(tooltip);
        ImGui::SetTooltip("%s", tip.c_str());
    }
    if (!clicked) return std::nullopt;
    // Returns the wanted value without storing it; the switch shows it lastingly only once the
    // caller passes it back as `on`.
    return !on;
}

Response save_button(const toolkit::Context& ctx, bool enabled, bool saving)
{
    // Every BeginDisabled needs its EndDisabled, so both depend on the same unchanged parameter.
    if (!enabled) ImGui::BeginDisabled();
    // Explicit fills ignore the disabled alpha, so the inactive look is its own fill.
    ImU32 fill = enabled ? style::accent : ui::style::with_alpha(ui::style::accent, 100);
    // `saving` changes only the label. A caller that wants no clicks during a save must also pass
    // `enabled` as false. The fixed size keeps the layout still when the label changes.
    Response r = colored_button(ctx, saving ? "Saving…" : "Save", fill, 110, 36, 14);
    if (!enabled) {
        ImGui::EndDisabled();
        // Lets callers test `clicked` alone, without checking `enabled` again.
        r.clicked = false;
    }
    return r;
}

} // namespace ui
