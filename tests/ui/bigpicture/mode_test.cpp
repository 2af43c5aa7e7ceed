// Entering and leaving big picture mode (zoom, full screen, a game's page over it) and the frame's
// steps in headless frames.

#include "bp_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string_view>

#include <imgui_internal.h>

#include "main/app.hpp"
#include "main/drain.hpp"
#include "toasts/stack.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/rect.hpp"

namespace {

using pad::NavCode;

class BigPictureMode : public test::BigPictureFixture {};
// The same with a launcher behind it, whose drain takes what the frame pushed.
class BigPictureModeOverTheApp : public test::BigPictureAppFixture {};

TEST_F(BigPictureMode, EnteringAndLeavingRestoreTheZoom)
{
    const toolkit::Context& ctx = ui.ctx();
    ctx.set_zoom(1.25f);
    bigpicture::enter(big_picture, ctx, true);
    ASSERT_TRUE(big_picture);
    EXPECT_TRUE(ctx.fullscreen());
    EXPECT_TRUE(record().switched_fullscreen);
    EXPECT_FLOAT_EQ(record().zoom_before, 1.25f);

    record().tab = bigpicture::Tab::Store;
    bigpicture::enter(big_picture, ctx, true);
    EXPECT_EQ(record().tab, bigpicture::Tab::Store) << "entering twice keeps the first record";

    ctx.set_zoom(1.5f);
    bigpicture::exit(big_picture, ctx);
    EXPECT_FALSE(big_picture);
    EXPECT_FLOAT_EQ(ctx.zoom(), 1.25f);
    EXPECT_FALSE(ctx.fullscreen()) << "entering made it full screen, so leaving undoes that";
    bigpicture::exit(big_picture, ctx); // off already: nothing
    EXPECT_FLOAT_EQ(ctx.zoom(), 1.25f);

    // Already full screen: leaving keeps it so, but the zoom still comes back.
    ctx.set_fullscreen(true);
    bigpicture::enter(big_picture, ctx, true);
    EXPECT_FALSE(record().switched_fullscreen);
    ctx.set_zoom(2);
    bigpicture::exit(big_picture, ctx);
    EXPECT_TRUE(ctx.fullscreen());
    EXPECT_FLOAT_EQ(ctx.zoom(), 1.25f);
}

TEST_F(BigPictureMode, FittingZoom)
{
    struct Case {
        float height, zoom;
        std::optional<float> result;
    };
    for (const Case& c : std::vector<Case>{{720, 1, std::nullopt}, {400, 1, 0.75f}, {1080, 1, 1.5f}, {720, 1.5f, std::nullopt},
                                           {726, 1, std::nullopt}, {3600, 1, 4.0f}, {0, 1, std::nullopt}})
        EXPECT_EQ(bigpicture::fitting_zoom(c.height, c.zoom), c.result) << c.height << " at " << c.zoom;
}

// A game's page over it: the guide enters without full screen; going back to the game leaves again.
TEST_F(BigPictureMode, GamePageFromOutside)
{
    apps({"Alpha"});
    const toolkit::Context& ctx = ui.ctx();
    bigpicture::open_app_page(view(), big_picture, ctx, "a0");
    ASSERT_TRUE(big_picture);
    EXPECT_FALSE(ctx.fullscreen());
    ASSERT_TRUE(record().outside);
    EXPECT_TRUE(record().outside->entered_for_it);
    bigpicture::open_app_page(view(), big_picture, ctx, "a0");
    EXPECT_TRUE(record().outside->entered_for_it) << "a second guide press keeps the first's flag";
    bigpicture::close_app_page(big_picture, ctx);
    EXPECT_FALSE(big_picture);

    // Already on: the mode stays after the game page closes.
    bigpicture::enter(big_picture, ctx, false);
    bigpicture::open_app_page(view(), big_picture, ctx, "a0");
    EXPECT_FALSE(record().outside->entered_for_it);
    bigpicture::close_app_page(big_picture, ctx);
    ASSERT_TRUE(big_picture);
    EXPECT_FALSE(record().menu);
    EXPECT_FALSE(record().outside);
}

TEST_F(BigPictureModeOverTheApp, FrameTakesTheMainWindowsAppPageAndTheKeys)
{
    apps({"Alpha", "Beta"});
    app().open_app = "a1"; // an app page opened in the normal window
    enter();
    std::vector<pad::NavEvent> queued;
    ui::Actions out;
    ui.frame([&](const toolkit::Context& ctx) { out = frame(ctx, queued); });
    ASSERT_TRUE(big_picture);
    ASSERT_TRUE(record().details);
    EXPECT_EQ(record().details->app_id, "a1");
    EXPECT_TRUE(app().open_app) << "the frame changes no field of the application";
    launcher::apply_actions(app(), out);
    EXPECT_FALSE(app().open_app) << "the main window shows no app page afterwards";

    // The pad's queued events and the keys of the frame go through the same handler, in order.
    queued.push_back({NavCode::Back, 0, 0});
    ui.key(ImGuiKey_F, true);
    ui.frame([&](const toolkit::Context& ctx) { out = frame(ctx, queued); });
    ui.key(ImGuiKey_F, false);
    EXPECT_TRUE(queued.empty());
    EXPECT_FALSE(record().details) << "back closed the details page";
    ASSERT_EQ(out.size(), 1u) << "F on the details page's focused action favourites Beta";
    EXPECT_EQ(out[0].get<launcher::UiAction::SetFavorite>()->app, "a1");

    // F11 leaves after the frame, restoring the zoom.
    ui.key(ImGuiKey_F11, true);
    ui.frame([&](const toolkit::Context& ctx) { out = frame(ctx, queued); });
    ui.key(ImGuiKey_F11, false);
    EXPECT_FALSE(big_picture);
    EXPECT_FLOAT_EQ(ui.ctx().zoom(), 1);
}

TEST_F(BigPictureMode, FrameZoomFollowsTheScreenHeight)
{
    enter();
    std::vector<pad::NavEvent> queued;
    ui.frame([&](const toolkit::Context& ctx) { frame(ctx, queued); });
    EXPECT_FLOAT_EQ(ui.ctx().zoom(), 1) << "a 720-point-high screen stays at zoom 1";
    bigpicture::exit(big_picture, ui.ctx());
}

// No friends dock over big picture: its place is a point 64 left of and 56 above the corner,
// which the notice cards stack above.
TEST_F(BigPictureMode, FrameKeepsTheDocksPlaceInTheCorner)
{
    apps({"Alpha"});
    enter();
    std::vector<pad::NavEvent> queued;
    ui.frame([&](const toolkit::Context& ctx) { frame(ctx, queued); });
    const toolkit::Rect* dock = ui.ctx().memory().temp<toolkit::Rect>(toolkit::make_id("friends-dock"));
    ASSERT_TRUE(dock);
    EXPECT_FLOAT_EQ(dock->max.x, 1280 - 64);
    EXPECT_FLOAT_EQ(dock->min.y, 720 - 56);
    EXPECT_FLOAT_EQ(dock->width(), 1);
    EXPECT_FLOAT_EQ(dock->height(), 1);
    bigpicture::exit(big_picture, ui.ctx());
}

class TallScreen : public test::BigPictureFixture {
protected:
    TallScreen() : BigPictureFixture({1920, 1080}) {}
};

TEST_F(TallScreen, ZoomFitsAndLeavingRestoresIt)
{
    enter();
    std::vector<pad::NavEvent> queued;
    ui.frames(2, [&](const toolkit::Context& ctx) { frame(ctx, queued); });
    EXPECT_FLOAT_EQ(ui.ctx().zoom(), 1.5f);
    float seen_height = 0;
    ui.frame([&](const toolkit::Context&) { seen_height = ImGui::GetIO().DisplaySize.y; });
    EXPECT_FLOAT_EQ(seen_height, 720) << "the interface sees 720 points";
    bigpicture::exit(big_picture, ui.ctx());
    EXPECT_FLOAT_EQ(ui.ctx().zoom(), 1);
}

TEST_F(BigPictureMode, ClicksActLikeTheirEvents)
{
    apps({"Alpha", "Beta"});
    enter();
    record().tab = bigpicture::Tab::Store;
    const bigpicture::PageLayout store = layout();
    EXPECT_FALSE(bigpicture::apply_click(view(), record(), store, bigpicture::click::ItemClicked{0, 1}, actions));
    ASSERT_TRUE(record().details);
    EXPECT_EQ(record().details->app_id, "a1") << "clicking a tile opens it as Enter does";

    record().details.reset();
    record().focus_in_page = true;
    record().tab_focus[2] = {{}, 0, 1, 1};
    bigpicture::apply_click(view(), record(), store, bigpicture::click::TabClicked{2}, actions);
    EXPECT_TRUE(record().focus_in_page) << "the current tab without a details page: nothing changes";
    bigpicture::apply_click(view(), record(), store, bigpicture::click::TabClicked{1}, actions);
    EXPECT_EQ(record().tab, bigpicture::Tab::Library);
    EXPECT_FALSE(record().focus_in_page);

    record().menu = bigpicture::big_picture_menu();
    EXPECT_TRUE(bigpicture::apply_click(view(), record(), store, bigpicture::click::MenuRowClicked{4}, actions))
        << "clicking Exit Big Picture";
    EXPECT_TRUE(actions.empty());
}

// One press acts once, on the page that showed when it came: confirming Home's "Game details"
// opens the details page and presses nothing on it, although the new page has an item (the
// star) where the button was. Each way of confirming, with the keys or the pad, in frames as the
// window runs them (the key goes down in one frame and up in the next).
struct ConfirmCase {
    const char* name;
    std::optional<ImGuiKey> key; // none: the pad's confirm button
    friend void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }
};

