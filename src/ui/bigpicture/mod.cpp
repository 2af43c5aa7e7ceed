/*
 * Runs the launcher's controller mode: switches it on and off, turns keys, pad events and clicks
 * into changes, and builds and answers its menu overlay. enter creates the record whose presence
 * means the mode is on; exit drops it and puts back what entering changed. In between, frame feeds
 * the events one by one to handle_frame, draws the page and any menu, and acts on the click last,
 * so the picture shows the effect of this frame's keys but not yet of its click. Menus are plain
 * rows of data: the builders fill them, menu_rows labels them, handle_menu_event moves through
 * them and activate_row carries one out. The mode's own record changes at once, while changes to
 * games, settings and sounds are queued as actions for the caller.
 */
#include "ui/bigpicture/mod.hpp"

// Sections: labels; entering and leaving; the frame; the cue; the menus; menu events.

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "controllers/labels.hpp"
#include "controllers/mapping.hpp"
#include "controllers/pad_reader.hpp"
#include "main/core_view.hpp"
#include "main/library_state.hpp"
#include "records/state.hpp"
#include "social/hub/hub.hpp"
#include "toasts/stack.hpp"
#include "main/busy.hpp"
#include "main/controller_action.hpp"
#include "playtime/playtime.hpp"
#include "sound/player.hpp"
#include "ui/bigpicture/draw.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/controllers/wizard.hpp"
#include "ui/friends/dock.hpp"
#include "ui/style/style.hpp"
#include "ui/toasts/draw.hpp"
#include "ui/toolkit/context.hpp"

