/*
 * Checks the settings menu: which entries it shows, what its items and switches push, and how it
 * scrolls in a short window. A fixture draws the menu headlessly from a view rebuilt for each
 * frame, finds entries by their text and clicks them. Drawing just collects actions; the
 * application changes when a test hands them to launcher::apply_actions, after which the saved
 * state file is read back. A derived fixture adds a social hub, whose status decides the social
 * entries.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "main/drain.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/dnd/menu.hpp"
#include "ui/settings_menu.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// The menu's view of the application, as the window builds it.
struct MenuParts {
    // Members are initialized in the order they are declared, not the order written here: core
    // first, then dnd, which is made from core, then view, which takes both. Reordering the
    // declarations would build one from a part that does not exist yet.
    explicit MenuParts(const launcher::LauncherApp& app)
        : core(launcher::core_view(app)), dnd(dnd::menu_view(core, app.dnd_state.held.size())),
          view{core, app.sizes, app.launcher_update, dnd}
    {}
    launcher::CoreView core;
    dnd::MenuView dnd;
    ui::SettingsView view;
};

// Shared ground for the menu tests: a headless toolkit, an application on top of it and the list
// that collects actions. The application starts without a social hub or a GitLab sign-in, so tests
// add what they need.
class SettingsMenu : public ::testing::Test {
protected:
    toolkit::Headless ui{ui::install_fonts};
    // Built from the toolkit's context, so it must stay declared after ui.
    test::AppFixture fx{ui.ctx()};
    ui::Actions actions;

    // The callback reads the application afresh on each frame, so a test can change state and see
    // it after the next one. It never empties the action list.
    toolkit::Headless::Draw entries()
    {
        return [this](const toolkit::Context& ctx) {
            ImGui::BeginChild("menu", ImVec2(290, 700));
            // The temporary parts live until the end of this full expression, so the view is
            // usable for the whole call but must not be kept.
            ui::settings_menu(MenuParts(fx.app()).view, ctx, actions);
            ImGui::EndChild();
        };
    }
    void frames(int n, const toolkit::Headless::Draw& draw)
    {
        for (int i = 0; i < n; ++i) ui.frame_in_window(draw);
    }
    // Moves, presses and releases in three separate frames. ImGui has to see the pointer over the
    // item before the press, and a press and release in different frames to report a click. The
    // item is therefore drawn three times per click, and a single action afterwards shows that it
    // fired once.
    void click_at(ImVec2 at, const toolkit::Headless::Draw& draw)
    {
        ui.mouse_move(at);
        ui.frame_in_window(draw);
        ui.mouse_button(0, true);
        ui.frame_in_window(draw);
        ui.mouse_button(0, false);
        ui.frame_in_window(draw);
    }
    // Loads the state from disk again, so a check on it proves that the change was written and not
    // just held in memory.
    launcher::State saved() const { return launcher::State::load_from(fx.data_dir() / "state.json"); }
    // The menu's texts from top to bottom.
    std::vector<std::string> texts_down() const
    {
        std::vector<std::pair<float, std::string>> found;
        for (const toolkit::DrawnText& t : ui.texts()) found.emplace_back(t.pos.y, t.text);
        // Sorting by height alone and stably keeps texts on the same row in the order they were
        // drawn.
        std::ranges::stable_sort(found, {}, &std::pair<float, std::string>::first);
        std::vector<std::string> out;
        for (auto& [y, text] : found) out.push_back(text);
        return out;
    }
    // Uses the rectangle from the last drawn frame, so the text must already have been drawn. A
    // failed ASSERT here leaves just this helper, so callers check the resulting actions
    // themselves.
    void click_text(const std::string& text, const toolkit::Headless::Draw& draw)
    {
        auto r = ui.text_rect(text);
        ASSERT_TRUE(r) << text;
        click_at(r->center(), draw);
    }
};

TEST_F(SettingsMenu, EntriesWithoutSocialHub)
{
    frames(2, entries());
    const auto* version = ui.find_text_containing("Ovra Launcher ");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->color, ui::style::text_dim);
    EXPECT_EQ(version->size, 12);
    for (const char* t : {"Storage…", "What's new", "Help & support…", "Big Picture mode", "Edit config",
                          "Reload config", "Share what I'm playing on the network"})
        EXPECT_NE(ui.find_text(t), nullptr) << t;
    // These depend on a hub or a sign-in, and the plain fixture has neither.
    for (const char* t : {"Pop up when friends come online or play", "PRIVACY", "Blocked users…", "Sign out"})
        EXPECT_EQ(ui.find_text(t), nullptr) << t;
    // The spaces around the word make this match the "1 installed app" form of the line.
    EXPECT_EQ(ui.find_text_containing(" installed "), nullptr) << "nothing installed: no installed line";
    EXPECT_TRUE(actions.empty());
}

TEST_F(SettingsMenu, InstalledLineCountsApps)
{
    fx.install("alpha", "1.0");
    // The wording switches between singular and plural at one app. The helper is checked directly
    // here, and the drawn menu must then show the same text.
    EXPECT_EQ(ui::installed_line(launcher::core_view(fx.app()), fx.app().sizes), "1 installed app · 0 B on disk");
    fx.install("beta", "2.0");
    EXPECT_EQ(ui::installed_line(launcher::core_view(fx.app()), fx.app().sizes), "2 installed apps · 0 B on disk");
    frames(2, entries());
    EXPECT_NE(ui.find_text("2 installed apps · 0 B on disk"), nullptr);
}

TEST_F(SettingsMenu, ItemsPushTheirActions)
{
    frames(2, entries());
    click_text("Storage…", entries());
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].is<ui::UiAction::Storage>());
    EXPECT_EQ(actions[0].get<ui::UiAction::Storage>()->action,
              storage::StorageAction{storage::StorageAction::ShowStorage{}});

    actions.clear();
    click_text("Help & support…", entries());
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].is<ui::UiAction::ShowHelp>());
    EXPECT_TRUE(actions[0].get<ui::UiAction::ShowHelp>()->open);

    // Compares the variant's index, which tells which alternative was pushed without naming its
    // type in the loop. The payload is not compared, so the true given to BigPictureMode below is
    // just there to build the value.
    struct Case {
        const char* text;
        std::size_t kind;
    };
    for (Case c : {Case{"What's new", ui::UiAction(ui::UiAction::ShowWhatsNew{}).action.index()},
                   Case{"Big Picture mode", ui::UiAction(ui::UiAction::BigPictureMode{true}).action.index()},
                   Case{"Edit config", ui::UiAction(ui::UiAction::EditConfig{}).action.index()},
                   Case{"Reload config", ui::UiAction(ui::UiAction::ReloadConfig{}).action.index()}}) {
        actions.clear();
        click_text(c.text, entries());
        ASSERT_EQ(actions.size(), 1u) << c.text;
        EXPECT_EQ(actions[0].action.index(), c.kind) << c.text;
    }
}

TEST_F(SettingsMenu, ShareSwitchPushesOnlyWhenFlipped)
{
    fx.app().presence.set_sharing(true);
    // Showing a switch that is already on must not count as flipping it, even over several frames.
    frames(5, entries());
    EXPECT_TRUE(actions.empty());
    click_text("Share what I'm playing on the network", entries());
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].is<ui::UiAction::SetSharePlaying>());
    EXPECT_FALSE(actions[0].get<ui::UiAction::SetSharePlaying>()->on);

    actions.clear();
    // The first click's action was never applied, so sharing is switched off by hand. The click
    // draws a frame before pressing, so the switch already shows the new value when it is flipped
    // and asks for on.
    fx.app().presence.set_sharing(false);
    click_text("Share what I'm playing on the network", entries());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].get<ui::UiAction::SetSharePlaying>()->on);
}

TEST_F(SettingsMenu, ControllersEntryAndFullscreenSwitch)
{
    frames(2, entries());
    click_text("Controllers…", entries());
    ASSERT_EQ(actions.size(), 1u);
    const auto* open = actions[0].get<ui::UiAction::Controllers>();
    ASSERT_TRUE(open);
    const auto* target = std::get_if<controllers::ControllerAction::Open>(&open->controller.action);
    ASSERT_TRUE(target);
    // An empty app means the settings for all games rather than those of one.
    EXPECT_EQ(target->app, std::nullopt) << "the global settings";

    // A switch like its neighbour's: its track, lit while on, on the label's row at the right.
    fx.app().presence.set_sharing(false);
    // Sharing was just turned off, so the fullscreen track is the one lit switch. The bounds below
    // cover whatever is drawn in the accent colour, and a second lit track would stretch them.
    fx.app().state.input.fullscreen = true;
    frames(2, entries());
    ui.advance(std::chrono::milliseconds(200)); // past the switches' slide
    frames(2, entries());
    const auto label = ui.text_rect("Open games in fullscreen");
    const auto track = ui.color_bounds(ui::style::accent);
    ASSERT_TRUE(label && track);
    // The track must be centred on the label's row, about 36 by 20 px, and start to the right of
    // the text.
    EXPECT_NEAR(track->center().y, label->center().y, 2);
    EXPECT_NEAR(track->height(), 20, 2);
    EXPECT_NEAR(track->width(), 36, 2);
    EXPECT_GT(track->min.x, label->max.x);

    // The switch shows the global setting; flipping it changes and saves it.
    for (const bool on : {true, false}) {
        // The list was moved from at the end of the previous round, and clearing it puts it back
        // into a known state.
        actions.clear();
        fx.app().state.input.fullscreen = on;
        frames(2, entries());
        click_text("Open games in fullscreen", entries());
        ASSERT_EQ(actions.size(), 1u) << on;
        const auto* set = std::get_if<controllers::ControllerAction::Set>(&actions[0].get<ui::UiAction::Controllers>()->controller.action);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->app, std::nullopt);
        // The menu only asks for the change. The drain carries it out, so both the live state and
        // the file are checked after this call, for flipping off and for flipping on.
        launcher::apply_actions(fx.app(), std::move(actions));
        EXPECT_EQ(fx.app().state.input.fullscreen, !on);
        EXPECT_EQ(saved().input.fullscreen, !on);
    }
}

// The same menu with a social hub, whose server status decides the social entries.
class SocialSettingsMenu : public SettingsMenu {
protected:
    // The base fixture is complete by the time this body runs, so the application can be given its
    // hub here. Each test starts with a reachable server.
    SocialSettingsMenu()
    {
        // Nothing here reaches the server: the menu only reads the hub's state.
        fx.app().hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>("tok"); }, "",
                             util::Repaint{});
        set_status(hub::ServerStatus::Reachable);
    }
    // Writes the status through the hub's shared state. The menu picks it up with the next frame
    // drawn.
    void set_status(hub::ServerStatus status)
    {
        fx.app().hub->shared()->with([&](hub::HubState& s) { s.status = status; });
    }
};

TEST_F(SocialSettingsMenu, SocialEntriesInOrderWhileTheServerIsInPlay)
{
    frames(2, entries());
    std::vector<std::string> menu;
    for (const std::string& t : texts_down())
        if (!t.starts_with("Ovra Launcher ") && t != "⚙")
            menu.push_back(t);
    const std::vector<std::string> head = {"Storage…", "What's new", "Help & support…", "Controllers…",
                                           "Big Picture mode", "Edit config", "Reload config",
                                           "Open games in fullscreen", "Share what I'm playing on the network",
                                           "Pop up when friends come online or play", "Do not disturb"};
    // Checked first, because the next line copies that many elements from the front.
    ASSERT_GE(menu.size(), head.size());
    EXPECT_EQ(std::vector(menu.begin(), menu.begin() + static_cast<long>(head.size())), head);
    // Gives a text's position from the top, so comparing two results compares their order in the
    // menu.
    auto at = [&](std::string_view t) { return std::ranges::find(menu, t) - menu.begin(); };
    const long dnd = at("Do not disturb");
    EXPECT_LT(dnd, at("Off"));
    EXPECT_LT(at("Let game invites through"), at("PRIVACY"));
    // No other text may stand between the heading and its entry.
    EXPECT_EQ(at("PRIVACY") + 1, at("Blocked users…"));

    struct Case {
        hub::ServerStatus status;
        bool shown;
    };
    // An unreachable server still counts as in play and keeps the social entries, while a stopped
    // or unknown one hides them. The sharing switch has to remain in all three cases, as it does
    // not depend on the hub.
    for (Case c : {Case{hub::ServerStatus::Unreachable, true}, Case{hub::ServerStatus::Stopped, false},
                   Case{hub::ServerStatus::Unknown, false}}) {
        set_status(c.status);
        frames(2, entries());
        for (const char* t : {"Pop up when friends come online or play", "Do not disturb", "PRIVACY", "Blocked users…"})
            EXPECT_EQ(ui.find_text(t) != nullptr, c.shown) << t << " " << static_cast<int>(c.status);
        EXPECT_TRUE(ui.find_text("Share what I'm playing on the network"));
    }
}

TEST_F(SocialSettingsMenu, FriendPopupsSwitchIsSavedByTheDrain)
{
    for (const bool hidden : {false, true}) {
        fx.app().state.hide_friend_popups = hidden;
        actions.clear();
        frames(3, entries());
        EXPECT_TRUE(actions.empty()) << "untouched, it pushes nothing";
        click_text("Pop up when friends come online or play", entries());
        ASSERT_EQ(actions.size(), 1u);
        const auto* popups = actions[0].get<ui::UiAction::SetFriendPopups>();
        ASSERT_TRUE(popups);
        // The state stores "hidden" while the switch shows "on", so the two are opposites. With
        // hidden false the switch is on, a click pushes on = false, and the drain stores hidden =
        // true.
        EXPECT_EQ(popups->on, hidden) << "the switch was on while pop-ups were not hidden";
        launcher::apply_actions(fx.app(), std::move(actions));
        EXPECT_EQ(fx.app().state.hide_friend_popups, !hidden);
        EXPECT_EQ(saved().hide_friend_popups, !hidden);
    }
}

TEST_F(SocialSettingsMenu, DoNotDisturbChoicesAreSavedAndKeepTheMenuOpen)
{
    frames(2, entries());
    // This text must be on screen before anything is chosen, with do not disturb still unset.
    const auto* status = ui.find_text("Off");
    ASSERT_TRUE(status);
    click_text("Always", entries());
    ASSERT_EQ(actions.size(), 1u);
    ASSERT_TRUE(actions[0].is<ui::UiAction::SetDoNotDisturb>());
    launcher::apply_actions(fx.app(), std::move(actions));
    // The list was handed over by move, so it is emptied before the next click fills it.
    actions.clear();
    // A manual setting without an end time: it holds until it is changed, which is what the status
    // text below says.
    EXPECT_EQ(fx.app().state.dnd.manual, dnd::Manual::on(std::nullopt));
    EXPECT_EQ(saved().dnd.manual, dnd::Manual::on(std::nullopt));
    frames(2, entries());
    EXPECT_TRUE(ui.find_text("On until you turn it off"));

    click_text("Let game invites through", entries());
    launcher::apply_actions(fx.app(), std::move(actions));
    actions.clear();
    // The switch began as on, so one click turns it off, and the file must say so.
    EXPECT_FALSE(saved().dnd.invites_through);

    click_text("Off", entries());
    launcher::apply_actions(fx.app(), std::move(actions));
    // Choosing "Off" removes the manual setting instead of storing another kind of it.
    EXPECT_EQ(saved().dnd.manual, dnd::Manual::unset());
}

TEST_F(SettingsMenu, AccountSectionComesLast)
{
    // The sign-in alone brings up "Sign out"; no hub is needed for it.
    fx.app().signed_in_with_gitlab = true;
    frames(2, entries());
    auto share = ui.text_rect("Share what I'm playing on the network");
    auto sign_out = ui.text_rect("Sign out");
    ASSERT_TRUE(share && sign_out);
    EXPECT_GT(sign_out->min.y, share->max.y);
}

TEST_F(SettingsMenu, SaveButton)
{
    bool enabled = true, saving = false;
    bool clicked = false;
    // A click is reported in just one of the frames drawn for it, so the result is accumulated
    // instead of overwritten. The flags are captured by reference, and changing them takes effect
    // with the next frame.
    auto draw = [&](const toolkit::Context& ctx) { clicked |= ui::save_button(ctx, enabled, saving).clicked; };
    frames(2, draw);
    EXPECT_NE(ui.find_text("Save"), nullptr);
    EXPECT_TRUE(ui.color_bounds(ui::style::accent));
    click_text("Save", draw);
    EXPECT_TRUE(clicked);

    // Reset because the flag only ever accumulates; otherwise the first click would still show.
    clicked = false;
    enabled = false;
    // The saving flag changes the label, so the second click has to look for "Saving…".
    saving = true;
    frames(2, draw);
    EXPECT_NE(ui.find_text("Saving…"), nullptr);
    click_text("Saving…", draw);
    EXPECT_FALSE(clicked) << "inactive while not enabled";
}

// The menu's own child window, found while the frame runs.
struct MenuWindow {
    const ImDrawList* list = nullptr;
    ImVec2 pos, size;
};

// Searches ImGui's own window list for a part of the name, since ImGui builds a child window's
// full name from its parent's. Inactive windows are skipped: the list keeps those that were not
// drawn this frame. The result is empty while the menu is closed.
std::optional<MenuWindow> find_menu()
{
    for (ImGuiWindow* w : GImGui->Windows)
        if (w->Active && std::strstr(w->Name, "settings-menu")) return MenuWindow{w->DrawList, w->Pos, w->Size};
    return std::nullopt;
}

struct Fades {
    bool top = false, bottom = false;
};

// The fade colour at the menu's top and bottom edges, in what the frame drew.
Fades fades_of(const MenuWindow& menu, const ImDrawData* data)
{
    Fades f;
    // Compared with the whole vertex colour, alpha included, so just the opaque end of a fade
    // matches and its transparent end does not.
    constexpr ImU32 fade = IM_COL32(30, 30, 35, 255);
    for (const ImDrawList* list : data->CmdLists) {
        // Other windows may draw in the same colour, so just the menu's own draw list counts. The
        // pointer has to come from the same frame as the draw data.
        if (list != menu.list) continue;
        for (const ImDrawVert& v : list->VtxBuffer) {
            if (v.col != fade) continue;
            // Half a pixel of tolerance absorbs rounding of the window's edges. In screen
            // coordinates y grows downwards, so the bottom edge is position plus height.
            if (v.pos.y <= menu.pos.y + 0.5f) f.top = true;
            if (v.pos.y >= menu.pos.y + menu.size.y - 0.5f) f.bottom = true;
        }
    }
    return f;
}

TEST_F(SettingsMenu, ShortWindowScrollsWithFades)
{
    // A second toolkit with a display just 300 px high, next to the fixture's own, so that the
    // menu cannot fit in full.
    toolkit::Headless small(toolkit::Headless::Options{ImVec2(800, 300), std::chrono::milliseconds(16),
                                                        ui::install_fonts});
    test::AppFixture app(small.ctx());
    // Adds the account section, which makes the menu longer still.
    app.app().signed_in_with_gitlab = true;
    std::optional<MenuWindow> menu;
    std::optional<ui::Rect> button;
    auto draw = [&](const toolkit::Context& ctx) {
        // Leaves 16 px below a button 36 px high, so it starts at y 248.
        ImGui::SetCursorScreenPos(ImVec2(16, 300 - 16 - 36));
        ui::settings_button(MenuParts(app.app()).view, ctx, actions);
        // ImGui reports the rectangle of the last item submitted, so this must directly follow the
        // button.
        button = ui::Rect{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        menu = find_menu();
    };
    small.frame_in_window(draw);
    ASSERT_TRUE(button);
    small.mouse_move(button->center());
    small.frame_in_window(draw);
    small.mouse_button(0, true);
    small.frame_in_window(draw);
    small.mouse_button(0, false);
    // The release is seen by the first of these frames, and the rest let the menu open and settle
    // its size.
    for (int i = 0; i < 4; ++i) small.frame_in_window(draw);
    ASSERT_TRUE(menu) << "the menu opened";
    // The menu may use the space above the button less 28 px, but never has to shrink below 160.
    // With the button at y 248 the limit is 220.
    EXPECT_LE(menu->size.y, std::max(button->min.y - 28, 160.f));
    Fades seen = fades_of(*menu, small.draw_data());
    EXPECT_FALSE(seen.top) << "at the top nothing is hidden above";
    EXPECT_TRUE(seen.bottom);
    EXPECT_TRUE(actions.empty());

    auto entry = small.text_rect(std::string("Storage…"));
    ASSERT_TRUE(entry);
    // ImGui sends the wheel to the window under the pointer, so the pointer must be over the menu
    // first.
    small.mouse_move(entry->center());
    // A negative amount scrolls down. Twenty steps go past the end of the content, and ImGui stops
    // the scroll there.
    small.mouse_wheel(0, -20);
    for (int i = 0; i < 4; ++i) small.frame_in_window(draw);
    ASSERT_TRUE(menu);
    // The draw callback refreshed the menu's window data in these frames, so it matches the draw
    // data read here.
    seen = fades_of(*menu, small.draw_data());
    EXPECT_TRUE(seen.top);
    EXPECT_FALSE(seen.bottom) << "scrolled to the end";
}

} // namespace