class BigPictureOnePress : public test::BigPictureFixture, public ::testing::WithParamInterface<ConfirmCase> {
protected:
    void step()
    {
        ui.frame([&](const toolkit::Context& ctx) {
            for (launcher::UiAction& a : frame(ctx, queued)) pushed.push_back(std::move(a));
        });
    }
    // One press of the case's kind: a key down for a frame, then up; or one pad event.
    void press(ImGuiKey key, pad::NavEvent pad_event)
    {
        if (GetParam().key) {
            ui.key(key, true);
            step();
            ui.key(key, false);
            step();
        } else {
            queued.push_back(pad_event);
            step();
            step();
        }
    }
    void right() { press(ImGuiKey_RightArrow, {NavCode::Move, static_cast<std::int8_t>(bigpicture::Direction::Right), 0}); }
    void confirm() { press(GetParam().key.value_or(ImGuiKey_None), {NavCode::Activate, 0, 0}); }
    std::size_t favourites_pushed() const
    {
        return static_cast<std::size_t>(std::count_if(pushed.begin(), pushed.end(), [](const launcher::UiAction& a) {
            return a.is<launcher::UiAction::SetFavorite>();
        }));
    }

    std::vector<pad::NavEvent> queued;
    ui::Actions pushed;
};

TEST_P(BigPictureOnePress, ConfirmOnGameDetailsOnlyOpensThePage)
{
    apps({"Nightly Runner"});
    enter();
    step();
    ASSERT_EQ(layout().rows.at(0).items.size(), 2u) << "the featured game's action and Game details";
    right();
    ASSERT_EQ(bigpicture::current_grid(record()).col, 1u);

    confirm();
    ASSERT_TRUE(record().details) << "the details page opened";
    EXPECT_EQ(record().details->app_id, "a0");
    EXPECT_TRUE(record().focus_in_page);
    const bigpicture::FocusGrid& focus = bigpicture::current_grid(record());
    EXPECT_EQ(focus.row, 0u);
    EXPECT_EQ(focus.col, 0u) << "the focus starts on the page's first item";
    EXPECT_EQ(favourites_pushed(), 0u) << "the star was not pressed";
    EXPECT_TRUE(pushed.empty());
    EXPECT_FALSE(record().menu);

    // On the page, a press acts once on the item the mode focuses.
    right();
    confirm();
    EXPECT_EQ(favourites_pushed(), 1u) << "the star, pressed once";
    EXPECT_EQ(pushed.size(), 1u);
    ASSERT_TRUE(record().details) << "the page stays";
    bigpicture::exit(big_picture, ui.ctx());
}

