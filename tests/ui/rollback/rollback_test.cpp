/*
 * Checks how an app's other versions are offered and pinned: the date wording, the installed row
 * with its popup and the popup's placement, the pinned banner, and how a finished install changes
 * the pin. Most tests draw one piece in a full-size headless window over a hand-filled app and
 * listing, then read the drawn texts and the actions of the last frame. Drawing itself starts no
 * load; it pushes actions, and applying them does, which the last test follows against a fake
 * GitLab server. A click aims at text already on screen, so a frame has to be drawn before it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "main/drain.hpp"
#include "fakes/fake_gitlab.hpp"
#include "support/app_fixture.hpp"
#include "support/core_parts.hpp"
#include "ui/rollback/date_text.hpp"
#include "ui/rollback/pinned.hpp"
#include "ui/rollback/versions.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using launcher::InstallJob;
using versions::AppVersion;

TEST(DateText, MonthNameDayAndYear)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // A text that is not a plain year-month-day comes back unchanged instead of raising an error.
    // Missing zeros are fine; a month of 0 or 13, an empty or missing part, a sign, or anything
    // after the day, such as a time, are not.
    const Case cases[] = {
        {"2025-03-04", "Mar 4, 2025"}, {"2025-3-4", "Mar 4, 2025"},     {"1999-12-31", "Dec 31, 1999"},
        {"2025-01-09", "Jan 9, 2025"}, {"2025-13-04", "2025-13-04"},    {"2025-00-04", "2025-00-04"},
        {"2025-03-04T10:00", "2025-03-04T10:00"}, {"", ""},            {"2025-03", "2025-03"},
        {"2025--04", "2025--04"},      {"2025-03-", "2025-03-"},        {"2025-+3-04", "2025-+3-04"},
    };
    for (const auto& c : cases) EXPECT_EQ(rollback::date_text(c.in), c.out) << c.in;
}

AppVersion version_of(const std::string& v, std::string date)
{
    return AppVersion{test::sample_build("alpha", v), std::move(date)};
}

// Set-up for one app, "alpha" at index 0, with 1.0 installed and 2.0 as its newest build. Tests
// change core, versions or installed and draw again; the draw functions are handed their present
// values in each frame.
class Rollback : public ::testing::Test {
protected:
    toolkit::Headless ui{toolkit::Headless::Options{ImVec2(1000, 900), std::chrono::milliseconds(16), ui::install_fonts}};
    test::CoreParts core;
    versions::VersionsState versions;
    ui::Actions actions;
    // Handed to the draw functions as the installed version. A test may change it without touching
    // the install that SetUp made in core.
    std::optional<std::string> installed = "1.0";

    void SetUp() override
    {
        core.set_apps({test::sample_app("alpha", "Alpha")});
        core.apps[0].newest = test::sample_build("alpha", "2.0");
        core.install("alpha", "1.0");
    }

    toolkit::Headless::Draw window(std::function<void(const toolkit::Context&)> body)
    {
        // body is captured by value because the returned draw outlives this call, while the
        // captured this gives access to the members as they are when the frame is drawn.
        return [this, body](const toolkit::Context& ctx) {
            // After a frame the list holds that frame's actions alone, which lets tests compare
            // its size with 1.
            actions.clear();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("rollback", nullptr, ImGuiWindowFlags_NoDecoration);
            body(ctx);
            ImGui::End();
        };
    }
    toolkit::Headless::Draw row()
    {
        return window([this](const toolkit::Context& ctx) {
            rollback::draw_other_versions(core.view(), versions, ctx, 0, installed, actions);
        });
    }
    toolkit::Headless::Draw pinned()
    {
        return window([this](const toolkit::Context& ctx) {
            rollback::draw_pinned_banner(core.view(), ctx, 0, installed, actions);
        });
    }
    void click(const std::string& text, const toolkit::Headless::Draw& draw)
    {
        // The place comes from the last drawn frame, so a frame showing the text must come first.
        // A miss ends click() but not the calling test.
        auto rect = ui.text_rect(text);
        ASSERT_TRUE(rect) << "no \"" << text << "\"";
        ui.click(rect->center(), draw);
    }
    void open_popup()
    {
        auto draw = row();
        ui.frame(draw);
        click("Other versions…", draw);
        ui.frames(2, draw); // a fresh popup measures itself first
        ASSERT_TRUE(ui.find_text("VERSIONS"));
    }
    void store(std::vector<AppVersion> list)
    {
        // A listing goes through a begin and a finish step, as a load does, with no client or
        // network involved.
        versions.begin_load("alpha");
        versions.finish_load("alpha", std::move(list));
    }
    void store_error(const std::string& message)
    {
        versions.begin_load("alpha");
        versions.finish_load("alpha", util::fail(message));
    }
};

TEST_F(Rollback, InstalledRowShowsTheVersionAndTheButton)
{
    ui.frame(row());
    const auto* shown = ui.find_text("1.0");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->color, ui::style::text_secondary);
    EXPECT_TRUE(ui.find_text("Other versions…"));

    installed.reset();
    ui.frame(row());
    EXPECT_TRUE(ui.find_text("—"));
    EXPECT_TRUE(ui.find_text("Other versions…")); // not installed: still offered

    // Now neither an installed version nor a newest build is known, so there is nothing to choose
    // from and the button goes.
    core.apps[0].newest.reset();
    ui.frame(row());
    EXPECT_TRUE(ui.find_text("—"));
    EXPECT_FALSE(ui.find_text("Other versions…"));
}

TEST_F(Rollback, ButtonIsOffWhileAJobRuns)
{
    for (InstallJob job : {InstallJob{InstallJob::Checking{}}, InstallJob{InstallJob::Downloading{0.1f}},
                           InstallJob{InstallJob::Installing{}}, InstallJob{InstallJob::Uninstalling{}}}) {
        core.apps[0].job = job;
        auto draw = row();
        ui.frame(draw);
        // The button's text is drawn in its disabled state too, so the click finds its place but
        // must not open the popup.
        click("Other versions…", draw);
        ui.frame(draw);
        EXPECT_FALSE(ui.find_text("VERSIONS"));
    }
    core.apps[0].job.state = InstallJob::Failed{"earlier failure"};
    open_popup();
}

TEST_F(Rollback, WithoutAClientThePopupWaitsAndNoLoadStarts)
{
    open_popup();
    const auto* heading = ui.find_text("VERSIONS");
    EXPECT_EQ(heading->color, ui::style::text_dim);
    EXPECT_EQ(heading->size, 11);
    EXPECT_TRUE(ui.find_text("Loading versions…"));
    // Drawing made no entry in versions: the popup shows its waiting text without one.
    EXPECT_FALSE(versions.entry("alpha"));
}

TEST_F(Rollback, RowsWithChipsAndTheirActions)
{
    // Newest first: 2.0 matches the newest build in core and 1.0 the installed version, which
    // gives the two chips, while 1.5 gets none.
    store({version_of("2.0", "2025-03-04"), version_of("1.5", "2025-02-01"), version_of("1.0", "2025-01-09")});
    open_popup();
    EXPECT_TRUE(ui.find_text("Mar 4, 2025"));
    EXPECT_TRUE(ui.find_text("Jan 9, 2025"));
    const auto* latest = ui.find_text("LATEST");
    const auto* here = ui.find_text("INSTALLED");
    ASSERT_TRUE(latest && here);
    EXPECT_EQ(latest->color, ui::style::accent);
    EXPECT_EQ(here->color, ui::style::success);
    EXPECT_NEAR(latest->pos.y, ui.find_text("2.0")->pos.y + 8 - 0.5, 6); // chips on their own rows
    EXPECT_GT(here->pos.y, latest->pos.y);

    auto draw = row();
    // The newest row says what a click does, then installs exactly its build.
    // A tooltip measures itself in its first frame.
    ui.mouse_move(ui.text_rect("2.0")->center());
    ui.frames(2, draw);
    EXPECT_TRUE(ui.find_text("Install the latest version and unpin"));
    ui.mouse_move(ui.text_rect("1.5")->center());
    ui.frames(2, draw);
    EXPECT_TRUE(ui.find_text("Install this version and pin to it"));
    click("1.5", draw);
    ASSERT_EQ(actions.size(), 1u);
    const auto* pick = actions[0].get<ui::UiAction::InstallVersion>();
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->app, "alpha");
    EXPECT_EQ(pick->build, test::sample_build("alpha", "1.5"));
    ui.frame(draw);
    EXPECT_FALSE(ui.find_text("VERSIONS")); // choosing closes the popup
}

TEST_F(Rollback, InstalledRowIsNotClickable)
{
    store({version_of("2.0", "2025-03-04"), version_of("1.0", "2025-01-09")});
    open_popup();
    auto draw = row();
    // The date finds the row, since "1.0" also stands on the installed row behind the popup.
    ui.mouse_move(ui.text_rect("Jan 9, 2025")->center());
    ui.frames(2, draw);
    // These letters begin both tooltips, "Install the latest version…" and "Install this
    // version…", so one check rules out the two.
    EXPECT_FALSE(ui.find_text_containing("Install th"));
    click("Jan 9, 2025", draw);
    EXPECT_TRUE(actions.empty());
    ui.frame(draw);
    EXPECT_TRUE(ui.find_text("VERSIONS"));
}

TEST_F(Rollback, InstalledNewestCarriesBothChipsInstalledRightmost)
{
    installed = "2.0";
    store({version_of("2.0", "2025-03-04"), version_of("1.0", "2025-01-09")});
    open_popup();
    const auto* latest = ui.find_text("LATEST");
    const auto* here = ui.find_text("INSTALLED");
    ASSERT_TRUE(latest && here);
    EXPECT_NEAR(latest->pos.y, here->pos.y, 0.5);
    EXPECT_LT(latest->pos.x, here->pos.x);
}

TEST_F(Rollback, UndatedVersionShowsItsPlatformAndNotInstalledShowsNoChip)
{
    installed.reset();
    store({version_of("2.0", "")});
    open_popup();
    EXPECT_TRUE(ui.find_text("Linux x64 (Intel/AMD)"));
    EXPECT_FALSE(ui.find_text("INSTALLED"));
}

TEST_F(Rollback, EmptyListErrorsAndAnEarlierList)
{
    // An empty list is a finished load, unlike no entry at all, so the popup says so instead of
    // "Loading versions…".
    store({});
    open_popup();
    EXPECT_TRUE(ui.find_text("No versions for this machine."));

    // A refused listing shows its sentence, not the request.
    store_error("GET packages: 500 Internal Server Error");
    ui.frame(row());
    const auto* error = ui.find_text("The server has a problem right now; try again in a few minutes.");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->color, ui::style::danger);
    EXPECT_FALSE(ui.find_text("GET packages: 500 Internal Server Error"));

    store({version_of("2.0", "2025-03-04")});
    store_error("GET packages: timed out");
    // A reload in flight keeps the list on screen, under the last failure.
    versions.begin_load("alpha");
    ui.frame(row());
    ASSERT_TRUE(ui.find_text("GET packages: timed out") == nullptr); // begin_load clears the error
    EXPECT_TRUE(ui.find_text("Mar 4, 2025"));
    // The failed reload brings the error back above the list that was kept. This message holds no
    // status code and is shown as it stands, unlike the 500 above.
    versions.finish_load("alpha", util::fail("GET packages: timed out"));
    ui.frame(row());
    const auto* again = ui.find_text("GET packages: timed out");
    const auto* listed = ui.find_text("Mar 4, 2025");
    ASSERT_TRUE(again && listed);
    EXPECT_LT(again->pos.y, listed->pos.y);
}

TEST_F(Rollback, EightVersionsScrollSevenDoNot)
{
    auto list_of = [](int n) {
        std::vector<AppVersion> list;
        for (int i = n; i >= 1; --i) list.push_back(version_of(fmt::format("0.{}", i), fmt::format("2025-01-{:02}", i)));
        return list;
    };
    // A text can be recorded although the scroll area cuts it off, so the check compares its lower
    // edge with clip.w, the bottom of its clip rectangle, allowing half a point for rounding.
    auto visible = [&](const std::string& text) {
        const auto* t = ui.find_text(text);
        return t && t->pos.y + t->size <= t->clip.w + 0.5f;
    };
    store(list_of(7));
    open_popup();
    EXPECT_TRUE(visible("0.1")); // the last of seven
    store(list_of(8));
    // The open popup gets one more row than it can show and needs a frame to measure the new list.
    ui.frames(2, row());
    EXPECT_TRUE(visible("0.8"));
    EXPECT_FALSE(visible("0.1")); // below the 345 px scroll area
}

TEST(RollbackPopupPosition, BelowAboveOrFromTheTop)
{
    const toolkit::Rect window{ImVec2(0, 0), ImVec2(1180, 720)};
    struct Case {
        const char* name;
        toolkit::Rect button;
        ImVec2 size;
        ImVec2 at;
    };
    // The popup goes 4 below the button, else 4 above, and stays 8 inside the window's edges, so
    // its bottom may reach 712. First case: 132 + 4 = 136. Second: 596 + 400 passes 712, so 560 -
    // 4 - 400 = 156. Third: neither side has room for 600, so it ends at the margin, 712 - 600 =
    // 112. Fourth: 712 - 900 is negative, so it starts at 8.
    const Case cases[] = {
        {"room below", {ImVec2(300, 100), ImVec2(420, 132)}, ImVec2(340, 400), ImVec2(300, 136)},
        {"flipped above", {ImVec2(300, 560), ImVec2(420, 592)}, ImVec2(340, 400), ImVec2(300, 156)},
        {"taller than either side", {ImVec2(300, 360), ImVec2(420, 392)}, ImVec2(340, 600), ImVec2(300, 112)},
        {"taller than the window", {ImVec2(300, 360), ImVec2(420, 392)}, ImVec2(340, 900), ImVec2(300, 8)},
        {"kept off the right edge", {ImVec2(1000, 100), ImVec2(1120, 132)}, ImVec2(340, 200), ImVec2(832, 136)},
        {"just fits below", {ImVec2(0, 300), ImVec2(120, 332)}, ImVec2(340, 376), ImVec2(8, 336)},
    };
    // Sideways the same margin holds: 1180 - 8 - 340 = 832 for the button at 1000, and 8 for the
    // one at 0. The last case pins the limit: 336 + 376 is exactly 712 and still counts as
    // fitting.
    for (const Case& c : cases) {
        const ImVec2 at = rollback::popup_position(c.button, c.size, window);
        EXPECT_FLOAT_EQ(at.x, c.at.x) << c.name;
        EXPECT_FLOAT_EQ(at.y, c.at.y) << c.name;
    }
}

// At the launcher's default size, with the row low on the page as the game page has it, all
// seven versions of the popup are inside the window and the oldest can be installed.
TEST(RollbackPopup, SevenVersionsStayInsideTheDefaultWindow)
{
    toolkit::Headless ui{toolkit::Headless::Options{ImVec2(1180, 720), std::chrono::milliseconds(16), ui::install_fonts}};
    test::CoreParts core;
    core.set_apps({test::sample_app("alpha", "Alpha")});
    core.apps[0].newest = test::sample_build("alpha", "0.7");
    core.install("alpha", "0.6");
    versions::VersionsState versions;
    std::vector<AppVersion> list;
    for (int i = 7; i >= 1; --i) list.push_back(version_of(fmt::format("0.{}", i), fmt::format("2025-01-{:02}", i)));
    versions.begin_load("alpha");
    versions.finish_load("alpha", std::move(list));
    ui::Actions actions;
    const std::optional<std::string> installed = "0.6";
    // Unlike the fixture's window, this draw keeps actions between frames, so the test clears them
    // itself before the click that counts.
    auto draw = [&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        // The row sits low on a page 720 high, so seven versions have no room below it and the
        // popup has to be placed elsewhere.
        ImGui::SetCursorScreenPos(ImVec2(400, 560));
        rollback::draw_other_versions(core.view(), versions, ctx, 0, installed, actions);
        ImGui::End();
    };
    ui.frame(draw);
    ui.click(ui.text_rect("Other versions…")->center(), draw);
    ui.frames(3, draw);
    for (int i = 7; i >= 1; --i) {
        const auto rect = ui.text_rect(fmt::format("0.{}", i));
        ASSERT_TRUE(rect) << i;
        EXPECT_GE(rect->min.y, 0) << i;
        EXPECT_LE(rect->max.y, 720) << i;
    }
    const auto oldest = ui.text_rect("0.1");
    actions.clear(); // the opening click's listing request
    ui.click(oldest->center(), draw);
    ASSERT_EQ(actions.size(), 1u);
    const auto* install = actions[0].get<ui::UiAction::InstallVersion>();
    ASSERT_TRUE(install);
    EXPECT_EQ(install->build.version, "0.1");
}

TEST_F(Rollback, PinnedCardTextsAndUnpin)
{
    ui.frame(pinned());
    EXPECT_TRUE(ui.text_strings().empty()); // not pinned

    core.state.pinned["alpha"] = "1.0";
    auto draw = pinned();
    ui.frame(draw);
    const auto* title = ui.find_text("Pinned to 1.0");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->color, ui::style::text);
    const auto* note = ui.find_text("Updates are paused. 2.0 is the latest.");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->color, ui::style::text_secondary);
    ui.mouse_move(ui.text_rect("Unpin")->center());
    ui.frames(2, draw);
    EXPECT_TRUE(ui.find_text("Go back to getting updates"));
    click("Unpin", draw);
    ASSERT_EQ(actions.size(), 1u);
    const auto* unpin = actions[0].get<ui::UiAction::UnpinVersion>();
    ASSERT_TRUE(unpin);
    EXPECT_EQ(unpin->app, "alpha");

    // When the newest build is the pinned version, or is not known at all, the sentence about a
    // later version is left out.
    core.apps[0].newest = test::sample_build("alpha", "1.0");
    ui.frame(draw);
    EXPECT_TRUE(ui.find_text("Updates are paused."));
    core.apps[0].newest.reset();
    ui.frame(draw);
    EXPECT_TRUE(ui.find_text("Updates are paused."));

    // The folder is gone: no card, though the pin stays.
    installed.reset();
    ui.frame(pinned());
    EXPECT_FALSE(ui.find_text("Pinned to 1.0"));
    EXPECT_TRUE(core.state.pinned.contains("alpha"));
}

TEST(RollbackPin, PinFollowsWhatTheInstallWasStartedFor)
{
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    fx.set_apps({test::sample_app("alpha", "Alpha")});
    fx.app().apps[0].newest = test::sample_build("alpha", "2.0");
    fx.install("alpha", "1.0");
    fx.app().gitlab.reset(); // no loads start
    // The return type is spelled out so the lambda hands back the launcher itself; with plain
    // deduction it would try to return a copy.
    auto app = [&]() -> launcher::LauncherApp& { return fx.app(); };
    // Ends an install of version that began when newest_at_start was the newest build. The pin is
    // decided by comparing these two: 1.0 against 2.0 pins, 2.0 against 2.0 removes the pin, and
    // the newest of the moment, 3.0 in the last step, plays no part.
    auto finished = [&](const std::string& version, const std::string& newest_at_start) {
        launcher::JobEvent::InstallFinished event;
        event.app = "alpha";
        event.newest = test::sample_build("alpha", newest_at_start);
        event.result = launcher::Installed{version, fx.install_dir() / "alpha" / "game"};
        app().apply_job_event(std::move(event));
    };
    finished("1.0", "2.0"); // a chosen older version
    EXPECT_EQ(app().state.pinned.at("alpha"), "1.0");
    finished("2.0", "2.0"); // back to the newest
    EXPECT_FALSE(app().state.pinned.contains("alpha"));
    // A plain update to 2.0 that finishes after 3.0 appeared: it was the newest when it started,
    // so it must not pin the app to 2.0.
    app().apps[0].newest = test::sample_build("alpha", "3.0");
    finished("2.0", "2.0");
    EXPECT_FALSE(app().state.pinned.contains("alpha"));
}

TEST(RollbackLoad, ButtonListsTheVersionsFromGitLab)
{
    // Declared first, so the server outlives the launcher that sends requests to it.
    fakes::FakeGitlab fake;
    fake.add_project(fake.make_project("ovra/alpha"));
    fake.add_package_file("ovra/alpha", "alpha", "1.0", "alpha-linux-x64.tar.gz", "one", "2025-01-09T09:00:00.000Z");
    fake.add_package_file("ovra/alpha", "alpha", "2.0", "alpha-linux-x64.tar.gz", "two", "2025-03-04T09:00:00.000Z");
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx(), test::token_config(fake.url()));
    auto& app = fx.app();
    ASSERT_TRUE(app.gitlab);
    // The catalogue, then the app's update check (its button is off while that runs).
    ASSERT_TRUE(fx.pump_until([&] {
        auto i = app.index_of("alpha");
        return app.library.is<ui::LibraryState::Ready>() && i && app.apps[*i].builds_loaded &&
               !app.apps[*i].job.busy();
    }));
    auto index = app.index_of("alpha");
    ASSERT_TRUE(index && app.apps[*index].newest);
    EXPECT_EQ(app.apps[*index].newest->version, "2.0");
    ui::Actions actions;
    auto draw = [&](const toolkit::Context& ctx) {
        actions.clear();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("rollback", nullptr, ImGuiWindowFlags_NoDecoration);
        rollback::draw_other_versions(launcher::core_view(app), *app.versions, ctx, *index, std::nullopt, actions);
        ImGui::End();
    };
    ui.frame(draw);
    ui.click(ui.text_rect("Other versions…")->center(), draw);
    // The click asks for the listing; the drain starts it.
    EXPECT_FALSE(app.versions->entry("alpha")) << "a load started while drawing";
    ASSERT_EQ(actions.size(), 1u);
    const auto* load = actions[0].get<ui::UiAction::LoadVersions>();
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->app, "alpha");
    // Applying the actions is what starts the load. They are moved away, so the list is cleared
    // before its next use.
    launcher::apply_actions(app, std::move(actions));
    actions.clear();
    ASSERT_TRUE(app.versions->entry("alpha")) << "no load started";
    ASSERT_TRUE(fx.pump_until([&] {
        // loading() ends on success and on failure alike; the check of value() below tells them
        // apart and prints the error.
        auto entry = app.versions->entry("alpha");
        return entry && !entry->loading();
    }));
    auto entry = app.versions->entry("alpha");
    ASSERT_TRUE(entry->value()) << entry->error().value_or("");
    ui.frames(2, draw);
    EXPECT_TRUE(ui.find_text("Mar 4, 2025"));
    EXPECT_TRUE(ui.find_text("Jan 9, 2025"));
    EXPECT_TRUE(ui.find_text("LATEST"));
}

} // namespace
