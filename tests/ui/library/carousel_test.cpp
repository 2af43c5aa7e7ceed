#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "page_support.hpp"
#include "support/drawn_vertices.hpp"
#include "support/test_support.hpp"
#include "ui/art_cache.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/library/carousel.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/picture.hpp"

namespace {

using namespace std::chrono_literals;
using test::pushed;
using test::SampleApp;

constexpr std::int64_t hour = 3600;
constexpr std::int64_t day = 24 * hour;

// Fresh apps, newest first in the pick: Alpha, then Beta, then Gamma.
const std::vector<SampleApp> fresh = {
    {"alpha", "Alpha Rally", "game", {platform::Os::Linux}, 1 * hour, {}, "1.2.0", "Drift through the night."},
    {"beta", "Beta Paint", "software", {platform::Os::Linux}, 2 * hour, 3 * day},
    {"gamma", "Gamma Tools", "", {platform::Os::Linux}, 3 * hour},
    {"stale", "Stale Quest", "game", {platform::Os::Linux}, 40 * day},
};

double seconds(toolkit::Context::Clock::time_point t)
{
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

struct Carousel : ::testing::Test {
    Carousel() { core.install_dir = programs.path(); }

    toolkit::Headless ui{ui::install_fonts};
    test::TempDir programs; // the installs' programs
    test::CoreParts core;
    test::PageStores stores;
    bool drew = false;
    test::PageFrames page{ui, core, stores,
                          [this](library::PagesState& own, const test::PageViews& views, const toolkit::Context& ctx,
                                 ui::Actions& actions) {
                              drew = carousel::draw(own.carousel, views.library, ctx, actions);
                          }};

    carousel::State& state() { return page.own.carousel; }
    // Frames a quarter of a second apart (the longest step the timer counts).
    void quarter_seconds(int n)
    {
        for (int i = 0; i < n; ++i) {
            ui.advance(234ms);
            page.frame();
        }
    }
    // The carousel's rectangle in the page window (default padding 8).
    toolkit::Rect rect() const
    {
        float width = 1180 - 16;
        return {ImVec2(8, 8), ImVec2(8 + width, 8 + std::clamp(width * 0.34f, 240.f, 320.f))};
    }
};

TEST(CarouselEase, CubicInThenOut)
{
    const std::pair<double, double> cases[] = {{0, 0}, {0.25, 0.0625}, {0.5, 0.5}, {0.75, 0.9375}, {1, 1}, {2, 1}};
    for (auto [q, e] : cases) EXPECT_NEAR(carousel::eased(q), e, 1e-12) << q;
}

TEST_F(Carousel, SlidesAreTheFreshAppsLatestFirst)
{
    test::set_library(core, fresh);
    auto slides = carousel::slides(core.view(), playtime::now_secs());
    ASSERT_EQ(slides.size(), 3u);
    EXPECT_EQ(slides[0].app, 0u);
    EXPECT_EQ(slides[1].app, 1u);
    EXPECT_EQ(slides[2].app, 2u);
    page.frame();
    EXPECT_TRUE(drew);
    EXPECT_TRUE(ui.find_text("NEW & UPDATED"));
    EXPECT_TRUE(ui.find_text("UPDATED v1.2.0"));
    EXPECT_TRUE(ui.find_text("Alpha Rally"));
    EXPECT_TRUE(ui.find_text("Drift through the night."));

    test::set_library(core, {{"old", "Old", "", {platform::Os::Linux}}});
    page.frame();
    EXPECT_FALSE(drew) << "no dated build: no slides, nothing drawn";
    EXPECT_TRUE(ui.texts().empty());
}

TEST_F(Carousel, CallToActionFollowsTheAppsState)
{
    test::set_library(core, fresh);
    test::install_program(core, "beta", "1.0");  // the newest: play
    test::install_program(core, "gamma", "0.5"); // older: update
    core.apps[3].newest.reset(); // nothing to install
    struct Case {
        std::size_t index;
        std::string text;
        ImU32 fill;
        bool install, launch;
    };
    const Case cases[] = {
        {0, "Install", ui::style::accent, true, false},
        {1, "▶  Play", ui::style::success, false, true},
        {2, "Update", ui::style::accent, true, false},
        {3, "View", IM_COL32(44, 44, 50, 255), false, false},
    };
    for (const Case& c : cases) {
        auto cta = carousel::slide_action(core.view(), c.index);
        EXPECT_EQ(cta.text, c.text) << c.index;
        EXPECT_EQ(cta.fill, c.fill) << c.index;
        ASSERT_EQ(cta.action.has_value(), c.install || c.launch) << c.index;
        if (c.install) {
            EXPECT_EQ(cta.action->get<ui::UiAction::Install>()->app, core.apps[c.index].app.id);
        }
        if (c.launch) {
            EXPECT_EQ(cta.action->get<ui::UiAction::Launch>()->app, core.apps[c.index].app.id);
        }
    }
    // Busy in any way: only the app page.
    core.apps[2].job.state = launcher::InstallJob::Checking{};
    EXPECT_EQ(carousel::slide_action(core.view(), 2).text, "View");
    ASSERT_TRUE(core.busy.try_insert("beta"));
    EXPECT_EQ(carousel::slide_action(core.view(), 1).text, "View");
    EXPECT_FALSE(carousel::slide_action(core.view(), 1).action);
}

TEST_F(Carousel, CoverCardOnlyOnSlidesAtLeast620Wide)
{
    test::set_library(core, fresh);
    util::RgbaImage image{4, 4, std::vector<std::uint8_t>(64, 200)};
    core.apps[0].art_images[art::index(art::ArtKind::Cover)] = std::make_shared<const util::RgbaImage>(image);
    // The card's shadow is the one black at alpha 150 a slide paints.
    for (float width : {619.f, 620.f}) {
        test::PageFrames slide(ui, core, stores,
                               [width](const test::PageViews& views, const toolkit::Context& ctx, ui::Actions&) {
                                   carousel::draw_slide(views.core, ctx, ImGui::GetWindowDrawList(),
                                                        {ImVec2(0, 0), ImVec2(width, 300)}, carousel::Slide{0, {}},
                                                        {}, true, ImVec2(0, 0));
                               });
        slide.frames(2);
        EXPECT_EQ(ui.color_bounds(IM_COL32(0, 0, 0, 150)).has_value(), width >= 620) << width;
        const toolkit::Texture* cover = ui::art_texture(ui.ctx(), core.apps[0], art::ArtKind::Cover);
        ASSERT_TRUE(cover);
        EXPECT_TRUE(ui.texture_bounds(cover->id())) << width;
    }
}

TEST_F(Carousel, TheHeroIsPaintedWithItsDepthAndTiltsWithThePointer)
{
    test::set_library(core, fresh);
    launcher::LibraryEntry& alpha = core.apps[0];
    util::RgbaImage image{300, 100, std::vector<std::uint8_t>(300 * 100 * 4, 200)};
    alpha.art_images[art::index(art::ArtKind::Hero)] = std::make_shared<const util::RgbaImage>(image);
    // Near on the left, far on the right.
    alpha.depth[art::index(art::ArtKind::Hero)] = art::DepthMap{2, 1, {1.f, 0.f}};
    for (ImVec2 tilt : {ImVec2(0, 0), ImVec2(1, 0)}) {
        test::PageFrames slide(ui, core, stores,
                               [tilt](const test::PageViews& views, const toolkit::Context& ctx, ui::Actions&) {
                                   carousel::draw_slide(views.core, ctx, ImGui::GetWindowDrawList(),
                                                        {ImVec2(0, 0), ImVec2(600, 200)}, carousel::Slide{0, {}},
                                                        {}, false, tilt);
                               });
        slide.frames(2);
        const toolkit::Texture* hero = ui::art_texture(ui.ctx(), alpha, art::ArtKind::Hero);
        ASSERT_TRUE(hero);
        const std::vector<ImDrawVert> seen = test::texture_vertices(ui.draw_data(), hero->id());
        ASSERT_FALSE(seen.empty());
        // The slide's rectangle exactly, from the 92% window of the crop.
        const ImDrawVert corner = test::top_left_vertex(seen);
        EXPECT_FLOAT_EQ(corner.pos.x, 0);
        EXPECT_FLOAT_EQ(corner.pos.y, 0);
        EXPECT_NEAR(corner.uv.y, 0.04f, 1e-4f);
        if (tilt.x == 0) {
            EXPECT_EQ(seen.size(), 6u); // one quad
            EXPECT_NEAR(corner.uv.x, 0.04f, 1e-4f);
            continue;
        }
        // Under tilt a fine mesh whose near left edge shifts by the whole margin.
        EXPECT_GT(seen.size(), 1000u);
        EXPECT_NEAR(corner.uv.x, 0.08f, 1e-4f);
        float right_u = 0;
        for (const ImDrawVert& v : seen)
            if (v.pos.x == 600 && v.pos.y == 0) right_u = v.uv.x;
        EXPECT_NEAR(right_u, 0.96f, 1e-4f); // the far right edge stays
    }
}

TEST_F(Carousel, DownloadingShowsViewAndThePercentage)
{
    test::set_library(core, fresh);
    core.apps[0].job.state = launcher::InstallJob::Downloading{0.4f};
    page.frame();
    EXPECT_TRUE(ui.find_text("View"));
    EXPECT_FALSE(ui.find_text("Details")) << "View has no action of its own";
    EXPECT_TRUE(ui.find_text("Downloading 40%"));
}

TEST_F(Carousel, TimerTurnsEverySixSecondsAndPausesWhileHovered)
{
    test::set_library(core, fresh);
    page.frame();
    quarter_seconds(23);
    EXPECT_EQ(state().current, 0u);
    quarter_seconds(2);
    EXPECT_EQ(state().current, 1u);
    EXPECT_EQ(state().previous, 0u);
    EXPECT_EQ(state().direction, 1.f);

    // Let the transition end, then hover for far longer than a slide lasts.
    quarter_seconds(3);
    double before = state().shown_for;
    page.hover(rect().center());
    quarter_seconds(40);
    EXPECT_EQ(state().current, 1u);
    EXPECT_DOUBLE_EQ(state().shown_for, before);

    // Leaving resumes from where it stopped.
    page.hover(ImVec2(1170, 700));
    quarter_seconds(static_cast<int>(std::ceil((6 - before) / 0.25)) - 1);
    EXPECT_EQ(state().current, 1u);
    quarter_seconds(2);
    EXPECT_EQ(state().current, 2u);
}

TEST_F(Carousel, SlideEasesInFromTheRight)
{
    test::set_library(core, fresh);
    page.frame();
    state().shown_for = 6;
    page.frame();
    ASSERT_EQ(state().current, 1u);
    const double switched = state().switched_at;
    const float left = rect().min.x + 64;
    const float width = rect().width();
    for (int i = 0; i < 4; ++i) {
        ui.advance(80ms);
        page.frame();
        double e = carousel::eased((seconds(ui.now()) - switched) / carousel::transition_seconds);
        const auto* incoming = ui.find_text("Beta Paint");
        const auto* outgoing = ui.find_text("Alpha Rally");
        ASSERT_TRUE(incoming && outgoing) << "both slides paint while sliding";
        EXPECT_NEAR(incoming->pos.x, left + (1 - e) * width, 0.6) << i;
        EXPECT_NEAR(outgoing->pos.x, left - e * width, 0.6) << i;
    }
    ui.advance(200ms);
    page.frame();
    EXPECT_FALSE(ui.find_text("Alpha Rally"));
    EXPECT_NEAR(ui.find_text("Beta Paint")->pos.x, left, 0.6);
}

TEST_F(Carousel, SingleSlideNeverTurns)
{
    test::set_library(core, {{"solo", "Solo", "game", {platform::Os::Linux}, hour}});
    page.frame();
    quarter_seconds(60);
    EXPECT_EQ(state().current, 0u);
    EXPECT_EQ(state().shown_for, 0);
    // No dots: neither the 18 × 6 current pill nor the dim ones.
    EXPECT_FALSE(ui.color_bounds(IM_COL32(255, 255, 255, 110)));
    ui.press_key(ImGuiKey_RightArrow, page.draw());
    EXPECT_EQ(state().current, 0u);
}

TEST_F(Carousel, DotsAndArrowsSwitchAndTakeFocus)
{
    test::set_library(core, fresh);
    page.frame();
    toolkit::Rect r = rect();
    ImVec2 last_dot(r.center().x + 20, r.max.y - 14);
    page.click(last_dot);
    EXPECT_EQ(state().current, 2u);
    EXPECT_EQ(state().direction, 1.f);
    EXPECT_TRUE(state().focused);
    EXPECT_TRUE(page.actions.empty());

    // The current dot does nothing.
    page.click(last_dot);
    EXPECT_EQ(state().current, 2u);
    EXPECT_TRUE(page.actions.empty());

    page.click(ImVec2(r.min.x + 32, r.center().y)); // Previous
    EXPECT_EQ(state().current, 1u);
    EXPECT_EQ(state().direction, -1.f);
    page.click(ImVec2(r.max.x - 32, r.center().y)); // Next
    EXPECT_EQ(state().current, 2u);
    page.click(ImVec2(r.max.x - 32, r.center().y)); // wraps
    EXPECT_EQ(state().current, 0u);

    // With focus the arrow keys turn it, also with the pointer elsewhere.
    page.hover(ImVec2(1170, 700));
    ui.press_key(ImGuiKey_LeftArrow, page.draw());
    EXPECT_EQ(state().current, 2u);
    EXPECT_EQ(state().direction, -1.f);
}

TEST_F(Carousel, ClicksOpenOrInstallUnlessTheSlideSwitches)
{
    test::set_library(core, fresh);
    page.frame();
    toolkit::Rect r = rect();
    page.click(ImVec2(r.center().x, r.min.y + 60));
    auto opened = pushed<ui::UiAction::OpenApp>(page.actions);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].app, std::optional<std::string>("alpha"));