INSTANTIATE_TEST_SUITE_P(Inputs, BigPictureOnePress,
                         ::testing::Values(ConfirmCase{"Enter", ImGuiKey_Enter},
                                           ConfirmCase{"KeypadEnter", ImGuiKey_KeypadEnter},
                                           ConfirmCase{"Space", ImGuiKey_Space}, ConfirmCase{"Pad", std::nullopt}),
                         [](const ::testing::TestParamInfo<ConfirmCase>& info) { return std::string(info.param.name); });

// Every layer of the frame lies in the window it is drawn in, whatever the window's size and the
// zoom that follows from it: the tab strip, the hints bar and the notice cards.
TEST(BigPictureInAWindow, EveryLayerLiesInsideTheWindow)
{
    using namespace std::chrono_literals;
    for (const ImVec2 window : {ImVec2(1180, 720), ImVec2(900, 1000), ImVec2(1600, 1000)}) {
        SCOPED_TRACE(testing::Message() << window.x << " x " << window.y);
        toolkit::Headless frames(toolkit::Headless::Options{.display = window, .setup = ui::install_fonts});
        test::CoreParts core;
        core.set_apps({test::sample_app("a0", "Alpha"), test::sample_app("a1", "Beta")});
        test::PartsView view(core);
        bigpicture::Record big_picture;
        bigpicture::enter(big_picture, frames.ctx(), false);
        big_picture->entered_at = frames.now() - 10s;
        toasts::show(view.notices, toasts::Notice{.kind = toasts::Notice::Kind::Problem,
                                                  .name = "Your library could not be saved."});
        std::vector<pad::NavEvent> queued;
        controllers::ControllersUi controllers;
        ImVec2 display;
        std::vector<toolkit::Rect> cards;
        const auto draw = [&](const toolkit::Context& ctx) {
            (void)view.frame(big_picture, ctx, queued);
            display = ImGui::GetIO().DisplaySize;
            cards.clear();
            for (const ImGuiWindow* w : GImGui->Windows)
                if (w->Active && std::string_view(w->Name).starts_with("##notice"))
                    cards.push_back({w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)});
        };
        frames.frames(3, draw);
        frames.advance(1s); // past the cards' entry slide
        frames.frames(2, draw);
        const toolkit::Rect screen{ImVec2(0, 0), display};
        const auto inside = [&](const toolkit::Rect& r) {
            return r.min.x >= screen.min.x && r.min.y >= screen.min.y && r.max.x <= screen.max.x &&
                   r.max.y <= screen.max.y;
        };
        for (const char* text : {"Home", "Friends", "Back", "Menu", "Arrow keys to move · Enter to select"}) {
            const std::optional<toolkit::Rect> r = frames.text_rect(text);
            ASSERT_TRUE(r) << text;
            EXPECT_TRUE(inside(*r)) << text << " at " << r->min.x << "–" << r->max.x << " in " << display.x;
        }
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_TRUE(inside(cards[0])) << cards[0].min.x << "–" << cards[0].max.x << " in " << display.x;
        bigpicture::exit(big_picture, frames.ctx());
    }
}

} // namespace
