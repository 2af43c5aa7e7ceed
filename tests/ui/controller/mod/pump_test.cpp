#include <map>
#include <string>

#include <gtest/gtest.h>
#include <imgui.h>

#include "main/app.hpp"
#include "main/app_test_helpers.hpp"
#include "presence/presence.hpp"
#include "support/app_fixture.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/bigpicture/view.hpp"
#include "ui/controller/mod/pump.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/focus.hpp"
#include "ui/toolkit/headless.hpp"
#include "util/fingerprint.hpp"

namespace {

using controller::Direction;
using controller::FocusCandidate;
using controller::PadAction;
using pad::NavCode;
using pad::NavEvent;
using toolkit::Rect;

NavEvent move(Direction d) { return NavEvent{NavCode::Move, static_cast<std::int8_t>(d), 0}; }
NavEvent ev(NavCode code) { return NavEvent{code, 0, 0}; }
const NavEvent up = move(Direction::Up), down = move(Direction::Down), left = move(Direction::Left),
               right = move(Direction::Right), activate = ev(NavCode::Activate);

struct Button {
    std::string name;
    ImVec2 pos;
    ImVec2 size{120, 40};
};

// A page of buttons in a full-screen main panel, with pads driving it through the pump.
class PadPage {
public:
    explicit PadPage(std::vector<Button> buttons) : buttons_(std::move(buttons))
    {
        ui.set_raw_input_hook([this](const toolkit::Context& ctx) {
            toolkit::with_raw_input(ctx, [&](toolkit::RawInput& raw) {
                raw.focused = focused;
                controller::PumpWorld world;
                world.events = std::exchange(pending_, {});
                world.key = key;
                world.running = running;
                world.summon_launcher = [this] { return ++summoned, true; };
                world.big_picture = big_picture;
                world.over_game = over_game;
                world.return_to_game = [this] { return ++returned, true; };
                controller::pump(pad, ctx, raw, world, ctx.now());
            });
        });
        frame();
        frame();
    }

    void frame()
    {
        ui.frame([&](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("page", nullptr,
                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus |
                             ImGuiWindowFlags_NoSavedSettings);
            for (const Button& b : buttons_) {
                ImGui::SetCursorScreenPos(b.pos);
                if (ImGui::Button(b.name.c_str(), b.size)) clicked.push_back(b.name);
                if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) details.push_back(b.name);
                ids[b.name] = ImGui::GetItemID();
                if (sections.contains(b.name)) controller::register_section(ctx, ImGui::GetItemID(), sections[b.name]);
            }
            if (extra) extra(ctx);
            ImGui::End();
        });
    }

    // The events reach the next frame's pump; a few frames follow so that presses and releases
    // are seen.
    void send(std::vector<NavEvent> events)
    {
        pending_ = std::move(events);
        for (int i = 0; i < 4; ++i) frame();
    }

    void set_layout(std::vector<Button> buttons)
    {
        buttons_ = std::move(buttons);
        ids.clear();
    }

    std::string focused_name() const
    {
        const auto id = toolkit::focused_widget();
        for (const auto& [name, widget] : ids)
            if (id && widget == *id) return name;
        return "";
    }

    toolkit::Headless ui;
    controller::PadUi pad;
    controller::UiStateKey key;
    bool running = false;
    bool focused = true;
    int summoned = 0;
    bool big_picture = false;
    bool over_game = false;
    int returned = 0;
    std::vector<std::string> clicked, details;
    std::map<std::string, toolkit::Id> ids;
    std::map<std::string, bool> sections;
    std::function<void(const toolkit::Context&)> extra;

private:
    std::vector<Button> buttons_;
    std::vector<NavEvent> pending_;
};

std::vector<Button> grid()
{
    return {{"A", {100, 100}}, {"B", {300, 100}}, {"C", {100, 300}}, {"D", {300, 300}}};
}