    page.click_text("Install");
    auto installs = pushed<ui::UiAction::Install>(page.actions);
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0].app, "alpha");
    EXPECT_EQ(page.actions.size(), 1u);

    page.click_text("Details");
    opened = pushed<ui::UiAction::OpenApp>(page.actions);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(page.actions.size(), 1u);

    // The slide's time runs out in the very frame of the click: with the pointer on the slide it
    // does not turn, and the click meets the slide it was aimed at.
    auto where = ui.text_rect("Install")->center();
    ui.mouse_move(where);
    page.frame();
    ui.mouse_button(0, true);
    page.frame();
    state().shown_for = 6;
    page.actions.clear();
    ui.mouse_button(0, false);
    page.frame();
    EXPECT_EQ(state().current, 0u);
    installs = pushed<ui::UiAction::Install>(page.actions);
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_EQ(installs[0].app, "alpha");

    // A click while the slides move does nothing.
    state().shown_for = 6;
    page.hover(ImVec2(1170, 700));
    ASSERT_EQ(state().current, 1u);
    page.actions.clear();
    page.click(ImVec2(r.center().x, r.min.y + 60));
    EXPECT_TRUE(page.actions.empty());
}

// An idle window sleeps until the slide is due: the time it slept counts, the frame it asked for
// turns the slide, and a pointer resting on the carousel keeps it.
TEST_F(Carousel, SleepingWindowTurnsAtTheDueTime)
{
    test::set_library(core, fresh);
    page.hover(ImVec2(1170, 700));
    page.frames(3); // fonts and first layout settle

    // A wake-up for something else after 4 s, then the wake-up at the due time.
    ui.advance(4s);
    const double before = state().shown_for;
    ui.ctx().clear_repaint_deadline(ui.now() + 1h);
    page.frame();
    EXPECT_EQ(state().current, 0u);
    EXPECT_NEAR(state().shown_for, before + 4.016, 0.001);
    auto due = ui.ctx().repaint_deadline();
    ASSERT_TRUE(due);
    EXPECT_NEAR(std::chrono::duration<double>(*due - ui.now()).count(), 6 - state().shown_for, 0.001);
    ui.ctx().clear_repaint_deadline(ui.now());
    ui.advance(*due - ui.now() - 16ms); // the frame itself steps the clock by 16 ms
    page.frame();
    EXPECT_EQ(state().current, 1u);

    // One very long frame in the middle of a slide turns it only once.
    ui.advance(1s);
    page.frame();
    ui.advance(60s);
    page.frame();
    EXPECT_EQ(state().current, 2u);

    // With the pointer resting on it the slide stays, however long the window sleeps, and no
    // timed frame is asked for.
    ui.advance(1s);
    page.hover(rect().center());
    ui.ctx().clear_repaint_deadline(ui.now() + 1h);
    for (int i = 0; i < 3; ++i) {
        ui.advance(30s);
        page.frame();
    }
    EXPECT_EQ(state().current, 2u);
}