namespace bigpicture {

namespace {

using Code = pad::NavCode;
using sound::SoundId;

// The index is not checked here. Callers test it with in_list first or take it from index_of. The
// result refers into the core's app list, so it must not be kept across a change of that list.
const std::string& name_of(const View& view, std::size_t index) { return view.core.apps[index].app.name; }

// The first pad of the reader's list.
std::optional<pad::ConnectedPad> first_pad(const View& view)
{
    if (!view.pads) return std::nullopt;
    auto pads = view.pads->connected_pads();
    if (pads.empty()) return std::nullopt;
    return pads.front();
}

// Gives the guid of the first pad when a layout is saved for it, and nothing without a pad or a
// saved layout. controller_menu uses it to decide whether to show the removal row, and
// activate_row asks again because the pad can change while the menu is open.
std::optional<std::string> saved_layout_guid(const View& view)
{
    const auto pad = first_pad(view);
    if (!pad || !controllers::saved_mapping_for(view.core.state.input, *pad)) return std::nullopt;
    return controller::guid_hex(pad->guid);
}

MenuRow row_of(RowKind kind, std::size_t app = 0)
{
    MenuRow row;
    row.kind = kind;
    row.app = app;
    return row;
}

} // namespace

// ---- Labels -----------------------------------------------------------------------------------

const char* tab_label(Tab tab)
{
    static constexpr const char* labels[] = {"Home", "Library", "Store", "Friends"};
    // The remainder keeps the index inside the table for a value outside the enum: 5 % 4 gives 1,
    // "Library".
    return labels[static_cast<std::size_t>(tab) % tab_count];
}

const char* setting_label(Setting setting)
{
    static constexpr const char* labels[] = {"Open games in fullscreen", "Start games in controller mode",
                                             "Stick deadzone",           "Rumble strength",
                                             "Swap confirm and back",    "Invert Y axis",
                                             "Button glyphs"};
    return labels[static_cast<std::size_t>(setting) % setting_count];
}

// There are two levels to test, the pointer to the holder and the holder itself; either one being
// empty means that no wizard is running.
const controllers::SetupWizard* View::running_wizard() const { return wizard && *wizard ? &**wizard : nullptr; }

const MenuRow* QuickMenu::selected_row() const
{
    // Empty rows must be ruled out first, because size() - 1 on an unsigned zero wraps to a huge
    // number. After that a stale selection falls back to the last row: selected 5 in a menu of 3
    // rows gives row 2.
    if (rows.empty()) return nullptr;
    return &rows[std::min(selected, rows.size() - 1)];
}

// ---- Entering and leaving ---------------------------------------------------------------------

void enter(Record& record, const toolkit::Context& ctx, bool fullscreen)
{
    // A second call must not build a new record: it would store the zoom that the mode itself has
    // set as zoom_before, and exit would then restore the wrong one.
    if (record) return;
    auto made = std::make_shared<BigPicture>();
    if (fullscreen) {
        const bool before = ctx.fullscreen();
        if (!before) ctx.set_fullscreen(true);
        // Stays false when the window was full screen already, so exit leaves such a window full
        // screen.
        made->switched_fullscreen = !before;
    }
    made->zoom_before = ctx.zoom();
    made->entered_at = ctx.now();
    record = std::move(made);
}

void exit(Record& record, const toolkit::Context& ctx)
{
    if (!record) return;
    // The caller's record is emptied before the restoring calls, while this local hold keeps the
    // saved values alive until they have been read.
    const Record left = std::exchange(record, nullptr);
    ctx.set_zoom(left->zoom_before);
    if (left->switched_fullscreen) ctx.set_fullscreen(false);
}

void open_app_page(const View& view, Record& record, const toolkit::Context& ctx, const std::string& app_id)
{
    const bool was_off = !record;
    if (was_off) enter(record, ctx, false);
    QuickMenu menu = app_menu_entries(view, app_id);
    cue(view, SoundId::Confirm);
    record->menu = std::move(menu);
    // The flag is carried over when a second game page replaces the first. With the mode off,
    // opening page A sets it through was_off; opening page B then finds the mode on but takes the
    // flag from A's page, so closing B still leaves the mode.
    const bool entered_for_it = was_off || (record->outside && record->outside->entered_for_it);
    record->outside = OutsidePage{app_id, entered_for_it};
}

void close_app_page(Record& record, const toolkit::Context& ctx)
{
    if (!record) return;
    // Without an outside page the function stops here and leaves the menu alone, since that menu
    // was opened inside the mode and does not belong to a game page.
    const std::optional<OutsidePage> outside = std::exchange(record->outside, std::nullopt);
    if (!outside) return;
    record->menu.reset();
    if (outside->entered_for_it) exit(record, ctx);
}

void open_app_details(BigPicture& record, const View& view, std::size_t index)
{
    // An index outside the list changes nothing. A valid one starts the page with a fresh focus
    // grid and stores the app's id rather than its index.
    if (!in_list(view, index)) return;
    record.details = AppDetails{view.core.apps[index].app.id, {}};
    record.focus_in_page = true;
}

void push_action(ui::Actions& actions, launcher::UiAction action) { actions.push_back(std::move(action)); }

// ---- The frame --------------------------------------------------------------------------------

std::optional<float> fitting_zoom(float height, float zoom)
{
    // Multiplying by the current zoom gives a height that does not depend on it, so the result
    // settles. A height of 1080 at zoom 1 gives 1080 / 720 = 1.5; the same screen then measures
    // 720 at zoom 1.5, which gives 1.5 again and no further change.
    const float h = height * zoom;
    // Written as a negation so that NaN is turned away together with zero and negative heights.
    if (!(h > 0)) return std::nullopt;
    const float z = std::clamp(h / 720.0f, 0.75f, 4.0f);
    if (std::abs(z - zoom) > 0.01f) return z;
    return std::nullopt;
}

bool apply_click(const View& view, BigPicture& record, const PageLayout& layout,
                 const BigPictureClick& click, ui::Actions& actions)
{
    // A click on an item first moves the focus there and then runs the same Activate event as the
    // confirm button, so pointer and pad share one path. The row, column and last column are all
    // set, so that later moves start from the clicked item.
    if (const auto* item = std::get_if<click::ItemClicked>(&click)) {
        FocusGrid& grid = current_grid(record);
        grid.remembered.clear();
        grid.row = item->row;
        grid.col = item->col;
        grid.last_col = item->col;
        record.focus_in_page = true;
        return handle_frame(view, record, layout, {Code::Activate, 0, 0}, actions);
    }
    if (const auto* tab = std::get_if<click::TabClicked>(&click)) {
        // A tab number past the end becomes the last tab: 9 is cut to 3, Friends.
        const auto t = static_cast<Tab>(std::min<std::size_t>(tab->tab, tab_count - 1));
        // Clicking the current tab still counts while a details page covers it, because that
        // closes the page. Without a details page such a click is silent and changes nothing.
        if (t != record.tab || record.details) {
            cue(view, SoundId::Tab);
            record.tab = t;
            record.details.reset();
            record.focus_in_page = false;
        }
        return false;
    }
    if (const auto* row = std::get_if<click::MenuRowClicked>(&click)) {
        // The row number is stored unchecked, since selected_row limits it when the Activate event
        // reads it.
        if (record.menu) record.menu->selected = row->row;
        return handle_frame(view, record, layout, {Code::Activate, 0, 0}, actions);
    }
    return false;
}

namespace {

// Rings once for each new notice card, unless the user is busy under do-not-disturb.
void notify_cue(const View& view, BigPicture& record)
{
    // Without a hub the mark is set to 0, so the first card that appears once a hub exists rings.
    // With a hub present from the start, the cards already showing become the mark instead and
    // stay silent.
    if (!view.core.hub) {
        if (!record.last_notice) record.last_notice = 0;
        return;
    }
    std::uint64_t highest = 0;
    bool shown = false;
    if (view.notices)
        for (const toasts::NoticeCard& card : view.notices->cards) {
            // Cards on their way out count neither as shown nor towards the highest number.
            if (card.leaving()) continue;
            shown = true;
            highest = std::max(highest, card.seq);
        }
    if (!record.last_notice) {
        record.last_notice = highest;
        return;
    }
    // The comparison is with the highest number seen so far, so cards that arrive in the same
    // frame share one cue: with the mark at 7, cards 8 and 9 ring once and move it to 9.
    if (shown && highest > *record.last_notice) {
        if (!notices::is_busy(view.core, playtime::now_secs())) cue(view, SoundId::Notify);
        // The mark moves on even when the user is busy and no sound was played; otherwise the
        // held-back cue would ring as soon as the busy state ended.
        record.last_notice = highest;
    }
}

} // namespace

ui::Actions frame(const View& view, Record& held, const toolkit::Context& ctx,
                  std::vector<pad::NavEvent>& pad_events, FrameIo& io, const FrameParts& parts)
{
    ui::Actions actions;
    const Record record = held; // leaving the mode below drops the window's hold, not this one
    if (!record) {
        // Events queued while the mode is off are dropped, so that they do not act on the page
        // when the mode is next entered.
        pad_events.clear();
        return actions;
    }

    const ImVec2 screen = ImGui::GetIO().DisplaySize;
    if (auto z = fitting_zoom(screen.y, ctx.zoom())) ctx.set_zoom(*z);

    // An app page opened for the main window shows here as the details page.
    if (io.selected) {
        if (in_list(view, *io.selected)) {
            record->details = AppDetails{view.core.apps[*io.selected].app.id, {}};
            record->focus_in_page = true;
        }
        // Pushed even when the index was not in the list, so the main window's page is asked to
        // close either way and the request does not come back in every frame.
        push_action(actions, launcher::UiAction::OpenApp{std::nullopt});
    }

    // The setup wizard reads its own keys; while it runs (or the key that ended it was pressed in
    // this frame) nothing else moves.
    const bool wizard_was_open = (view.running_wizard() != nullptr);
    if (parts.wizard_input) parts.wizard_input(actions);
    // Keyboard presses are turned into the same events as pad input and come before the pad's. The
    // pad queue is emptied here even while the wizard runs, so those presses are not replayed
    // after it ends.
    std::vector<pad::NavEvent> events = key_nav_events(frame_key_presses());
    events.insert(events.end(), pad_events.begin(), pad_events.end());
    pad_events.clear();
    if (wizard_was_open || view.running_wizard()) events.clear();

    bool leave = false;
    for (const pad::NavEvent& event : events) {
        // The layout is fetched again for each event because the previous one may have changed the
        // tab, the details page or the focus, and the next move has to work on the page as it now
        // is.
        const PageLayout& layout = cached_pages(view, *record, record->pages, screen.x, screen.y);
        // handle_frame stands to the left of the || so that it runs for each event, even after an
        // earlier one has asked to leave. The other way round, the short circuit would skip the
        // rest.
        leave = handle_frame(view, *record, layout, event, actions) || leave;
    }

    const PageLayout& layout = cached_pages(view, *record, record->pages, screen.x, screen.y);
    // The page may have fewer rows or items than when the focus was set, so the focus is brought
    // back inside the final layout before anything is drawn from it.
    focus::clamp(current_grid(*record), focus::row_counts(layout));

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::style::background);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    // The mode moves its own focus and acts on its own keys (above): the toolkit's keyboard
    // navigation must not also move over the page and press the item it holds, which would be
    // whatever lies where its cursor was, on the page this frame's key has just opened too.
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                       ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav;
    BigPictureClick click = click::Nothing{};
    // An open menu (or the setup wizard) lies above the notice cards: its overlay gets a window of
    // its own, begun after theirs.
    const bool menu_open = record->menu.has_value() || (view.running_wizard() != nullptr);
    const bool shown = ImGui::Begin("big-picture", nullptr, flags);
    // Begin has already taken these styles for the window, so they are popped before the contents
    // are drawn and do not reach anything nested inside. The counts must match the three variables
    // and one colour pushed above.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    if (shown)
        click = draw_big_picture(view, ctx, *record, layout, menu_open ? OverlayPlace::Later : OverlayPlace::InPanel,
                                 &actions);
    // ImGui wants End after every Begin, including one that returned false, which is why this
    // stands outside the test.
    ImGui::End();