TEST(PadPump, MovesFocusAndClicksTheRightWidget)
{
    struct Case {
        std::string name;
        std::vector<Button> layout;
        std::vector<std::vector<NavEvent>> steps; // each step's events reach one frame
        std::string focused;
        std::vector<std::string> clicked;
    };
    const std::vector<Case> cases = {
        // Nothing focused: the first move only puts focus on the first widget in reading order.
        {"first move lands", grid(), {{right}}, "A", {}},
        {"right", grid(), {{right}, {right}}, "B", {}},
        {"around the grid", grid(), {{down}, {right}, {down}, {left}, {up}}, "A", {}},
        {"activate the focused", grid(), {{down}, {right}, {activate}}, "B", {"B"}},
        {"activate with nothing focused only focuses", grid(), {{activate}}, "A", {}},
        {"no neighbour keeps focus", grid(), {{down}, {left}, {up}}, "A", {}},
        {"several events in one frame", grid(), {{down, right, down, activate}}, "D", {"D"}},
        // Of two candidates at an equal score the earlier one in drawing order wins.
        {"equal scores", {{"M", {100, 200}}, {"N", {400, 100}}, {"O", {400, 300}}}, {{right}, {right}}, "N", {}},
        // Up from the lower row goes to the button straight above, not the nearer diagonal one.
        {"straight over diagonal",
         {{"top-left", {100, 100}}, {"top-right", {260, 100}}, {"bottom", {100, 200}}},
         {{down}, {down}, {up}},
         "top-left",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadPage page(c.layout);
        for (const auto& step : c.steps) page.send(step);
        EXPECT_EQ(page.focused_name(), c.focused);
        EXPECT_EQ(page.clicked, c.clicked);
        EXPECT_TRUE(page.pad.pad_mode);
    }
}

TEST(PadPump, DetailsClicksTheSecondaryButtonAndRemembersTheWidget)
{
    PadPage page(grid());
    page.key.hash = 77;
    page.send({right, right, ev(NavCode::Details)});
    EXPECT_EQ(page.details, std::vector<std::string>{"B"});
    EXPECT_TRUE(page.clicked.empty());
    ASSERT_EQ(page.pad.focus_history.size(), 1u);
    EXPECT_EQ(page.pad.focus_history[0].first, 77u);
    EXPECT_EQ(page.pad.focus_history[0].second, page.ids["B"]);
    // The synthetic pointer is withdrawn 350 ms later.
    page.ui.advance(std::chrono::milliseconds(400));
    page.frame();
    EXPECT_FALSE(page.pad.pointer_hide_at);
    EXPECT_FALSE(ImGui::IsMousePosValid());
}

TEST(PadPump, SectionsSwitchWithWrapAround)
{
    struct Case {
        std::map<std::string, bool> sections;
        NavCode code;
        std::string target;
    };
    const Case cases[] = {
        {{{"A", false}, {"B", false}, {"C", false}, {"D", false}}, NavCode::PrevSection, "D"},
        {{{"A", false}, {"B", false}, {"C", false}, {"D", false}}, NavCode::NextSection, "A"},
        {{{"A", false}, {"B", false}, {"C", false}, {"D", true}}, NavCode::NextSection, "A"},
        {{{"A", false}, {"B", true}, {"C", false}, {"D", false}}, NavCode::PrevSection, "A"},
    };
    for (const Case& c : cases) {
        PadPage page(grid());
        page.sections = c.sections;
        page.frame();
        page.send({ev(c.code)});
        EXPECT_EQ(page.focused_name(), c.target);
        EXPECT_EQ(page.clicked, std::vector<std::string>{c.target});
    }
}

TEST(PadPump, BackAndPrimaryAreQueuedByTheUiState)
{
    PadPage page(grid());
    page.send({ev(NavCode::Back), ev(NavCode::Favourite)});
    EXPECT_TRUE(page.pad.pad_actions.empty()); // Home, nothing open, no main action

    page.key.can_go_back = true;
    page.key.primary_action = "Play";
    page.send({ev(NavCode::Back), ev(NavCode::Favourite), ev(NavCode::View)});
    EXPECT_EQ(page.pad.pad_actions, (std::vector<PadAction>{PadAction::Back, PadAction::Primary, PadAction::BigPicture}));
}

TEST(PadPump, ActivationHistoryKeepsTheNewest32)
{
    PadPage page(grid());
    page.send({right});
    for (std::uint64_t i = 0; i < 33; ++i) {
        page.key.hash = i;
        page.send({activate});
    }
    ASSERT_EQ(page.pad.focus_history.size(), 32u);
    EXPECT_EQ(page.pad.focus_history.front().first, 1u);
    EXPECT_EQ(page.pad.focus_history.back().first, 32u);
}

TEST(PadPump, FocusComesBackToTheWidgetActivatedInTheSameState)
{
    PadPage page(grid());
    page.key.hash = 1;
    page.send({right, right, down, activate});
    ASSERT_EQ(page.focused_name(), "D");
    ASSERT_EQ(page.pad.focus_history.size(), 1u);
    // Another page (another UI state) without D: focus falls to its first widget.
    page.set_layout({{"X", {100, 100}}, {"Y", {300, 100}}});
    page.key.hash = 2;
    page.send({});
    EXPECT_EQ(page.focused_name(), "X");
    // Back in the first state: the widget activated there has focus again, and its entry is used up.
    page.set_layout(grid());
    page.key.hash = 1;
    page.send({});
    EXPECT_EQ(page.focused_name(), "D");
    EXPECT_TRUE(page.pad.focus_history.empty());
}

TEST(PadPump, GuideRules)
{
    struct Case {
        std::string name;
        bool running;
        bool focused;
        std::vector<NavEvent> events;
        int summoned;
        std::vector<PadAction> actions;
    };
    const NavEvent guide = ev(NavCode::Guide), held = ev(NavCode::BackStartHeld);
    const std::vector<Case> cases = {
        {"guide in the window enters big picture", false, true, {guide}, 0, {PadAction::BigPicture}},
        {"guide unfocused without a game does nothing", false, false, {guide}, 0, {}},
        {"held without a game is dropped", false, true, {held}, 0, {}},
        {"over a game, unfocused, both summon", true, false, {guide}, 1, {}},
        {"held over a game, unfocused", true, false, {held}, 1, {}},
        {"over a game, focused, guide is big picture", true, true, {guide}, 0, {PadAction::BigPicture}},
        {"over a game, focused, held summons", true, true, {held}, 1, {}},
        {"unfocused: other codes are dropped", true, false, {activate, ev(NavCode::View)}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadPage page(grid());
        page.running = c.running;
        page.focused = c.focused;
        page.send(c.events);
        EXPECT_EQ(page.summoned, c.summoned);
        EXPECT_EQ(page.pad.pad_actions, c.actions);
    }
}

// While big picture mode is on it takes the events; over a game's page the guide goes back to it.
TEST(PadPump, BigPictureTakesTheEvents)
{
    PadPage page(grid());
    page.big_picture = true;
    page.send({down, activate, ev(NavCode::Guide)});
    EXPECT_EQ(page.pad.big_picture_events, (std::vector<NavEvent>{down, activate, ev(NavCode::Guide)}));
    EXPECT_TRUE(page.pad.pad_actions.empty());
    EXPECT_EQ(page.focused_name(), "") << "the main window's focus does not move";

    page.pad.big_picture_events.clear();
    page.over_game = true;
    page.running = true;
    page.send({ev(NavCode::BackStart), ev(NavCode::Guide), left});
    EXPECT_EQ(page.returned, 1) << "the second within 700 ms is dropped";
    EXPECT_EQ(page.pad.big_picture_events, (std::vector<NavEvent>{left}));
}

TEST(PadPump, TwoGuidePressesWithin700msActOnce)
{
    PadPage page(grid());
    page.running = true;
    page.focused = false;
    page.send({ev(NavCode::Guide)});
    page.ui.advance(std::chrono::milliseconds(300));
    page.send({ev(NavCode::Guide)});
    EXPECT_EQ(page.summoned, 1);
    page.ui.advance(std::chrono::milliseconds(700));
    page.send({ev(NavCode::Guide)});
    EXPECT_EQ(page.summoned, 2);
}

TEST(PadPump, TheMouseEndsPadMode)
{
    struct Case {
        float jitter;
        bool pad_mode;
    };
    // The toolkit floors pointer positions to whole points, so 4 is the least that counts.
    for (const Case c : {Case{3.0f, true}, Case{4.0f, false}}) {
        PadPage page(grid());
        page.ui.mouse_move(ImVec2(600, 600));
        page.frame();
        page.send({right});
        ASSERT_TRUE(page.pad.pad_mode);
        page.ui.mouse_move(ImVec2(600 + c.jitter, 600));
        page.frame();
        EXPECT_EQ(page.pad.pad_mode, c.pad_mode) << c.jitter;
    }
    PadPage page(grid());
    page.send({right});
    page.ui.mouse_button(0, true);
    page.frame();
    EXPECT_FALSE(page.pad.pad_mode);
    EXPECT_FALSE(page.pad.remembered);
}

// The pump alone, on input the test hands it, between frames of a window.
class PumpOnly : public ::testing::Test {
protected:
    PadPage page{grid()};
    controller::PumpWorld world;
    toolkit::RawInput raw;

    std::vector<toolkit::InputEvent> wheels() const
    {
        std::vector<toolkit::InputEvent> out;
        for (const auto& e : raw.events)
            if (e.kind == toolkit::InputEvent::Kind::Wheel) out.push_back(e);
        return out;
    }
};

TEST_F(PumpOnly, StickScrollingUsesTheFrameTimeAtMost50ms)
{
    const auto t0 = page.ui.now();
    world.events = {NavEvent{NavCode::Scroll, 0, 50}};
    controller::pump(page.pad, page.ui.ctx(), raw, world, t0);
    EXPECT_TRUE(wheels().empty()); // the first frame has no time step
    raw.events.clear();
    controller::pump(page.pad, page.ui.ctx(), raw, world, t0 + std::chrono::seconds(2));
    ASSERT_EQ(wheels().size(), 1u);
    EXPECT_FLOAT_EQ(wheels()[0].delta.y, -1500.0f * 0.5f * 0.05f);
    EXPECT_FLOAT_EQ(wheels()[0].delta.x, 0.0f);
    // A zero scroll stops it and does not turn pad mode on by itself.
    page.pad.pad_mode = false;
    raw.events.clear();
    world.events = {NavEvent{NavCode::Scroll, 0, 0}};
    controller::pump(page.pad, page.ui.ctx(), raw, world, t0 + std::chrono::seconds(3));
    EXPECT_TRUE(wheels().empty());
    EXPECT_FALSE(page.pad.pad_mode);
}

TEST_F(PumpOnly, NothingReachesTheWindowWhileTheWizardReadsThePad)
{
    world.wizard = true;
    world.events = {right, activate, ev(NavCode::View)};
    controller::pump(page.pad, page.ui.ctx(), raw, world, page.ui.now());
    EXPECT_TRUE(raw.events.empty());
    EXPECT_TRUE(page.pad.pad_actions.empty());
    EXPECT_FALSE(page.pad.pad_mode);
}

// Over several running games the guide button goes to the first of them (the earliest started
// that is not being stopped): the launcher comes up on its page, and going back raises its window.
TEST(PadGuide, GoesToTheFirstRunningGame)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta"),
                 test::sample_app("gamma", "Gamma")});
    test::TempDir dir;
    app_test::FakePrograms programs(dir / "log");
    fx.app().presence.with_record([](presence::PresenceRecord& r) {
        r.running = {{"alpha", 1}, {"beta", 1}};
        r.processes[3] = {"gamma", std::nullopt, 4001, true}; // being stopped
        r.processes[4] = {"alpha", std::nullopt, 4002, false};
        r.processes[5] = {"beta", std::nullopt, 4003, false};
        r.processes[6] = {"alpha", std::nullopt, 4004, true}; // another copy, being stopped
    });
    std::shared_ptr<bigpicture::BigPicture> big_picture; // the window's record
    ui.frame([&](const toolkit::Context& ctx) { EXPECT_TRUE(controller::summon_launcher(ui::big_picture_view(launcher::frame_view(fx.app()), ui::FrameUi{}), big_picture, ctx)); });
    ASSERT_TRUE(big_picture);
    ASSERT_TRUE(big_picture->outside);
    EXPECT_EQ(big_picture->outside->app_id, "alpha");

    ui.frame([&](const toolkit::Context& ctx) { controller::return_to_game(launcher::core_view(fx.app()), big_picture, ctx); });
    const auto starts = programs.wait_for(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, "xdotool");
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"search", "--onlyvisible", "--pid", "4002", "windowactivate"}));
}

