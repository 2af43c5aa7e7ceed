#include "ui/frame.hpp"

#include <imgui.h>

#include "main/core_view.hpp"
#include "main/frame_view.hpp"
#include "main/library_state.hpp"
#include "ui/actions.hpp"
#include "ui/app_settings.hpp"
#include "ui/art_cache.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/dnd/menu.hpp"
#include "ui/friends/dock.hpp"
#include "ui/controller/mod/focus_ring.hpp"
#include "ui/controllers/window.hpp"
#include "ui/controllers/wizard.hpp"
#include "ui/settings_menu.hpp"
#include "ui/controller/mod/pump.hpp"
#include "ui/help/help.hpp"
#include "ui/patch_notes/popup.hpp"
#include "ui/router.hpp"
#include "ui/safety/dialogs.hpp"
#include "ui/side_panel.hpp"
#include "ui/storage/page.hpp"
#include "ui/style/style.hpp"
#include "ui/toasts/draw.hpp"
#include "ui/update_controls.hpp"
#include "ui/whats_new/window.hpp"

namespace ui {

namespace {

constexpr float side_panel_width = 264.0f;
constexpr ImGuiWindowFlags panel_flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoFocusOnAppearing;

void side_panel_window(FrameUi& own, const launcher::FrameView& view, const toolkit::Context& ctx, Actions& actions)
{
    const launcher::CoreView& core = view.core;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(ImVec2(side_panel_width, viewport->WorkSize.y));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::style::card);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::style::outline);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    if (ImGui::Begin("library", nullptr, panel_flags)) {
        const dnd::MenuView dnd = dnd::menu_view(core, view.dnd_held);
        update_menu({core, view.sizes, view.launcher_update, dnd}, ctx, actions);
        side_panel(own.side_panel, {core, own.search, own.selected, own.page, shows_profile(own.social, core)}, ctx,
                   actions);
    }
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
}

void central_panel(FrameUi& own, const launcher::FrameView& view, const toolkit::Context& ctx, Actions& actions,
                   float left)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + left, viewport->WorkPos.y));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x - left, viewport->WorkSize.y));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::style::background);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    const bool shown = ImGui::Begin("central", nullptr, panel_flags);
    // The panel keeps the values it began with; the menus, popups and tooltips its pages open
    // get the kit's own padding and frames.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    if (shown) page_router(own, view, ctx, actions);
    ImGui::End();
}

// The window's part of the leaderboards' actions; without a hub they change nothing.
void board_step(std::map<std::string, games::BoardView>& views, const launcher::SocialAction& social)
{
    if (const auto* set = social.get<launcher::SocialAction::SetBoardView>()) {
        views[set->app] = set->view;
    } else if (const auto* removal = social.get<launcher::SocialAction::SetBoardRemoval>()) {
        views[removal->app].removal = removal->pending; // the card's view made with the defaults when missing
    } else if (const auto* remove = social.get<launcher::SocialAction::RemoveBoardEntry>()) {
        views[remove->app].removal.reset();
    }
}

// The window's part of the actions that change its own choices, read from the core as the action
// finds it; an action naming an app that is not in the list changes nothing.
void shell_step(FrameUi& own, const launcher::CoreView& now, const UiAction& action)
{
    const auto listed = [&now](const std::string& id) { return now.index_of(id); };
    if (const auto* open = action.get<UiAction::OpenApp>()) {
        std::optional<std::size_t> index;
        if (open->app && !(index = listed(*open->app))) return;
        own.selected = index;
        own.app_settings.reset();
        own.uninstall_prompt.reset();
    } else if (const auto* show = action.get<UiAction::ShowPage>()) {
        own.page = show->page;
    } else if (const auto* filters = action.get<UiAction::SetFilters>()) {
        own.filters = filters->filters;
    } else if (action.is<UiAction::ClearFilters>()) {
        own.filters.platforms.clear();
        own.filters.kinds.clear();
        own.filters.show = library::ShowFilter::All;
        own.search.clear();
    } else if (const auto* search = action.get<UiAction::SetSearch>()) {
        own.search = search->text;
    } else if (const auto* settings = action.get<UiAction::ShowAppSettings>()) {
        if (settings->app && !listed(*settings->app)) return;
        own.app_settings = settings->app;
    } else if (const auto* prompt = action.get<UiAction::ShowUninstall>()) {
        if (!prompt->app)
            own.uninstall_prompt.reset();
        else if (listed(*prompt->app))
            own.uninstall_prompt = *prompt->app;
    } else if (const auto* uninstall = action.get<UiAction::Uninstall>()) {
        if (listed(uninstall->app)) own.uninstall_prompt.reset(); // the dialog closes in any case
    } else if (const auto* help = action.get<UiAction::ShowHelp>()) {
        own.help_open = help->open;
    } else if (action.is<UiAction::ReloadConfig>() || action.is<UiAction::SignOut>()) {
        // The new list has no open page yet.
        own.selected.reset();
        own.app_settings.reset();
    } else if (const auto* social = action.get<UiAction::Social>()) {
        if (social->social.get<launcher::SocialAction::OpenProfile>()) {
            // The profile page takes the central area from the app page.
            own.selected.reset();
            own.app_settings.reset();
            own.uninstall_prompt.reset();
        } else if (now.hub) {
            board_step(own.game_page.board_views, social->social);
        }
    }
}