// At rest the window sleeps from one slide to the next: the carousel asks for no frame before
// the next slide is due. A slide change then draws a frame each time the slides have moved by
// a whole pixel, at most one a frame step: all differ from the one before (none drawn for
// nothing) until it rests again. Each slide is rasterised into its picture once, as it comes
// in, and moves out as that same picture.
TEST_F(Carousel, AtRestOnlyTheSlidesFramesAreDrawnAndNoneTwice)
{
    test::set_library(core, fresh);
    page.hover(ImVec2(1170, 700));
    const int settling = ui.run_until_idle(page.draw());
    ASSERT_LT(settling, 100) << "the first frames settle";

    for (std::size_t slide = 1; slide <= 3; ++slide) {
        SCOPED_TRACE(slide);
        const auto due = ui.ctx().repaint_deadline();
        ASSERT_TRUE(due);
        EXPECT_NEAR(std::chrono::duration<double>(*due - ui.now()).count(), 6 - state().shown_for, 0.001);
        EXPECT_GT(*due - ui.now(), 5s) << "a slide shows for 6 s";
        // Just short of the due time nothing is drawn.
        ui.advance(*due - ui.now() - 1ms);
        EXPECT_EQ(ui.run_until_idle(page.draw()), 0);

        ui.advance(1ms);
        const std::uint64_t paints = toolkit::picture_paints();
        std::vector<std::uint64_t> digests;
        int drawn = ui.run_until_idle(page.draw(), 100, &digests);
        // The loop sleeps until each frame the slide change asks for (each frame then moves the
        // fake clock on by a frame step).
        for (int i = 0; i < 100; ++i) {
            const auto next = ui.ctx().repaint_deadline();
            if (!next || *next - ui.now() > 1s) break;
            if (*next > ui.now()) ui.advance(*next - ui.now());
            drawn += ui.run_until_idle(page.draw(), 100, &digests);
        }
        EXPECT_EQ(state().current, slide % 3);
        // 0.45 s of sliding at most one frame a 16 ms step, then the slide at rest.
        EXPECT_GE(drawn, 12);
        EXPECT_LE(drawn, 30);
        for (std::size_t i = 1; i < digests.size(); ++i) EXPECT_NE(digests[i], digests[i - 1]) << "frame " << i;
        EXPECT_FALSE(ui.find_text("NEW & UPDATED") == nullptr);
        EXPECT_EQ(toolkit::picture_paints() - paints, slide == 1 ? 2u : 1u);
    }
}

} // namespace
