/*
 * Checks how a controller is shown and obeyed in the main window, from plain functions up to a
 * running window. The first tests compare hint entries, glyph texts and ring radii with tables.
 * The middle ones draw headless frames and find the hints bar or focus ring by its exact colour,
 * or queue pad actions and read back the interface actions they turn into. Those rest on a state
 * key computed from the core's records plus the window's own choices. The last fixture runs the
 * real window, with the pump fed before each frame, so a press travels from event to focus to
 * drawn ring.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "main/app.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/app_fixture.hpp"
#include "support/core_parts.hpp"
#include "ui/controller/mod/focus_ring.hpp"
#include "ui/controller/mod/pump.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/raw_input.hpp"
#include "ui/toolkit/focus.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using controller::HintEntry;
using B = HintEntry::Button;
using controller::PadAction;
using launcher::UiAction;
using pad::PadFamily;

// The window's choices the pad reads beside the core.
struct Shown {
    // An index into the core's app list, empty when no app page is open. It may point past the
    // list, and a case below counts on that being harmless.
    std::optional<std::size_t> selected;
    launcher::Page page = launcher::Page::Home;
    std::optional<std::string> app_settings;
};

// The pad's view of the core as it stands and the window's choices `shown`.
controller::UiStateKey ui_key(const launcher::CoreView& core, const Shown& shown, bool profile_shown = false)
{
    // The profile flag is handed in rather than worked out here, so a test can compare the keys of
    // one state with and without a profile over it.
    return controller::pad_ui_hash({core, shown.selected, shown.page, shown.app_settings, profile_shown});
}

void take_queued(const launcher::CoreView& core, const Shown& shown, controller::PadUi& pad,
                 ui::SocialUi& social, ui::Actions& actions)
{
    // Whether a profile shows is asked anew from `social` on each call. After one call has closed
    // the profile, the next call's Back therefore acts on the app page beneath it.
    controller::take_queued_pad_actions(
        {core, shown.selected, shown.page, shown.app_settings, ui::shows_profile(social, core)}, pad, social, actions);
}

// The entries are compared as whole lists, so their order in the bar counts as well as their
// presence.
TEST(PadHints, EntriesFollowTheInterface)
{
    struct Case {
        std::string name;
        controller::HintState state;
        std::vector<HintEntry> entries;
    };
    // A state with everything on offer. The typing and popup cases use it too, which shows that
    // both hide the Back and Install entries of the page underneath; typing also wins when a popup
    // is open at the same time.
    controller::UiStateKey full;
    full.can_go_back = true;
    full.primary_action = "Install";
    // Only `panel_open` is set here: an open panel is enough for a Back entry, without
    // `can_go_back` and without a main action.
    controller::UiStateKey panel;
    panel.panel_open = true;
    const std::vector<Case> cases = {
        {"typing", {.text_field = true, .popup_or_modal = true, .key = full}, {{B::Confirm, "Enter"}, {B::Back, "Leave field"}}},
        {"a popup", {.popup_or_modal = true, .key = full}, {{B::Confirm, "Select"}, {B::Back, "Close"}}},
        {"home",
         {},
         {{B::Confirm, "Select"}, {B::Sections, "Sections"}, {B::Menu, "Settings"}, {B::View, "Big Picture"}}},
        {"an app page",
         {.key = full},
         {{B::Confirm, "Select"},
          {B::Back, "Back"},
          {B::Primary, "Install"},
          {B::Sections, "Sections"},
          {B::Menu, "Settings"},
          {B::View, "Big Picture"}}},
        {"the friends panel",
         {.key = panel},
         {{B::Confirm, "Select"}, {B::Back, "Back"}, {B::Sections, "Sections"}, {B::Menu, "Settings"}, {B::View, "Big Picture"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(controller::hint_entries(c.state), c.entries) << c.name;
}

TEST(PadHints, GlyphTextsPerFamily)
{
    struct Case {
        B button;
        const char* xbox;
        const char* playstation;
        const char* nintendo;
    };
    // Nintendo's letters are swapped against Xbox's: Confirm is A on one and B on the other, Back
    // the reverse, and Primary is Y against X. The Nintendo View glyph is the real minus sign
    // U+2212, not a hyphen, so an ASCII "-" would fail.
    const Case cases[] = {
        {B::Confirm, "A", "", "B"},       {B::Back, "B", "", "A"},          {B::Primary, "Y", "", "X"},
        {B::Sections, "LB  RB", "L1  R1", "L  R"}, {B::Menu, "Menu", "Options", "+"}, {B::View, "View", "Create", "\u2212"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(controller::glyph_text(c.button, PadFamily::Xbox), c.xbox);
        EXPECT_EQ(controller::glyph_text(c.button, PadFamily::PlayStation), c.playstation);
        EXPECT_EQ(controller::glyph_text(c.button, PadFamily::Nintendo), c.nintendo);
    }
}

TEST(PadHints, TheBarShowsEachFamilysGlyphs)
{
    toolkit::Headless ui(ui::install_fonts);
    const std::vector<HintEntry> entries = {{B::Confirm, "Select"}, {B::Back, "Back"}, {B::Sections, "Sections"}};
    struct Case {
        PadFamily family;
        ImU32 confirm_disc;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {PadFamily::Xbox, IM_COL32(96, 186, 70, 255), {"A", "Select", "B", "Back", "LB  RB", "Sections"}},
        {PadFamily::PlayStation, IM_COL32(52, 52, 52, 255), {"Select", "Back", "L1  R1", "Sections"}},
        {PadFamily::Nintendo, IM_COL32(70, 70, 70, 255), {"B", "Select", "A", "Back", "L  R", "Sections"}},
    };
    for (const Case& c : cases) {
        // Overwritten on each pass, so after the loop it holds the sizes of the last frame, the
        // same frame the drawn texts and bounds are read from.
        std::vector<controller::GlyphLabel> widths;
        for (int i = 0; i < 3; ++i) // fonts are baked on the first frames
            ui.frame([&](const toolkit::Context& ctx) {
                controller::draw_pad_hints(ctx, c.family, entries, toolkit::Point{100, 600});
                widths = controller::hint_glyphs(ctx, entries, c.family);
            });
        EXPECT_EQ(ui.text_strings(), c.texts);
        // Shapes are found by exact colour, so a changed disc colour shows up here as a missing
        // shape before any position is compared.
        const auto disc = ui.color_bounds(c.confirm_disc);
        ASSERT_TRUE(disc);
        // The first disc starts at anchor x + 14, on the bar's middle line.
        EXPECT_NEAR(disc->min.x, 114, 1.5f);
        EXPECT_NEAR(disc->center().y, 600, 1.0f);
        ASSERT_EQ(widths.size(), 3u);
        EXPECT_EQ(widths[0].glyph_width, 22);
        // Sections has a text such as "LB  RB" for its glyph, so its width has a minimum of 24
        // instead of the fixed 22 of a round button.
        EXPECT_GE(widths[2].glyph_width, 24);
        // The panel: 28 wider than its content, 36 high.
        float content = 18 * 2;
        // Three entries have two gaps of 18 between them, the 36 that `content` starts with. Each
        // entry then adds its glyph, 7 points of space and its label; a round glyph with a
        // 40-point label would add 22 + 7 + 40 = 69.
        for (const auto& w : widths) content += w.glyph_width + 7 + w.label_width;
        const auto panel = ui.color_bounds(IM_COL32(30, 30, 35, 245));
        ASSERT_TRUE(panel);
        EXPECT_NEAR(panel->width(), content + 28, 1.5f);
        EXPECT_NEAR(panel->height(), 36, 1.5f);
    }
    // Without entries no text may be drawn, whatever family is connected.
    ui.frame([&](const toolkit::Context& ctx) { controller::draw_pad_hints(ctx, PadFamily::Xbox, {}, {100, 600}); });
    EXPECT_TRUE(ui.text_strings().empty());
}

TEST(PadRing, CornerRadius)
{
    // The argument is a widget's height plus the 3 points the ring grows on either side. The
    // results fit half of that, truncated and held to 9: 46 gives 9 rather than 23, 16 gives 8,
    // and 17 gives 8 rather than 8.5.
    EXPECT_EQ(controller::ring_radius(40 + 6), 9);
    EXPECT_EQ(controller::ring_radius(10 + 6), 8);
    EXPECT_EQ(controller::ring_radius(11 + 6), 8); // truncated
    EXPECT_EQ(controller::ring_radius(0), 0);
}

// The core's records and the main window's choices the pad reads, without an application.
class PadFrame : public ::testing::Test {
protected:
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    std::optional<std::size_t> selected;
    launcher::Page page = launcher::Page::Home;
    std::optional<std::string> app_settings;
    controller::PadUi pad;
    // Known only after a first `frame()`, so a test must draw once before it can focus the button.
    toolkit::Id button = 0;

    void frame(bool text_field = false)
    {
        ui.frame_in_window([&](const toolkit::Context& ctx) {
            // A fixed place and size: the button covers x 200 to 300 and y 200 to 240, the numbers
            // the ring's expected edges are counted from.
            ImGui::SetCursorScreenPos(ImVec2(200, 200));
            ImGui::Button("Play", ImVec2(100, 40));
            // Reads the id of the item submitted last, so it has to follow the button directly.
            button = ImGui::GetItemID();
            const launcher::CoreView view = core.view();
            controller::draw_pad_focus({view, selected, page, app_settings, false}, pad, ctx);
        });
    }
    controller::UiStateKey key()
    {
        const launcher::CoreView view = core.view();
        return controller::pad_ui_hash({view, selected, page, app_settings, false});
    }
    void take(ui::SocialUi& social, ui::Actions& actions)
    {
        // The profile flag is fixed at false, so Back here acts on the app page or the page, never
        // on a profile.
        const launcher::CoreView view = core.view();
        controller::take_queued_pad_actions({view, selected, page, app_settings, false}, pad, social, actions);
    }
};

// The same with a hub, which opens a profile page.
using PadOverProfile = PadFrame;

TEST_F(PadFrame, TheRingSurroundsTheFocusedWidgetOnlyInPadMode)
{
    const ImU32 ring = IM_COL32(0, 116, 228, 255);
    const ImU32 glow = IM_COL32(0, 116, 228, 71);
    frame();
    // Focus needs the id from the frame before, and the ring can only show in a frame drawn
    // afterwards; hence a `frame()` on both sides.
    ASSERT_TRUE(toolkit::focus_widget(button));
    frame();
    EXPECT_FALSE(ui.color_bounds(glow)); // the mouse drives: no ring
    pad.pad_mode = true;
    frame();
    const auto box = ui.color_bounds(glow);
    // With the numbers below, the left edge is expected near 191 and the bottom edge near 249.
    ASSERT_TRUE(box);
    // Grown by 3, the glow 2 further out with a 4-point stroke outside that.
    EXPECT_NEAR(box->min.x, 200 - 3 - 2 - 4, 1.5f);
    EXPECT_NEAR(box->max.y, 240 + 3 + 2 + 4, 1.5f);
    EXPECT_TRUE(ui.color_bounds(ring));
    // No pad connected here: no hints bar.
    EXPECT_FALSE(ui.find_text("Select"));

    // Only a remembered widget: a thinner, fainter ring.
    pad.remembered = button;
    // Dear ImGui's internal switch that hides its navigation highlight. With it set, the focused
    // button no longer gets the full ring, and what is drawn comes from `pad.remembered`, at alpha
    // 128 and without a glow.
    ImGui::GetCurrentContext()->NavDisableHighlight = true;
    frame();
    EXPECT_FALSE(ui.color_bounds(glow));
    EXPECT_TRUE(ui.color_bounds(IM_COL32(0, 116, 228, 128)));
}

TEST_F(PadFrame, QueuedActionsBecomeInterfaceActions)
{
    // The two apps differ in what Primary means: alpha has a build but no install, so it is
    // installed; beta is installed at its newest version, so it is launched.
    core.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    core.apps[0].newest = test::sample_build("alpha", "1.0");
    core.install("beta", "2.0");
    core.apps[1].newest = test::sample_build("beta", "2.0");
    struct Case {
        std::string name;
        std::optional<std::size_t> selected;
        launcher::Page page;
        std::vector<PadAction> queued;
        std::vector<std::string> expected;
    };
    // Turns an action into a short text so that a failed comparison is readable. `get` gives null
    // for another kind of action, so the first match decides. An `OpenApp` without an app closes
    // the app page and reads "open none"; pages appear as their enum number.
    auto describe = [](const UiAction& a) -> std::string {
        if (const auto* open = a.get<UiAction::OpenApp>()) return "open " + open->app.value_or("none");
        if (const auto* show = a.get<UiAction::ShowPage>()) return "page " + std::to_string(static_cast<int>(show->page));
        if (const auto* install = a.get<UiAction::Install>()) return "install " + install->app;
        if (const auto* launch = a.get<UiAction::Launch>()) return "launch " + launch->app;
        if (const auto* mode = a.get<UiAction::BigPictureMode>()) return mode->on ? "big picture on" : "big picture off";
        return "other";
    };
    // An open app comes before the page: the first case has both, and Back closes just the app.
    // Index 7 lies past the two apps, and Primary then does nothing. The last case shows that one
    // action does not affect the next while the queue is being turned into actions, as `selected`
    // stays 0 throughout.
    const std::vector<Case> cases = {
        {"back from an app page", 0, launcher::Page::Store, {PadAction::Back}, {"open none"}},
        {"back from a page", std::nullopt, launcher::Page::Stats, {PadAction::Back}, {"page 0"}},
        {"back at home", std::nullopt, launcher::Page::Home, {PadAction::Back}, {}},
        {"install the open app", 0, launcher::Page::Home, {PadAction::Primary}, {"install alpha"}},
        {"play the open app", 1, launcher::Page::Home, {PadAction::Primary}, {"launch beta"}},
        {"no app open", std::nullopt, launcher::Page::Home, {PadAction::Primary}, {}},
        {"an index past the list", 7, launcher::Page::Home, {PadAction::Primary}, {}},
        {"in order", 0, launcher::Page::Home, {PadAction::Primary, PadAction::Back, PadAction::BigPicture},
         {"install alpha", "open none", "big picture on"}},
    };
    for (const Case& c : cases) {
        selected = c.selected;
        page = c.page;
        pad.pad_actions = c.queued;
        ui::Actions actions;
        ui::SocialUi social;
        take(social, actions);
        std::vector<std::string> got;
        for (const UiAction& a : actions) got.push_back(describe(a));
        EXPECT_EQ(got, c.expected) << c.name;
        // The queue is emptied even when nothing came of it, otherwise a Back at home would take
        // effect later on another page.
        EXPECT_TRUE(pad.pad_actions.empty());
    }
}

TEST_F(PadFrame, TheUiStateKey)
{
    core.set_apps({test::sample_app("alpha", "Alpha")});
    core.apps[0].newest = test::sample_build("alpha", "1.0");
    const auto home = key();
    EXPECT_FALSE(home.can_go_back);
    EXPECT_FALSE(home.primary_action);
    EXPECT_FALSE(home.panel_open);
    // The same state must give the same hash each time, because the pump files its focus history
    // under it and would not find a widget again otherwise.
    EXPECT_EQ(key().hash, home.hash);
    page = launcher::Page::Store;
    const auto store = key();
    EXPECT_TRUE(store.can_go_back);
    EXPECT_NE(store.hash, home.hash);
    // The page stays on Store, so the changes add up: page, then app, then the app's settings, and
    // each step has to change the hash.
    selected = 0;
    const auto app_page = key();
    EXPECT_EQ(app_page.primary_action, "Install");
    EXPECT_NE(app_page.hash, store.hash);
    app_settings = "alpha";
    EXPECT_NE(key().hash, app_page.hash);
}

TEST_F(PadOverProfile, AnOpenProfileIsWhatBackLeavesFirst)
{
    core.set_apps({test::sample_app("alpha", "Alpha")});
    core.apps[0].newest = test::sample_build("alpha", "1.0");
    core.hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>(); }, "", util::Repaint{});
    // The status is set by hand, so the test does not wait for a server to answer.
    core.hub->shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
    ui::SocialUi social;
    reviews::SectionStates editors;
    ui::follow_hub(social, editors, core.view());
    social.profile = profile::PageState{.user = 7};
    selected = 0; // the profile covers the app page it was opened from
    // Copies the fixture's choices, so it has to come after `selected` is set.
    const Shown shown{selected, page, app_settings};

    const auto app_page = ui_key(core.view(), shown);
    const auto key = ui_key(core.view(), shown, ui::shows_profile(social, core.view()));
    EXPECT_TRUE(key.can_go_back);
    EXPECT_FALSE(key.primary_action) << "the profile shows, not the app page";
    EXPECT_NE(key.hash, app_page.hash);

    // Both are queued over the profile. Primary is dropped because the app page is covered, and
    // Back clears `social.profile` directly instead of pushing an action.
    pad.pad_actions = {PadAction::Primary, PadAction::Back};
    ui::Actions actions;
    take_queued(core.view(), shown, pad, social, actions);
    EXPECT_TRUE(actions.empty()) << "no install under a profile; Back closes it in place";
    EXPECT_FALSE(social.profile);
    // The same press once more: with the profile gone, it now closes the app page beneath.
    pad.pad_actions = {PadAction::Back};
    take_queued(core.view(), shown, pad, social, actions);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_TRUE(actions[0].is<UiAction::OpenApp>());
}

TEST_F(PadFrame, TheGlyphSettingForcesAFamily)
{
    EXPECT_EQ(controller::hint_family(core.view()), PadFamily::Xbox) << "no reader: the default family";
    // The setting alone decides here, since there is still no reader to tell a family from.
    core.state.input.glyphs = controllers::GlyphStyle::Nintendo;
    EXPECT_EQ(controller::hint_family(core.view()), PadFamily::Nintendo);
    core.state.input.glyphs = controllers::GlyphStyle::PlayStation;
    EXPECT_EQ(controller::hint_family(core.view()), PadFamily::PlayStation);
}

// The main window as it runs, its pad events handed to the pump before each frame.
class PadWindow : public ::testing::Test {
protected:
    toolkit::Headless ui{ui::install_fonts};
    // Built from the context of `ui`, so it must stay declared after it.
    test::AppFixture fx{ui.ctx()};
    ui::FrameUi own;
    // Events for the next frame's pump. The hook takes them out as it reads them, so a press is
    // seen by one frame and not repeated.
    std::vector<pad::NavEvent> pending;

    PadWindow()
    {
        fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta"),
                     test::sample_app("gamma", "Gamma"), test::sample_app("delta", "Delta")});
        ui.set_raw_input_hook([this](const toolkit::Context& ctx) {
            toolkit::with_raw_input(ctx, [&](toolkit::RawInput& raw) {
                controller::PumpWorld world;
                world.events = std::exchange(pending, {});
                // Computed before the frame is drawn, so it describes the window's choices as the
                // previous frame left them.
                world.key = controller::pad_ui_hash(ui::pad_view(launcher::core_view(fx.app()), own));
                // The pump and the drawn window share `own.pad`: what the pump changes here is
                // what the ring is drawn from in the same frame.
                controller::pump(own.pad, ctx, raw, world, ctx.now());
            });
        });
    }
    toolkit::Headless::Draw window()
    {
        // Holds `this`, so the result must not outlive the fixture.
        return [this](const toolkit::Context& ctx) { test::run_frame(fx.app(), own, ctx); };
    }
    // One press, then the frames that see it through.
    std::optional<toolkit::WidgetRecord> press(controller::Direction d)
    {
        pending = {pad::NavEvent{pad::NavCode::Move, static_cast<std::int8_t>(d), 0}};
        // The first of the four frames consumes the event; the others let the focus move and its
        // ring be drawn before anything is measured.
        ui.frames(4, window());
        const auto id = toolkit::focused_widget();
        if (!id) return std::nullopt;
        return toolkit::widget_now(*id);
    }
};

TEST_F(PadWindow, TheFirstPressRingsTheFirstVisibleItemAndTheNextMovesOn)
{
    const ImU32 glow = IM_COL32(0, 116, 228, 71);
    for (const launcher::Page page : {launcher::Page::Home, launcher::Page::Store}) {
        SCOPED_TRACE(static_cast<int>(page));
        own.page = page;
        // Fresh pad state and a cleared ImGui focus make both pages start with nothing focused.
        // Without this, the press on Store would move on from the widget focused on Home instead
        // of landing on the first one.
        own.pad = {};
        ImGui::GetCurrentContext()->NavId = 0;
        ui.frames(3, window());
        const auto first = press(controller::Direction::Down);
        ASSERT_TRUE(first);
        // The first item of the central area in reading order: the update strip's button at its
        // top (24 to 64 points down), not the scroll area that holds the page.
        EXPECT_GE(first->rect.min.x, 264);
        EXPECT_GE(first->rect.min.y, 24);
        EXPECT_LE(first->rect.max.y, 64);
        const auto ring = ui.color_bounds(glow);
        ASSERT_TRUE(ring);
        // The glow's outer edge should lie 3 + 2 + 4 = 9 points outside the widget. The four
        // checks accept 5 to 12, so the ring has to surround this widget closely and not some
        // larger area.
        EXPECT_LE(ring->min.x, first->rect.min.x - 5);
        EXPECT_GE(ring->max.y, first->rect.max.y + 5);
        EXPECT_GE(ring->min.x, first->rect.min.x - 12);
        EXPECT_LE(ring->max.y, first->rect.max.y + 12);
    }
    // On the store the next press goes down to the sort menu under the button.
    const auto first = toolkit::widget_now(*toolkit::focused_widget());
    // The loop ended on Store with its first widget still focused. That widget's record is read
    // before this press, which moves the focus away from it.
    const auto next = press(controller::Direction::Down);
    ASSERT_TRUE(first && next);
    EXPECT_NE(next->id, first->id);
    EXPECT_GT(next->rect.min.y, first->rect.max.y);
}

} // namespace
