/*
 * Puts the launcher into chosen library states, draws it without a display and checks the texts
 * drawn and the actions pushed. The fixture's tests mostly set the application's state by hand,
 * draw a frame and then look up texts, so a look is only as fresh as the last frame drawn. Actions
 * from the central panel are handed to the test, not applied. The reload tests apply the action
 * themselves and turn the application's loop until the fake GitLab's answer has arrived. The last
 * test draws the library states on a display and needs a picture of each.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>
#include <imgui_internal.h>

#include <nlohmann/json.hpp>

#include "support/app_fixture.hpp"
#include "ui/shell/central.hpp"
#include "support/screenshot.hpp"
#include "fakes/fake_gitlab.hpp"
#include "main/drain.hpp"
#include "net/failure.hpp"
#include "ui/actions.hpp"
#include "ui/frame.hpp"
#include "ui/router.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using RouterScreenshot = test::DisplayTest;

// The two ways of drawing differ in what they remember: frame() makes a new FrameUi for each call,
// so no chosen page carries over, while route() and router() share own_, which is how a test can
// preset the page.
class Router : public ::testing::Test {
protected:
    // One frame of the whole window; the actions it pushed are applied by the frame itself.
    void frame() { ui_.frame([&, own = ui::FrameUi{}](const toolkit::Context& ctx) mutable { test::run_frame(fx_.app(), own, ctx); }); }
    // The returned function keeps a reference to the caller's list, so the list must outlive every
    // frame drawn with it.
    std::function<void(const toolkit::Context&)> router(ui::Actions& actions)
    {
        return [this, &actions](const toolkit::Context& ctx) { test::central_panel(own_, fx_.app(), ctx, actions); };
    }
    // Draws one frame of the central panel and returns what it pushed, unapplied; tests that only
    // need the texts ignore the result.
    ui::Actions route()
    {
        ui::Actions actions;
        ui_.frame(router(actions));
        return actions;
    }

    // Declared first because fx_ is built from its context, and so destroyed after it.
    toolkit::Headless ui_;
    test::AppFixture fx_{ui_.ctx()};
    ui::FrameUi own_;
};

TEST_F(Router, CardsOfTheLibraryStatesCarryTheirSentences)
{
    // Messages are matched as part of a drawn text, so a case may give just the start of a longer
    // sentence, as the transport failure does up to its semicolon.
    struct Case {
        ui::LibraryState state;
        const char* title;
        const char* message;
        bool retry;
    };
    const Case cases[] = {
        {{ui::LibraryState::ConfigError{"config.toml: line 2: expected a value"}}, "Config error",
         "config.toml: line 2: expected a value", false},
        {{ui::LibraryState::Failed{"GitLab answered 502"}}, "Couldn't load the library", "GitLab answered 502", true},
        // A transport failure: its sentence, with the host and without the listing's URL.
        {{ui::LibraryState::Failed{
             "GET https://gitlab.example.com/api/v4/groups/ovra/projects?include_subgroups=true&per_page=100: " +
             net::transport_failure_text(net::FailureKind::CannotConnect, "gitlab.example.com",
                                         "Failed to connect to gitlab.example.com port 443 after 3 ms: Couldn't "
                                         "connect to server")}},
         "Couldn't load the library", "Can't connect to the server gitlab.example.com;", true},
        {{ui::LibraryState::Ready{}}, "No apps yet", "The group has no projects (or they're all hidden in the config).",
         false},
    };
    for (const Case& c : cases) {
        fx_.app().library = c.state;
        // The Ready case depends on this: its card is about a library with no apps.
        fx_.app().apps.clear();
        route();
        EXPECT_TRUE(ui_.find_text(c.title)) << c.title;
        EXPECT_TRUE(ui_.find_text_containing(c.message)) << c.title;
        EXPECT_TRUE(ui_.find_text_containing("Config: ")) << c.title;
        EXPECT_EQ(ui_.find_text("Retry") != nullptr, c.retry) << c.title;
        EXPECT_FALSE(ui_.find_text_containing("Couldn't connect")) << c.title;
        EXPECT_FALSE(ui_.find_text_containing("?include_subgroups")) << c.title;
    }
}

TEST_F(Router, RetryReloadsTheConfiguration)
{
    fx_.app().library.state = ui::LibraryState::Failed{"GitLab answered 502"};
    route();
    auto retry = ui_.text_rect("Retry");
    ASSERT_TRUE(retry);
    ui::Actions pushed;
    // The button's rectangle comes from the frame route() drew; the click's own frames push into a
    // list that outlives them, and exactly one action must be in it.
    ui_.click(retry->center(), router(pushed));
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_TRUE(pushed[0].is<ui::UiAction::ReloadConfig>());
}

TEST_F(Router, NoSidePanelOrNoticesBeforeTheLibraryIsReady)
{
    fx_.app().library.state = ui::LibraryState::Loading{};
    // The whole window is drawn, not just the central panel, because the Home row belongs to the
    // side panel.
    frame();
    EXPECT_FALSE(ui_.find_text("Home"));
    fx_.set_apps({test::sample_app("alpha", "Alpha")});
    frame();
    EXPECT_TRUE(ui_.find_text("Home"));
}

// The caret under a parse error's source line points at the column the parser named.
TEST_F(Router, ConfigErrorCaretStandsUnderItsColumn)
{
    // One error is on the first line and the other on the second, after a valid line, so the
    // source line shown has to follow the parser's line number.
    for (const char* text : {"gitlab_url = [\n", "group = \"ovra\"\ninstall_dir = \"/tmp\" x\n"}) {
        SCOPED_TRACE(text);
        test::write_text(fx_.config_path(), text);
        launcher::apply_actions(fx_.app(), {ui::UiAction::ReloadConfig{}});
        ASSERT_TRUE(fx_.app().library.is<ui::LibraryState::ConfigError>());
        route();
        route();
        const toolkit::DrawnText* caret = nullptr;
        const toolkit::DrawnText* source = nullptr;
        for (const toolkit::DrawnText& t : ui_.texts()) {
            // A source line has a digit right before its bar: in "1 | gitlab_url = [" the match is
            // at byte 1 and the digit at byte 0. The caret line is tested first, so it is not
            // taken for source. The cast keeps isdigit defined for bytes above 127.
            const std::size_t bar = t.text.find(" | ");
            if (t.text.find('^') != std::string::npos && t.text.find(" |") != std::string::npos) caret = &t;
            else if (bar != std::string::npos && bar > 0 && std::isdigit(static_cast<unsigned char>(t.text[bar - 1])))
                source = &t;
        }
        ASSERT_TRUE(caret && source);
        // The x at which the character after `bytes` bytes of the line would stand; past its end the
        // line goes on in spaces, as the caret line does.
        auto x_of = [](const toolkit::DrawnText& t, std::size_t bytes) {
            // Widths are measured with the line's own font and size, since equal byte counts need
            // not be equally wide. A 5-byte line asked for byte 8 gets 3 spaces.
            std::string padded = t.text;
            if (padded.size() < bytes) padded.append(bytes - padded.size(), ' ');
            return t.pos.x + t.font->CalcTextSizeA(t.size, FLT_MAX, 0, padded.data(), padded.data() + bytes).x;
        };
        // As many characters after the gutter's bar in both lines.
        const std::size_t after_bar = caret->text.find('^') - caret->text.find('|');
        // With the caret at byte 8 and its bar at byte 2, after_bar is 6; a source bar at byte 2
        // then gives column byte 8.
        const std::size_t column_byte = source->text.find('|') + after_bar;
        EXPECT_NEAR(x_of(*caret, caret->text.find('^')), x_of(*source, column_byte), 0.5f);
        // The bars must line up too; otherwise a shifted gutter could hide behind a caret that
        // happens to fit.
        EXPECT_NEAR(x_of(*caret, caret->text.find('|')), x_of(*source, source->text.find('|')), 0.5f);
    }
}

// Scrolled up, the page's cards pass where the toolbar stood: the toolbar scrolls with the page.
TEST_F(Router, UpdateToolbarScrollsWithThePage)
{
    fx_.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    auto& state = fx_.app().state;
    // Alpha gets an hour on each of 29 days, beta half an hour on the 15 odd ones. For back = 1,
    // alpha's interval runs from now - 86,400 to now - 82,800.
    for (int back = 1; back < 30; ++back) {
        const std::int64_t start = now - back * 86'400;
        state.history["alpha"].push_back({start, start + 3600});
        if (back % 2) state.history["beta"].push_back({start - 7200, start - 5400});
    }
    for (auto& [id, intervals] : state.history) {
        // The intervals were added newest first; sorting puts the oldest first, so back() is the
        // latest and its end becomes the last time played. Alpha's total is 29 * 3600 = 104,400
        // seconds.
        std::sort(intervals.begin(), intervals.end());
        state.playtime[id] = {static_cast<std::uint64_t>(intervals.size()) * 3600, intervals.back().second};
    }
    own_.page = ui::Page::Stats;
    route();
    route();
    const auto before = ui_.text_rect("⟳");
    ASSERT_TRUE(before);
    EXPECT_NEAR(before->center().y, 24 + 20, 1.0f) << "at rest the strip is 24 px under the top";

    // ImGui sends the wheel to the window under the mouse, so the pointer must be over the page
    // before the wheel turns.
    ui_.mouse_move(ImVec2(400, 400));
    ui::Actions pushed;
    ui_.frame(router(pushed));
    for (int i = 0; i < 6; ++i) {
        ui_.mouse_wheel(0, -3);
        ui_.frame(router(pushed));
    }
    ui_.frames(2, router(pushed));
    // The scroll offset belongs to the page, the first child of the "central" window, and not to
    // that window itself.
    const ImGuiWindow* page = ImGui::FindWindowByName("central")->DC.ChildWindows.front();
    // Guards the comparison below: on a page that had not moved, a toolbar fixed in place would
    // pass as well.
    ASSERT_GT(page->Scroll.y, 40.0f) << "the page scrolled";
    const auto after = ui_.text_rect("⟳");
    // Scrolled far enough, the button may no longer be drawn, and then there is no position to
    // compare. From a centre at 44, a scroll of 50 would put it at -6.
    if (after) {
        EXPECT_NEAR(after->center().y, before->center().y - page->Scroll.y, 1.0f);
    }
    // Nothing of the page is drawn under whatever is left of the button.
    if (after) {
        for (const toolkit::DrawnText& t : ui_.texts()) {
            if (t.text == "⟳") continue;
            const auto r = ui_.text_rect(t.text);
            if (!r) continue;
            // Two rectangles are apart if a gap of at least 4 px separates them on one side: with
            // the button ending at x 120, a text starting at 124 passes, while one at 123 must
            // clear it vertically.
            const bool apart = r->max.x <= after->min.x - 4 || r->min.x >= after->max.x + 4 ||
                               r->max.y <= after->min.y - 4 || r->min.y >= after->max.y + 4;
            EXPECT_TRUE(apart) << t.text;
        }
    }
}

TEST(ReloadConfig, PicksUpAnEditedConfigFile)
{
    // Declared before the application so that it is destroyed after it, and worker threads do not
    // outlive the server they talk to.
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/starfall", {{"name", "Starfall"}, {"topics", {"game"}}}));
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    ASSERT_TRUE(fx.app().library.is<ui::LibraryState::SignedOut>());

    test::write_text(fx.config_path(), test::token_config(gitlab.url()) +
                                           "install_dir = \"" + fx.install_dir().string() + "\"\n");
    launcher::apply_actions(fx.app(), {ui::UiAction::ReloadConfig{}});
    EXPECT_TRUE(fx.app().library.is<ui::LibraryState::Loading>());
    // Loading is set at once by the action, but the listing comes from the server, so the
    // application has to be pumped until it arrives.
    ASSERT_TRUE(fx.pump_until([&] { return fx.app().library.is<ui::LibraryState::Ready>(); }));
    ASSERT_EQ(fx.app().apps.size(), 1u);
    EXPECT_EQ(fx.app().apps[0].app.name, "Starfall");

    test::write_text(fx.config_path(), "gitlab_url = [\n");
    launcher::apply_actions(fx.app(), {ui::UiAction::ReloadConfig{}});
    EXPECT_TRUE(fx.app().library.is<ui::LibraryState::ConfigError>());
    EXPECT_TRUE(fx.app().apps.empty());
    ASSERT_TRUE(fx.app().config); // the last good configuration stays
    EXPECT_EQ(fx.app().config->gitlab_url, gitlab.url());
}

// Names in a script the interface font lacks get their glyphs in the frame after the one that
// first shows them after a reload, not a rebuild interval later.
TEST(ReloadConfig, NamesInOtherScriptsHaveTheirGlyphsOnTheirFirstFrame)
{
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/zhuk", {{"name", "Жук Ωμέγα"}, {"topics", {"game"}}}));
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx(), test::token_config(gitlab.url()));
    auto& fonts = ui.ctx().fonts();
    ui::FrameUi own;
    // These frames come before the reload, so the count below measures the new name and not the
    // window's start.
    ui.frames(2, [&](const toolkit::Context& ctx) {
        fx.app().frame_step(ctx.now());
        test::run_frame(fx.app(), own, ctx);
    });
    launcher::apply_actions(fx.app(), {ui::UiAction::ReloadConfig{}});
    own.page = ui::Page::Store;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int frame = 0, shown_at = -1, glyphs_at = -1;
    while (std::chrono::steady_clock::now() < deadline && glyphs_at < 0) {
        ui.frame([&](const toolkit::Context& ctx) {
        fx.app().frame_step(ctx.now());
        test::run_frame(fx.app(), own, ctx);
    });
        const toolkit::DrawnText* name = ui.find_text_containing("Жук");
        if (name && shown_at < 0) shown_at = frame;
        // Asks the very font the name was drawn with, and wants one letter of each script, so
        // Cyrillic alone does not count.
        if (name && fonts.has_glyph(*fonts.font_id(name->font), U'Ж') && fonts.has_glyph(*fonts.font_id(name->font), U'Ω'))
            glyphs_at = frame;
        ++frame;
        // Sleeps only while the library is still loading; once the name shows, frames follow each
        // other directly.
        if (shown_at < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(shown_at, 0) << "the library loaded";
    // A name first shown in frame 7 must have its glyphs by frame 8.
    EXPECT_LE(glyphs_at, shown_at + 1) << "frames between the name's first showing and its glyphs";
}

// What the window shows in each state, on a real display.
TEST_F(RouterScreenshot, LibraryStates)
{
    const ui::LibraryState states[] = {
        {ui::LibraryState::Loading{}},
        {ui::LibraryState::Failed{"couldn't reach GitLab at https://gitlab.example.org: Connection refused"}},
        {ui::LibraryState::ConfigError{"config.toml: line 3, column 9: expected a string"}},
        {ui::LibraryState::Ready{}},
    };
    const char* keep = std::getenv("OVRA_KEEP_SCREENSHOT");
    // Copied before the loop, because the pointer from getenv may go stale once the variable is
    // set anew for each picture.
    const std::string keep_base = keep ? keep : "";
    int n = 0;
    for (const auto& state : states) {
        // One picture per state when pictures are kept: "{path}-{n}.png".
        test::ScopedEnv keep_one("OVRA_KEEP_SCREENSHOT",
                                 keep_base.empty() ? std::nullopt
                                                   : std::optional<std::string>(fmt::format("{}-{}.png", keep_base, n++)));
        // The fixture needs the context that screenshot_frames supplies, so it is made inside the
        // callback; this outer pointer keeps it alive until the picture's result has been checked.
        std::shared_ptr<test::AppFixture> fixture;
        auto image = test::screenshot_frames("Library state", [&](const toolkit::Context& ctx) {
            fixture = std::make_shared<test::AppFixture>(ctx);
            fixture->app().library = state;
            return [fixture, own = ui::FrameUi{}](const toolkit::Context& c) mutable { test::run_frame(fixture->app(), own, c); };
        });
        ASSERT_TRUE(image) << image.error().to_string();
    }
}

} // namespace