TEST(PadSpatial, TheNeighbourLiesWithin45Degrees)
{
    auto at = [](float x, float y, toolkit::Id id) {
        FocusCandidate c;
        c.widget = id;
        c.rect = Rect{ImVec2(x, y), ImVec2(x + 10, y + 10)};
        c.visible = c.rect;
        return c;
    };
    const Rect from{ImVec2(0, 0), ImVec2(10, 10)};
    // Exactly 45 degrees off to the right is still right.
    EXPECT_EQ(controller::spatial_neighbour(from, Direction::Right, {at(100, 100, 1)}, false, 0), 1u);
    EXPECT_FALSE(controller::spatial_neighbour(from, Direction::Right, {at(100, 100.5f, 1)}, false, 0));
    // Overlapping by half on an axis counts as in line on that axis.
    EXPECT_EQ(controller::spatial_neighbour(from, Direction::Right, {at(200, 4, 1), at(190, 60, 2)}, false, 0), 1u);
    // Covered candidates, the same rectangle and other layers (when restricted) are skipped.
    FocusCandidate covered = at(50, 0, 1);
    covered.covered = true;
    FocusCandidate other_layer = at(80, 0, 2);
    other_layer.layer = 9;
    EXPECT_FALSE(controller::spatial_neighbour(from, Direction::Right, {covered, other_layer, at(0, 0, 3)}, true, 0));
    EXPECT_EQ(controller::spatial_neighbour(from, Direction::Right, {covered, other_layer}, false, 0), 2u);
    // Nothing behind the direction.
    EXPECT_FALSE(controller::spatial_neighbour(from, Direction::Left, {at(100, 0, 1)}, false, 0));
}

