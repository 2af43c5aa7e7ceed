/*
 * Builds the launcher's records by hand, draws an app's action row from them on headless frames,
 * and checks which labels appear and which action a click pushes. The row is drawn from a view of
 * the records taken inside each frame, so a test sets up the core, draws once so that the texts
 * have places, and then clicks or points at a text it finds. Two tables drive most of it: one
 * pairs states with the labels shown and hidden, the other pairs buttons with the kind of action
 * expected. The remaining tests cover sizes, colours, tooltips, labels that ignore clicks, and the
 * play time beside the row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "playtime/playtime.hpp"
#include "support/core_parts.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/games/action_button.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using launcher::InstallJob;

// The row inside a window covering the display; the frame's actions start empty each frame, so
// after a click they hold what that click pushed. The row answers from the records: an install
// of the newest build has no update.
toolkit::Headless::Draw row_frame(const test::CoreParts& core, ui::Actions& actions, std::size_t index = 0)
{
    // The core and the action list are held by reference, so both must outlive the returned
    // callable; the index is copied.
    return [&core, &actions, index](const toolkit::Context& ctx) {
        actions.clear();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
        // The view is taken anew in every frame, so a test can change the records and see the
        // change by drawing again with the same core.
        games::app_action_button(core.view(), ctx, index, actions);
        ImGui::End();
    };
}

ImVec2 centre_of(const toolkit::Headless& ui, const std::string& text)
{
    // A missing text is a non-fatal failure. The point returned then lies off the display, so the
    // click or move that follows lands on nothing and the test still runs to its end.
    auto rect = ui.text_rect(text);
    EXPECT_TRUE(rect) << "no \"" << text << "\" drawn";
    return rect ? rect->center() : ImVec2(-100, -100);
}

// Starting while running: a further copy is being launched.
enum class Game { Idle, Running, Stopping, Starting, RunningStarting };

// The hub under a development identity (`dev`) or none; nothing listens at its address.
void give_hub(test::CoreParts& core, bool dev)
{
    // With `dev` false the core is left as it was, without a hub; the row has to cope with that in
    // most of the cases.
    if (!dev) return;
    core.hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>(); }, "http://127.0.0.1:9",
                     util::Repaint{});
    *core.hub = std::move(*core.hub).with_dev_user("mae");
}

// The records of one app, "alpha", whose installs go to a folder of the test's own.
struct AlphaCore {
    // Declared before the core so that it is destroyed after it: the folder still exists while the
    // core that points at it is torn down.
    const test::TempDir programs;
    test::CoreParts core;
    AlphaCore()
    {
        core.install_dir = programs.path();
        core.set_apps({test::sample_app("alpha", "Alpha")});
    }
};

// One state of the row and the texts it must and must not draw. `update` counts only together with
// `installed`, where it picks an older installed version; `has_build` false leaves the app with no
// newest build at all.
struct RowCase {
    const char* name;
    InstallJob job;
    bool installed;
    bool update;
    Game game;
    bool has_build;
    std::vector<std::string> shown;
    std::vector<std::string> hidden;
    bool dev = false; // the hub runs under a development identity
};

class ActionRow : public ::testing::TestWithParam<RowCase> {};

// Turns a case into records, draws a single frame without any pointer input, and compares the
// texts. The checks in the loops are non-fatal, so one run reports all the labels that are wrong
// for a state.
TEST_P(ActionRow, ShowsTheControlsOfItsState)
{
    const RowCase& c = GetParam();
    toolkit::Headless ui(ui::install_fonts);
    AlphaCore alpha;
    test::CoreParts& core = alpha.core;
    if (c.has_build) core.apps[0].newest = test::sample_build("alpha", "2.0");
    // The newest build is 2.0, so an installed 1.0 has an update waiting and an installed 2.0 has
    // none. Without a newest build the installed version has nothing to be compared with.
    if (c.installed) test::install_program(core, "alpha", c.update ? "1.0" : "2.0");
    core.apps[0].job = c.job;
    // Cancel is drawn only for a download that has a handle, so the downloading cases need one to
    // show it.
    if (c.job.is<InstallJob::Downloading>()) core.apps[0].job_handle = launcher::new_install_handle();
    give_hub(core, c.dev);
    // A running count of 1 stands for a running game. Stopping needs that count and also a process
    // record whose last field is true; Starting touches neither map, as its mark is kept in
    // `busy`.
    core.presence.with_record([&](presence::PresenceRecord& r) {
        if (c.game == Game::Running || c.game == Game::Stopping || c.game == Game::RunningStarting)
            r.running["alpha"] = 1;
        if (c.game == Game::Stopping) r.processes[1] = presence::GameProcess{"alpha", std::nullopt, 4242, true};
    });
    if (c.game == Game::Starting || c.game == Game::RunningStarting) {
        // An id in `busy` marks a launch under way. The insert must succeed, otherwise the case
        // would not be testing the state it set up.
        ASSERT_TRUE(core.busy.try_insert("alpha"));
    }

    ui::Actions actions;
    ui.frame(row_frame(core, actions));
    // A text has to match whole: the installing case expects "Installing…" and at the same time
    // forbids "Install".
    for (const auto& text : c.shown) {
        EXPECT_TRUE(ui.find_text(text)) << c.name << ": missing " << text;
    }
    for (const auto& text : c.hidden) {
        EXPECT_FALSE(ui.find_text(text)) << c.name << ": unexpected " << text;
    }
    // Drawing by itself must push nothing; an action may come only from input.
    EXPECT_TRUE(actions.empty());
}

// The labels that `except` can forbid. One that is missing here, such as "40%", is never checked
// for absence, so a new label of the row has to be added for the other states to notice it.
const std::vector<std::string> all = {"Install", "Update", "▶  Play", "■  Stop", "Cancel", "Downloading",
                                      "Installing…", "Uninstalling…", "Not available", "Starting…",
                                      "Stopping…", "▶  Another", "Quit to update", "Quit to install",
                                      "Cancelling…"};

// Gives the labels of `all` that are not in `shown`, in the order of `all`. Of its 15 labels,
// {"Update", "▶  Play"} leaves 13 hidden, and an empty list hides all 15, as the two checking
// cases without an update want.
std::vector<std::string> except(std::vector<std::string> shown)
{
    std::vector<std::string> hidden;
    for (const auto& t : all) {
        if (std::find(shown.begin(), shown.end(), t) == shown.end()) hidden.push_back(t);
    }
    return hidden;
}

RowCase row(const char* name, InstallJob job, bool installed, bool update, Game game, bool has_build,
            std::vector<std::string> shown)
{
    // Worked out while `shown` still holds its texts, since the next statement moves them into the
    // case.
    auto hidden = except(shown);
    return RowCase{name, std::move(job), installed, update, game, has_build, std::move(shown), std::move(hidden)};
}

// The same under a development identity.
RowCase dev_row(const char* name, InstallJob job, bool installed, bool update, Game game, bool has_build,
                std::vector<std::string> shown)
{
    // Going through `row` gives the same hidden labels; only the flag differs, so a dev case and
    // its plain twin can be compared directly.
    RowCase c = row(name, std::move(job), installed, update, game, has_build, std::move(shown));
    c.dev = true;
    return c;
}

// The table also fixes which state wins. A job outranks the game: downloading or uninstalling
// shows no Stop even while the game runs, and checking hides Install and Play but keeps an update
// already known. A failed job looks like no job. A running game outranks a further launch, so
// running_starting shows Stop rather than "Starting…", and under a development identity that
// launch takes "Another" away until it is over. The names become test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    States, ActionRow,
    ::testing::Values(
        row("idle_installable", {InstallJob::None{}}, false, false, Game::Idle, true, {"Install"}),
        row("idle_no_build", {InstallJob::None{}}, false, false, Game::Idle, false, {"Not available"}),
        row("failed_installable", {InstallJob::Failed{"boom"}}, false, false, Game::Idle, true, {"Install"}),
        row("installed", {InstallJob::None{}}, true, false, Game::Idle, true, {"▶  Play"}),
        row("installed_without_build", {InstallJob::None{}}, true, false, Game::Idle, false, {"▶  Play"}),
        row("update", {InstallJob::None{}}, true, true, Game::Idle, true, {"Update", "▶  Play"}),
        row("failed_update", {InstallJob::Failed{"boom"}}, true, true, Game::Idle, true, {"Update", "▶  Play"}),
        row("running", {InstallJob::None{}}, true, false, Game::Running, true, {"■  Stop"}),
        // A running game's files never change under it: the row says what to do instead.
        row("running_with_update", {InstallJob::None{}}, true, true, Game::Running, true,
            {"Quit to update", "■  Stop"}),
        row("running_not_installed", {InstallJob::None{}}, false, false, Game::Running, true, {"Quit to install"}),
        row("stopping", {InstallJob::None{}}, true, false, Game::Stopping, true, {"Stopping…"}),
        row("starting", {InstallJob::None{}}, true, false, Game::Starting, true, {"Starting…"}),
        row("checking_not_installed", {InstallJob::Checking{}}, false, false, Game::Idle, true, {}),
        row("checking_installed", {InstallJob::Checking{}}, true, false, Game::Idle, true, {}),
        row("checking_known_update", {InstallJob::Checking{}}, true, true, Game::Idle, true, {"Update"}),
        row("downloading", {InstallJob::Downloading{0.4f}}, true, true, Game::Running, true,
            {"Downloading", "40%", "Cancel"}),
        row("installing", {InstallJob::Installing{}}, true, false, Game::Idle, true, {"Installing…"}),
        row("uninstalling", {InstallJob::Uninstalling{}}, true, false, Game::Running, true, {"Uninstalling…"}),
        row("running_starting", {InstallJob::None{}}, true, false, Game::RunningStarting, true, {"■  Stop"}),
        // A developer may start a second copy of a running game, one launch at a time.
        dev_row("dev_installed", {InstallJob::None{}}, true, false, Game::Idle, true, {"▶  Play"}),
        dev_row("dev_running", {InstallJob::None{}}, true, false, Game::Running, true, {"■  Stop", "▶  Another"}),
        dev_row("dev_running_with_update", {InstallJob::None{}}, true, true, Game::Running, true,
                {"Quit to update", "■  Stop", "▶  Another"}),
        dev_row("dev_running_starting", {InstallJob::None{}}, true, false, Game::RunningStarting, true, {"■  Stop"}),
        dev_row("dev_stopping", {InstallJob::None{}}, true, false, Game::Stopping, true, {"Stopping…"}),
        dev_row("dev_starting", {InstallJob::None{}}, true, false, Game::Starting, true, {"Starting…"}),
        dev_row("dev_downloading", {InstallJob::Downloading{0.4f}}, true, true, Game::Running, true,
                {"Downloading", "40%", "Cancel"})),
    [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// One button, the state that makes it appear, and the action its click must push. The flags are
// plain booleans, as the states needed here are few.
struct ClickCase {
    const char* name;
    bool installed;
    bool update;
    bool running;
    bool downloading;
    const char* button;
    std::size_t kind; // the UiAction variant index expected
    bool dev = false;
};

class ActionRowClick : public ::testing::TestWithParam<ClickCase> {};

// Draws the second app's row, clicks the named button and expects exactly one action. With "zero"
// standing first, a row that ignored its index would name the wrong app.
TEST_P(ActionRowClick, PushesItsActionWithTheAppId)
{
    const ClickCase& c = GetParam();
    toolkit::Headless ui(ui::install_fonts);
    const test::TempDir programs;
    test::CoreParts core;
    core.install_dir = programs.path();
    core.set_apps({test::sample_app("zero", "Zero"), test::sample_app("alpha", "Alpha")});
    // The row of the second app: every action must name it.
    core.apps[1].newest = test::sample_build("alpha", "2.0");
    if (c.installed) test::install_program(core, "alpha", c.update ? "1.0" : "2.0");
    give_hub(core, c.dev);
    if (c.running) core.presence.with_record([](presence::PresenceRecord& r) { r.running["alpha"] = 1; });
    // Both parts are needed: the state brings up the progress, the handle brings up the Cancel
    // button that is to be clicked.
    if (c.downloading) {
        core.apps[1].job.state = InstallJob::Downloading{0.5f};
        core.apps[1].job_handle = launcher::new_install_handle();
    }
    ui::Actions actions;
    auto draw = row_frame(core, actions, 1);
    // The button is located by its text, so a frame has to be drawn before the click can be aimed.
    ui.frame(draw);
    ui.click(centre_of(ui, c.button), draw);
    // Fatal on a mismatch, because the lines below read the first element.
    ASSERT_EQ(actions.size(), 1u) << c.name;
    EXPECT_EQ(actions[0].action.index(), c.kind) << c.name;
    std::visit(
        [&](const auto& a) {
            // The visitor is compiled for each alternative of the variant, and not all of them
            // need an `app`. The id is compared only where there is such a member and it is a
            // string; for the rest the index check above is the whole test.
            if constexpr (requires { a.app; }) {
                if constexpr (std::is_same_v<std::decay_t<decltype(a.app)>, std::string>) {
                    EXPECT_EQ(a.app, "alpha");
                }
            }
        },
        actions[0].action);
}

template <class A>
std::size_t kind_of()
{
    // The index is taken from the variant itself, so the table stays right when alternatives are
    // added or reordered. A has to be default constructible for this.
    return ui::UiAction::Variant(A{}).index();
}

// Two pairs share an action: Install and Update both push Install, Play and Another both push
// Launch. Only "another" needs the development identity, which is why it alone gives the last
// field.
INSTANTIATE_TEST_SUITE_P(
    Buttons, ActionRowClick,
    ::testing::Values(ClickCase{"install", false, false, false, false, "Install", kind_of<ui::UiAction::Install>()},
                      ClickCase{"update", true, true, false, false, "Update", kind_of<ui::UiAction::Install>()},
                      ClickCase{"play", true, false, false, false, "▶  Play", kind_of<ui::UiAction::Launch>()},
                      ClickCase{"stop", true, false, true, false, "■  Stop", kind_of<ui::UiAction::Stop>()},
                      ClickCase{"cancel", true, false, false, true, "Cancel",
                                kind_of<ui::UiAction::CancelInstall>()},
                      ClickCase{"another", true, false, true, false, "▶  Another", kind_of<ui::UiAction::Launch>(),
                                true}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// Measures the buttons by the bounds of their fill colours: accent for Update, success for Play.
// With an update Play is 140 wide beside an Update of 200; without one it takes the 200 for
// itself.
TEST(ActionRowLook, UpdateAndNarrowPlayStandSideBySide)
{
    toolkit::Headless ui(ui::install_fonts);
    AlphaCore alpha;
    test::CoreParts& core = alpha.core;
    core.apps[0].newest = test::sample_build("alpha", "2.0");
    test::install_program(core, "alpha", "1.0");
    ui::Actions actions;
    ui.frame(row_frame(core, actions));
    auto update = ui.color_bounds(ui::style::accent);
    auto play = ui.color_bounds(ui::style::success);
    ASSERT_TRUE(update && play);
    // The fill's anti-aliased edge takes half a pixel on each side.
    EXPECT_NEAR(update->width(), 200, 1.5);
    // Height and top edge are compared as well as width, so the two buttons share a line instead
    // of being stacked.
    EXPECT_NEAR(update->height(), 52, 1.5);
    EXPECT_NEAR(play->width(), 140, 1.5);
    EXPECT_GT(play->min.x, update->max.x);
    EXPECT_NEAR(play->min.y, update->min.y, 1);

    // Installing 2.0 over 1.0 brings the app level with its newest build, so the next frame has no
    // Update and the accent colour must be gone.
    test::install_program(core, "alpha", "2.0");
    ui.frame(row_frame(core, actions));
    play = ui.color_bounds(ui::style::success);
    ASSERT_TRUE(play);
    EXPECT_NEAR(play->width(), 200, 1.5);
    EXPECT_FALSE(ui.color_bounds(ui::style::accent));
}

TEST(ActionRowLook, AnotherCopyTellsWhatItDoes)
{
    toolkit::Headless ui(ui::install_fonts);
    AlphaCore alpha;
    test::CoreParts& core = alpha.core;
    test::install_program(core, "alpha", "1.0");
    // The second copy is offered only when a development identity and a running game come
    // together; either one alone would leave no "Another" to point at.
    give_hub(core, true);
    core.presence.with_record([](presence::PresenceRecord& r) { r.running["alpha"] = 1; });
    ui::Actions actions;
    auto draw = row_frame(core, actions);
    ui.frame(draw);
    // Checked before the pointer moves, so that the later find proves the hover brought the text
    // up.
    EXPECT_FALSE(ui.find_text("Launch another copy"));
    // A tooltip measures itself in its first frame.
    ui.mouse_move(centre_of(ui, "▶  Another"));
    ui.frames(2, draw);
    EXPECT_TRUE(ui.find_text("Launch another copy"));
    // It stands right of the Stop button.
    auto stop = ui.color_bounds(ui::style::danger);
    ASSERT_TRUE(stop);
    EXPECT_GT(centre_of(ui, "▶  Another").x, stop->max.x);
}

// The count alone would show Stop; it is the process record marked true that turns the row to
// "Stopping…". The label is dim and a click on it pushes nothing, so a stop cannot be asked for
// twice.
TEST(ActionRowLook, StoppingShowsNoStopButtonAndDisablesNothingElse)
{
    toolkit::Headless ui(ui::install_fonts);
    AlphaCore alpha;
    test::CoreParts& core = alpha.core;
    test::install_program(core, "alpha", "1.0");
    core.presence.with_record([](presence::PresenceRecord& r) {
        r.running["alpha"] = 1;
        r.processes[7] = presence::GameProcess{"alpha", std::nullopt, 77, true};
    });
    ui::Actions actions;
    auto draw = row_frame(core, actions);
    ui.frame(draw);
    ASSERT_TRUE(ui.find_text("Stopping…"));
    EXPECT_EQ(ui.find_text("Stopping…")->color, ui::style::text_dim);
    ui.click(centre_of(ui, "Stopping…"), draw);
    EXPECT_TRUE(actions.empty());
}

// The state is set without a job handle. The progress still shows, 0.25 as "25%", but with nothing
// to signal a cancel through, no Cancel is drawn.
TEST(ActionRowLook, DownloadWithoutCancelHandleHasNoCancel)
{
    toolkit::Headless ui(ui::install_fonts);
    AlphaCore alpha;
    test::CoreParts& core = alpha.core;
    core.apps[0].newest = test::sample_build("alpha", "2.0");
    core.apps[0].job.state = InstallJob::Downloading{0.25f};
    ui::Actions actions;
    ui.frame(row_frame(core, actions));
    EXPECT_TRUE(ui.find_text("Downloading"));
    EXPECT_TRUE(ui.find_text("25%"));
    EXPECT_FALSE(ui.find_text("Cancel"));
}

// Storing true in the handle is the request to cancel, while the job's state remains Downloading.
// The row has to read both: it shows "Cancelling…", offers neither Install nor Cancel, and ignores
// a click.
TEST(ActionRowLook, ACancelledDownloadShowsCancellingUntilItHasStopped)
{
    toolkit::Headless ui(ui::install_fonts);
    AlphaCore alpha;
    test::CoreParts& core = alpha.core;
    core.apps[0].newest = test::sample_build("alpha", "2.0");
    core.apps[0].job.state = InstallJob::Downloading{0.25f};
    core.apps[0].job_handle = launcher::new_install_handle();
    core.apps[0].job_handle->store(true);
    ui::Actions actions;
    auto draw = row_frame(core, actions);
    ui.frame(draw);
    EXPECT_TRUE(ui.find_text("Cancelling…"));
    EXPECT_FALSE(ui.find_text("Install"));
    EXPECT_FALSE(ui.find_text("Cancel"));
    ui.click(centre_of(ui, "Cancelling…"), draw);
    EXPECT_TRUE(actions.empty());
}

// With 1.0 installed, 2.0 available and the game running, "Quit to update" takes the place of the
// Update button. It is drawn dim, and the click proves that it is a hint and starts no install.
TEST(ActionRowLook, ARunningGameCannotBeUpdated)
{
    toolkit::Headless ui(ui::install_fonts);
    AlphaCore alpha;
    test::CoreParts& core = alpha.core;
    core.apps[0].newest = test::sample_build("alpha", "2.0");
    test::install_program(core, "alpha", "1.0");
    core.presence.with_record([](presence::PresenceRecord& r) { r.running["alpha"] = 1; });
    ui::Actions actions;
    auto draw = row_frame(core, actions);
    ui.frame(draw);
    ASSERT_TRUE(ui.find_text("Quit to update"));
    EXPECT_EQ(ui.find_text("Quit to update")->color, ui::style::text_dim);
    ui.click(centre_of(ui, "Quit to update"), draw);
    EXPECT_TRUE(actions.empty());
}

// The line depends on a play time entry under the app's id: the first frame has none and shows
// nothing, the second has one.
TEST(PlayTimeLine, FollowsTheRowForAnAppWithPlayTime)
{
    toolkit::Headless ui(ui::install_fonts);
    AlphaCore alpha;
    test::CoreParts& core = alpha.core;
    test::install_program(core, "alpha", "1.0");
    ui::Actions actions;
    ui.frame(row_frame(core, actions));
    EXPECT_FALSE(ui.find_text_containing("Last played"));

    // 5400 seconds played are 1.5 hours, and 7200 seconds ago is 2 hours. The row reads the clock
    // a little later than this line does, and a second or two more still gives "2 h".
    core.state.playtime["alpha"] = launcher::PlayTime{5400, playtime::now_secs() - 7200};
    ui.frame(row_frame(core, actions));
    const auto* last = ui.find_text("Last played 2 h ago");
    const auto* total = ui.find_text("1.5 hrs played");
    // Fatal, as both pointers are read below.
    ASSERT_TRUE(last && total);
    EXPECT_EQ(last->color, ui::style::text_secondary);
    EXPECT_EQ(total->color, ui::style::text_dim);
    EXPECT_GT(total->pos.y, last->pos.y);
    // Right of the Play button, 10 px after it.
    auto play = ui.color_bounds(ui::style::success);
    ASSERT_TRUE(play);
    EXPECT_NEAR(last->pos.x, play->max.x + 10, 1);
}

} // namespace