    // No dock over big picture; the notice cards stack above its place in the corner.
    friends::pin_dock_point(ctx, viewport->Pos.x + viewport->Size.x - 64, viewport->Pos.y + viewport->Size.y - 56);
    notify_cue(view, *record);
    if (parts.notice_stack) parts.notice_stack(actions);

    if (menu_open) {
        ImGui::SetNextWindowPos(viewport->Pos);
        ImGui::SetNextWindowSize(viewport->Size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        constexpr ImGuiWindowFlags overlay_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav |
                                                   ImGuiWindowFlags_NoFocusOnAppearing;
        if (ImGui::Begin("big-picture-menu", nullptr, overlay_flags)) {
            // The cards come to the front every frame; the menu goes in front of them, but stays
            // under a dialog that opens over big picture.
            if (!ImGui::GetTopMostPopupModal()) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
            // The overlay's click replaces the page's click only if something in the overlay was
            // hit, so one click at most is acted on in a frame.
            if (const BigPictureClick menu = draw_big_picture_overlay(view, ctx, *record, layout);
                !std::holds_alternative<click::Nothing>(menu))
                click = menu;
        }
        ImGui::End();
        ImGui::PopStyleVar(2);
    }
    // The click is applied after both windows are finished, because it may close or replace the
    // menu or the details page that the drawing above was still reading. As in the event loop, the
    // call comes first so that an earlier leave does not skip it.
    leave = apply_click(view, *record, layout, click, actions) || leave;

    // Reading the flag also resets it, so each frame reports just what its own drawing showed.
    io.pad_view_drawn = std::exchange(record->pad_view_drawn, false);
    if (leave) {
        exit(held, ctx);
        cue(view, SoundId::Back);
    }
    return actions;
}

// ---- The cue ----------------------------------------------------------------------------------

void cue(const View& view, sound::SoundId sound)
{
    sound::send_ui_sound(view.sounds, view.core.state.ui_muted, view.core.state.ui_volume, sound);
}

// ---- The menus --------------------------------------------------------------------------------

QuickMenu big_picture_menu()
{
    QuickMenu menu;
    menu.title = "Big Picture";
    for (RowKind kind : {RowKind::Resume, RowKind::UiSounds, RowKind::Volume, RowKind::Controllers,
                         RowKind::ExitBigPicture})
        menu.rows.push_back(row_of(kind));
    return menu;
}

QuickMenu tile_menu(const View& view, bool details, std::size_t index)
{
    QuickMenu menu;
    // An index outside the list gives a menu with no title and no rows, for which selected_row
    // returns null.
    if (!in_list(view, index)) return menu;
    menu.title = name_of(view, index);
    menu.rows.push_back(row_of(RowKind::PrimaryAction, index));
    if (update_allowed(view, index)) menu.rows.push_back(row_of(RowKind::Update, index));
    menu.rows.push_back(row_of(RowKind::Favorite, index));
    if (!details) menu.rows.push_back(row_of(RowKind::GameDetails, index));
    menu.rows.push_back(row_of(RowKind::ControllerSettings, index));
    return menu;
}

QuickMenu app_menu_entries(const View& view, const std::string& app_id)
{
    QuickMenu menu;
    // A game missing from the list still gets a menu: its id serves as the title, and the rows
    // that need an index, achievements, controller settings and quitting, are left out.
    const auto index = view.core.index_of(app_id);
    menu.title = index ? name_of(view, *index) : app_id;
    menu.rows.push_back(row_of(RowKind::ReturnToGame));
    if (view.core.hub) {
        const auto status = view.core.hub->status();
        if (status == hub::ServerStatus::Reachable || status == hub::ServerStatus::Unreachable)
            menu.rows.push_back(row_of(RowKind::FriendsAndInvites));
    }
    if (index) {
        menu.rows.push_back(row_of(RowKind::Achievements, *index));
        menu.rows.push_back(row_of(RowKind::ControllerSettings, *index));
        menu.rows.push_back(row_of(RowKind::QuitGame, *index));
    }
    return menu;
}

QuickMenu controller_menu(const View& view, const SettingsScope& scope)
{
    QuickMenu menu;
    // The scope travels with the menu. The rows do not repeat it, and handle_menu_event and
    // activate_row read it to know whose settings to change.
    menu.scope = scope;
    if (scope.kind == SettingsScope::Kind::App) {
        const auto index = view.core.index_of(scope.app_id);
        menu.title = "Controller settings · " + (index ? name_of(view, *index) : scope.app_id);
    } else {
        menu.title = "Controllers";
    }
    // Counts on the Setting values running from 0 to setting_count - 1 without a gap. A new
    // setting needs the count, the label table and a case in apply_setting changed together.
    for (std::size_t s = 0; s < setting_count; ++s) {
        MenuRow row = row_of(RowKind::Setting);
        row.setting = static_cast<Setting>(s);
        menu.rows.push_back(row);
    }
    menu.rows.push_back(row_of(RowKind::TestRumble));
    if (saved_layout_guid(view)) menu.rows.push_back(row_of(RowKind::RemoveSavedLayout));
    if (scope.kind == SettingsScope::Kind::App) menu.rows.push_back(row_of(RowKind::ResetToDefault));
    return menu;
}

QuickMenu quit_menu(const View& view, std::size_t index)
{
    QuickMenu menu;
    if (!in_list(view, index)) return menu;
    menu.title = fmt::format("Quit {}?", name_of(view, index));
    // Keep playing comes first and a new menu starts at row 0, so a second press of the confirm
    // button right after Quit game does not quit.
    menu.rows.push_back(row_of(RowKind::KeepPlaying, index));
    menu.rows.push_back(row_of(RowKind::QuitApp, index));
    // Tells handle_menu_event that Back returns to the game's menu from here instead of going back
    // to the game.
    menu.submenu = true;
    return menu;
}

// Most labels that depend on state are worked out at each call, so the main action or the
// favourite row can change its text while the menu stays open. Achievement lines are the
// exception: their text was stored when the menu was made.
std::string menu_rows(const View& view, const MenuRow& row)
{
    switch (row.kind) {
    case RowKind::Resume: return "Resume";
    case RowKind::UiSounds: return fmt::format("UI sounds: {}", view.core.state.ui_muted ? "Off" : "On");
    case RowKind::Volume: return "Volume";
    case RowKind::ExitBigPicture: return "Exit Big Picture";
    case RowKind::PrimaryAction: {
        if (!in_list(view, row.app)) return "Not available";
        const TileAction action = pages::tile_action_label(view.core, row.app);
        switch (action.kind) {
        case TileAction::Kind::Play: return "Play";
        case TileAction::Kind::Stop: return "Stop";
        case TileAction::Kind::Install: return "Install";
        case TileAction::Kind::Status: return action.text;
        }
        return action.text;
    }
    case RowKind::Update: return "Update";
    case RowKind::Favorite:
        return in_list(view, row.app) && view.core.state.favorites.contains(view.core.apps[row.app].app.id) ? "Remove from favorites"
                                                                                                 : "Add to favorites";
    case RowKind::GameDetails: return "Game details";
    case RowKind::Controllers: return "Controllers";
    case RowKind::ControllerSettings: return "Controller settings";
    case RowKind::Setting: return setting_label(row.setting);
    case RowKind::TestRumble: return "Test rumble";
    case RowKind::ResetToDefault: return "Reset to default";
    case RowKind::RemoveSavedLayout: return "Remove saved layout";
    case RowKind::ReturnToGame: return "Return to game";
    case RowKind::FriendsAndInvites: return "Friends & invites";
    case RowKind::Achievements: return "Achievements";
    case RowKind::Achievement:
    case RowKind::NoAchievements: return row.text;
    case RowKind::QuitGame: return "Quit game";
    case RowKind::QuitApp: return fmt::format("Quit {}", in_list(view, row.app) ? name_of(view, row.app) : "");
    case RowKind::KeepPlaying: return "Keep playing";
    }
    return {};
}

bool apply_setting(const SettingsScope& scope, std::optional<pad::PadFamily> family, const View& view,
                   Setting setting, int step, ui::Actions& actions)
{
    if (scope.kind == SettingsScope::Kind::None) return false;
    namespace change = controllers::change;
    const std::optional<std::string> who = scope.app_or_global();
    // Steps and toggles start from the value in effect for this scope, the one the user
    // experiences, and not from what may be stored for the app itself.
    const controllers::EffectiveInput now = view.core.state.input.effective_for(who);
    controllers::InputChange c = change::Fullscreen{!now.fullscreen};
    switch (setting) {
    case Setting::Fullscreen: c = change::Fullscreen{!now.fullscreen}; break;
    case Setting::ControllerMode: c = change::StartInControllerMode{!now.start_in_controller_mode}; break;
    case Setting::Deadzone:
        // Step 0 comes from the confirm button, which has no direction, so a value row refuses it
        // and the caller plays the denied sound. A step to the right from 0.20 asks for 0.25.
        if (step == 0) return false;
        c = change::Deadzone{now.deadzone + static_cast<float>(step) * 0.05f};
        break;
    case Setting::Rumble:
        if (step == 0) return false;
        c = change::Rumble{now.rumble + static_cast<float>(step) * 0.1f};
        break;
    case Setting::SwapConfirm: {
        // When the user has not chosen, the pad's family decides: on for Nintendo, off for others
        // and for no pad. With a Nintendo pad and no choice stored, the first toggle therefore
        // asks for off.
        const bool on = now.swap_confirm.value_or(family == pad::PadFamily::Nintendo);
        c = change::SwapConfirm{!on};
        break;
    }
    case Setting::InvertY: c = change::InvertY{!now.invert_y}; break;
    case Setting::Glyphs: {
        // Adding 3 modulo 4 is one step back without a negative remainder: style 0 goes to (0 + 3)
        // % 4 = 3. Step 0 counts as forward, so the confirm button cycles through the styles too,
        // from 3 round to 0.
        const int s = step < 0 ? 3 : 1;
        c = change::Glyphs{static_cast<controllers::GlyphStyle>((static_cast<int>(now.glyphs) + s) % 4)};
        break;
    }
    }
    push_action(actions, launcher::UiAction::Controllers{
                             controllers::ControllerAction{controllers::ControllerAction::Set{who, c, true}}});
    // True means that a change was asked for, not that it has been applied; the view still holds
    // the old value here.
    return true;
}

// ---- Menu events ------------------------------------------------------------------------------

namespace {

void back_to_game_menu(const View& view, BigPicture& record)
{
    if (record.outside) record.menu = app_menu_entries(view, record.outside->app_id);
}

// The sounds' new settings go to the drain; the cue already plays by them.
void set_ui_sounds(const View& view, bool muted, std::optional<std::uint8_t> volume, SoundId cue,
                   ui::Actions& actions)
{
    push_action(actions, launcher::UiAction::SetUiSounds{muted, volume});
    // The core still holds the old mute and volume at this point, so the new ones are passed
    // directly. The parameter named cue also hides the function of that name in this body.
    sound::send_ui_sound(view.sounds, muted, volume, cue);
}

void change_volume(const View& view, int step, ui::Actions& actions)
{
    // An unset volume counts as 60. The sum is made in int so that going below zero does not wrap:
    // 5 - 10 gives -5, which is stored as volume 0 and muted.
    const int v = static_cast<int>(view.core.state.ui_volume.value_or(60)) + step;
    // Muting follows from the result alone, so any step that ends above 0 also turns muted sounds
    // back on.
    set_ui_sounds(view, v <= 0, static_cast<std::uint8_t>(std::clamp(v, 0, 100)), SoundId::Move, actions);
}

// The row is taken by value because it comes from record.menu, which many cases reset or replace
// while they still need the row's app index.
void activate_row(const View& view, BigPicture& record, const MenuRow row, bool& leave,
                  ui::Actions& actions)
{
    // Refers into record.menu, so a case that has reset the menu must not use it afterwards.
    QuickMenu& menu = *record.menu;
    switch (row.kind) {
    case RowKind::Resume:
        record.menu.reset();
        cue(view, SoundId::Back);
        break;
    case RowKind::UiSounds: {
        const bool muted = !view.core.state.ui_muted;
        std::optional<std::uint8_t> volume = view.core.state.ui_volume;
        // Turning sounds on at volume 0 would still be silent, so the volume is unset instead.
        // This happens after the volume was stepped down to 0, which stored both the mute and the
        // zero.
        if (!muted && volume == 0) volume.reset();
        set_ui_sounds(view, muted, volume, SoundId::Confirm, actions);
        break;
    }
    // Confirming the volume row changes nothing and just lets the user hear the present level;
    // left and right change it.
    case RowKind::Volume: cue(view, SoundId::Confirm); break;
    // The mode is not left here. The flag goes back through handle_menu_event to frame, which
    // calls exit after drawing.
    case RowKind::ExitBigPicture: leave = true; break;
    case RowKind::PrimaryAction:
        record.menu.reset();
        dispatch_action(view, record, target::Primary{row.app}, actions);
        break;
    case RowKind::Update:
        record.menu.reset();
        dispatch_action(view, record, target::Update{row.app}, actions);
        break;
    case RowKind::Favorite:
        record.menu.reset();
        dispatch_action(view, record, target::Favorite{row.app}, actions);
        break;
    case RowKind::GameDetails:
        record.menu.reset();
        cue(view, SoundId::Confirm);
        open_app_details(record, view, row.app);
        break;
    case RowKind::Controllers:
        cue(view, SoundId::Confirm);
        record.menu = controller_menu(view, SettingsScope::global());
        break;
    case RowKind::ControllerSettings:
        // The index was stored when the menu was made and the app list may have changed since, so
        // it is tested again before use.
        if (!in_list(view, row.app)) return cue(view, SoundId::Denied);
        cue(view, SoundId::Confirm);
        record.menu = controller_menu(view, SettingsScope::app(view.core.apps[row.app].app.id));
        break;
    case RowKind::Setting: {
        const auto pad = first_pad(view);
        // Step 0 flips the on/off settings and moves the glyph style forward, while deadzone and
        // rumble strength refuse it.
        const bool changed = apply_setting(menu.scope, pad ? std::optional(pad->family) : std::nullopt, view,
                                           row.setting, 0, actions);
        cue(view, changed ? SoundId::Confirm : SoundId::Denied);
        break;
    }
    case RowKind::TestRumble: {
        const auto pad = first_pad(view);
        const float strength = view.core.state.input.effective_for(menu.scope.app_or_global()).rumble;
        // The test needs a pad that can rumble and a strength above zero for this scope; with
        // strength 0 the action would have nothing to let the user feel.
        if (!pad || !pad->can_rumble || !(strength > 0)) return cue(view, SoundId::Denied);
        cue(view, SoundId::Confirm);
        push_action(actions, launcher::UiAction::Controllers{controllers::ControllerAction{
                                 controllers::ControllerAction::TestRumble{menu.scope.app_or_global(), pad->index}}});
        break;
    }
    case RowKind::ResetToDefault:
        if (menu.scope.kind != SettingsScope::Kind::App || !view.core.state.input.has_app_override(menu.scope.app_id))
            return cue(view, SoundId::Denied);
        push_action(actions, launcher::UiAction::Controllers{controllers::ControllerAction{
                                 controllers::ControllerAction::ResetGame{menu.scope.app_id}}});
        cue(view, SoundId::Confirm);
        break;
    case RowKind::RemoveSavedLayout: {
        auto guid = saved_layout_guid(view);
        if (!guid) return cue(view, SoundId::Denied);
        cue(view, SoundId::Confirm);
        // The controllers' own removal runs after the frame: it saves, tells the reader and
        // leaves the notice the controllers page shows.
        push_action(actions, launcher::UiAction::Controllers{
                                 controllers::ControllerAction{controllers::ControllerAction::RemoveLayout{std::move(*guid)}}});
        // The row is taken out of the open menu by hand. The removal is only queued, so a menu
        // rebuilt now would still find the saved layout and show the row again.
        std::erase_if(menu.rows, [](const MenuRow& r) { return r.kind == RowKind::RemoveSavedLayout; });
        // In the global menu the removed row was the last of 9, so the selection moves from 8 to
        // 7, the rumble test. In an app's menu index 8 stays valid and now holds Reset to default.
        if (!menu.rows.empty()) menu.selected = std::min(menu.selected, menu.rows.size() - 1);
        break;
    }
    case RowKind::ReturnToGame:
        cue(view, SoundId::Back);
        // The menu and the outside page stay in the record until this action is handled.
        push_action(actions, launcher::UiAction::BigPicture{});
        break;
    case RowKind::FriendsAndInvites:
        cue(view, SoundId::Tab);
        // The outside page is kept while its menu closes, so close_app_page can still leave a mode
        // that was entered for it.
        record.menu.reset();
        record.tab = Tab::Friends;
        record.details.reset();
        record.focus_in_page = true;
        break;
    case RowKind::Achievements:
        if (!in_list(view, row.app)) return cue(view, SoundId::Denied);
        cue(view, SoundId::Confirm);
        record.menu = achievements_page(view, row.app, actions);
        break;
    case RowKind::Achievement:
    case RowKind::NoAchievements: cue(view, SoundId::Denied); break;
    case RowKind::QuitGame:
        if (!in_list(view, row.app)) return cue(view, SoundId::Denied);
        cue(view, SoundId::Confirm);
        record.menu = quit_menu(view, row.app);
        break;
    case RowKind::QuitApp:
        cue(view, SoundId::Back);
        if (in_list(view, row.app)) push_action(actions, launcher::UiAction::Stop{view.core.apps[row.app].app.id});
        record.menu.reset();
        // Dropping the outside page makes a later close_app_page do nothing, so the mode stays on
        // after the game was told to stop, even if it had been entered for that game.
        record.outside.reset();
        break;
    case RowKind::KeepPlaying:
        cue(view, SoundId::Back);
        back_to_game_menu(view, record);
        break;
    }
}

} // namespace

bool handle_menu_event(const View& view, BigPicture& record, pad::NavEvent event, ui::Actions& actions)
{
    if (!record.menu) return false;
    QuickMenu& menu = *record.menu;
    // Points into menu.rows and is null for an empty menu. The Move case returns on empty rows
    // before it reads this pointer, and Activate tests it.
    const MenuRow* selected = menu.selected_row();
    switch (event.code) {
    case Code::Move: {
        const auto dir = static_cast<Direction>(std::clamp<int>(event.first, 0, 3));
        if (menu.rows.empty()) return false;
        const std::size_t at = std::min(menu.selected, menu.rows.size() - 1);
        if (dir == Direction::Up || dir == Direction::Down) {
            // The selection stops at both ends without wrapping round and without a sound.
            if (dir == Direction::Up && at == 0) return false;
            if (dir == Direction::Down && at + 1 >= menu.rows.size()) return false;
            menu.selected = dir == Direction::Up ? at - 1 : at + 1;
            cue(view, SoundId::Move);
            return false;
        }
        const int step = dir == Direction::Left ? -1 : 1;
        // Left and right act on volume and setting rows; on other rows they do nothing and stay
        // silent.
        if (selected->kind == RowKind::Volume) {
            change_volume(view, step * 10, actions);
        } else if (selected->kind == RowKind::Setting) {
            const auto pad = first_pad(view);
            const bool changed = apply_setting(menu.scope, pad ? std::optional(pad->family) : std::nullopt, view,
                                               selected->setting, step, actions);
            cue(view, changed ? SoundId::Move : SoundId::Denied);
        }
        return false;
    }
    case Code::Activate: {
        if (!selected) return false;
        bool leave = false;
        activate_row(view, record, *selected, leave, actions);
        return leave;
    }
    case Code::Back:
    case Code::Menu:
        cue(view, SoundId::Back);
        // Back has three outcomes. In a menu opened inside the mode it closes the menu, settings
        // menus included. On a game's main menu it goes back to the game. On a submenu or settings
        // menu over a game it returns to the game's menu.
        if (!record.outside) {
            record.menu.reset();
        } else if (!menu.submenu && menu.scope.kind == SettingsScope::Kind::None) {
            push_action(actions, launcher::UiAction::BigPicture{});
        } else {
            back_to_game_menu(view, record);
        }
        return false;
    case Code::View:
    case Code::BackStart:
    case Code::Guide:
        // Inside the mode these buttons leave it altogether. Over a game they ask to go back to
        // the game instead, and false is returned so that frame does not exit on its own.
        if (!record.outside) return true;
        push_action(actions, launcher::UiAction::BigPicture{});
        return false;
    case Code::Details:
    case Code::Favourite:
    case Code::PrevSection:
    case Code::NextSection:
    case Code::BackStartHeld:
    case Code::Scroll: return false;
    }
    return false;
}

} // namespace bigpicture