// The window's choices that the core's own work ends or moves: a reload closes the app page and
// its settings window, a new list moves the open app's row, big picture takes the page over.
void follow_core(FrameUi& own, const launcher::FrameView& view)
{
    own.selected = view.open_app ? view.core.index_of(*view.open_app) : std::nullopt;
    if (!view.settings_app) own.app_settings.reset();
}

} // namespace

controller::PadView pad_view(const launcher::CoreView& core, const FrameUi& own)
{
    return {core, own.selected, own.page, own.app_settings, shows_profile(own.social, core)};
}

bigpicture::View big_picture_view(const launcher::FrameView& view, const FrameUi& own)
{
    return {view.core, view.core.pads, view.sounds, &own.controllers.wizard, &view.notices};
}

void interface_step(FrameUi& own, const launcher::CoreView& now, const UiAction& action,
                    const launcher::WindowLink& window)
{
    shell_step(own, now, action);
    social_step(own.social, own.game_page.reviews, now, action);
    controllers::window_step(own.controllers, now, action, window);
}

bool window_action(const UiAction& action)
{
    return action.is<UiAction::BigPictureMode>() || action.is<UiAction::BigPicture>();
}

void window_actions(FrameUi& own, const launcher::CoreView& core, const toolkit::Context& ctx, const Actions& actions)
{
    for (const UiAction& action : actions) {
        if (const auto* mode = action.get<UiAction::BigPictureMode>()) {
            if (mode->on)
                bigpicture::enter(own.big_picture, ctx, true);
            else
                bigpicture::exit(own.big_picture, ctx);
        } else if (action.is<UiAction::BigPicture>()) {
            controller::return_to_game(core, own.big_picture, ctx);
        }
    }
}

Actions ui_frame(const launcher::FrameView& view, FrameUi& own, const toolkit::Context& ctx, Actions first)
{
    Actions actions = std::move(first);
    follow_core(own, view);
    // The social pages' records of a hub that is gone are dropped before anything reads them.
    const launcher::CoreView& core = view.core;
    follow_hub(own.social, own.game_page.reviews, core);
    const storage::View storage_view{core, view.sizes, view.storage, view.depth_tools, own.uninstall_prompt};
    controller::take_queued_pad_actions(pad_view(core, own), own.pad, own.social, actions);
    // While the account is suspended its screen is all the window shows.
    if (safety::draw_suspended_screen(core, ctx, actions)) {
        if (!actions.empty()) ctx.request_repaint();
        return actions;
    }
    if (const FrameUi::ArtPruned now{core.generation, core.apps.data(), core.apps.size()}; own.art_pruned != now) {
        art_cache(ctx).prune(core.apps);
        own.art_pruned = now;
    }
    // Big picture mode draws the whole window; the storage dialogs stay above it.
    if (own.big_picture) {
        bigpicture::FrameIo io{own.selected};
        const bigpicture::FrameParts parts{
            [&](Actions& out) { controllers::wizard_input(own.controllers.wizard, ctx, out); },
            [&](Actions& out) { toasts::notice_stack({core, view.notices}, ctx, out); }};
        for (UiAction& action :
             bigpicture::frame(big_picture_view(view, own), own.big_picture, ctx, own.pad.big_picture_events, io, parts))
            actions.push_back(std::move(action));
        // The live pad figure keeps the reader polling fast, as the controllers window's does.
        if (io.pad_view_drawn) own.controllers.pad_view_requested = true;
        storage::draw_dialogs(storage_view, ctx, actions);
        if (!actions.empty()) ctx.request_repaint();
        return actions;
    }
    const bool ready = core.library.is<LibraryState::Ready>();
    // Panels first: every window drawn afterwards lies above them.
    if (ready) side_panel_window(own, view, ctx, actions);
    central_panel(own, view, ctx, actions, ready ? side_panel_width : 0.0f);
    friends::draw_dock(own.social, core, dnd::menu_view(core, view.dnd_held), ctx, actions);
    draft_dialog(waiting_drafts(view.publish_panel), ctx, actions);
    if (ready) toasts::notice_stack({core, view.notices}, ctx, actions);
    whats_new::window(view.whats_new, ctx, actions);
    storage::draw_dialogs(storage_view, ctx, actions);
    safety::draw_dialogs(own.social.safety, core, ctx, actions);
    patch_notes::draw_popup({core, view.patch_notes}, own.selected, view.whats_new, ctx, actions);
    help::show_help_window(core, view.server_info, own.help_open, ctx, actions);
    controllers::controllers_window(own.controllers, core, ctx, actions);
    controller::draw_pad_focus(pad_view(core, own), own.pad, ctx);
    // What the actions change is drawn by the next frames: a page that just appeared lays out its
    // auto-sized parts over two frames, and nothing else may come to wake the window.
    if (!actions.empty()) ctx.request_repaint();
    return actions;
}

} // namespace ui