TEST(PadPick, ReadingOrderAndPriorities)
{
    toolkit::Headless ui;
    auto cand = [](float x, float y, toolkit::Id id, toolkit::LayerOrder order = toolkit::LayerOrder::Background,
                   toolkit::Id layer = 1) {
        FocusCandidate c;
        c.widget = id;
        c.layer = layer;
        c.order = order;
        c.rect = Rect{ImVec2(x, y), ImVec2(x + 50, y + 20)};
        c.visible = c.rect;
        return c;
    };
    controller::PadScan scan;
    // Tops 12 points apart are one row: the left one wins; 12.5 apart the upper one.
    scan.candidates = {cand(200, 100, 1), cand(100, 112, 2)};
    EXPECT_EQ(controller::pick_focus_target(ui.ctx(), scan), 2u);
    scan.candidates = {cand(200, 100, 1), cand(100, 112.5f, 2)};
    EXPECT_EQ(controller::pick_focus_target(ui.ctx(), scan), 1u);

    // The preferred widget wins over reading order; a popup's first widget wins over both.
    scan.candidates = {cand(100, 100, 1), cand(300, 300, 2), cand(500, 500, 3, toolkit::LayerOrder::Foreground, 7),
                       cand(400, 500, 4, toolkit::LayerOrder::Foreground, 7)};
    controller::store_preferred(ui.ctx(), 2);
    EXPECT_EQ(controller::pick_focus_target(ui.ctx(), scan), 2u);
    scan.popup_open = true;
    scan.top_foreground = 7;
    EXPECT_EQ(controller::pick_focus_target(ui.ctx(), scan), 4u);
    // Without a top layer among them, the highest layer order above the lowest is taken.
    scan.top_foreground = 99;
    EXPECT_EQ(controller::pick_focus_target(ui.ctx(), scan), 4u);

    // The content area: the first widget of the lowest order that touches it.
    scan.popup_open = false;
    controller::store_preferred(ui.ctx(), 42);
    controller::store_content_rect(ui.ctx(), Rect{ImVec2(250, 250), ImVec2(900, 900)});
    EXPECT_EQ(controller::pick_focus_target(ui.ctx(), scan), 2u);
    controller::store_content_rect(ui.ctx(), Rect{ImVec2(350, 320), ImVec2(900, 900)}); // touches 2's corner
    EXPECT_EQ(controller::pick_focus_target(ui.ctx(), scan), 2u);
    controller::store_content_rect(ui.ctx(), Rect{ImVec2(800, 800), ImVec2(900, 900)});
    EXPECT_EQ(controller::pick_focus_target(ui.ctx(), scan), 1u);

    // Covered widgets and widgets without a visible part never take focus.
    for (auto& c : scan.candidates) c.covered = true;
    EXPECT_FALSE(controller::pick_focus_target(ui.ctx(), scan));
}

TEST(PadHash, EqualStatesHashAlike)
{
    EXPECT_EQ(util::siphash13("Home"), util::siphash13("Home"));
    EXPECT_NE(util::siphash13("Home"), util::siphash13("Store"));
}

} // namespace
