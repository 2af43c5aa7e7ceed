/*
 * Checks in two layers that a state of an app gives one answer about what can be done with it. The
 * first hands made-up AppFacts straight to app_action_state and compares every part of the answer.
 * The second uses give_state to put the records into a state, takes a CoreView of them, and checks
 * the answer beside what the controller, the carousel, the big picture tile and the drawn game
 * page button make of it. Both are parameterised suites, so a new state is a new row in a table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "main/app_action_state.hpp"
#include "main/core_view.hpp"
#include "support/core_parts.hpp"
#include "support/test_support.hpp"
#include "ui/bigpicture/focus.hpp"
#include "ui/controller/mod/pump.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/games/action_button.hpp"
#include "ui/library/carousel.hpp"
#include "ui/toolkit/headless.hpp"

// Named, so its helpers meet no neighbour of the same name in a unity build.
namespace app_action_state_test {
namespace {

using launcher::AppActionState;
using launcher::AppFacts;
using launcher::UiAction;
using Verb = AppActionState::Verb;
using Job = AppFacts::Job;

// ---- The answer over facts ----------------------------------------------------------------

AppFacts listed_facts()
{
    // The baseline for the facts table: a listed app with a build for this machine, not installed
    // and with no job, which answers Install. Each row states only how it departs from this.
    AppFacts f;
    f.listed = true;
    // pushed() compares with this id, so the two have to change together.
    f.id = "alpha";
    f.name = "Alpha";
    f.builds_fetched = true;
    f.build_for_this_machine = true;
    return f;
}

// Applies the change to a fresh baseline, so no row can affect another. The callable must take
// AppFacts by reference; one taking it by value would compile and alter nothing.
template <class Change>
AppFacts facts_with(Change change)
{
    AppFacts f = listed_facts();
    change(f);
    return f;
}

enum class Pushes { nothing, install, launch, stop, cancel };

// Reduces an action to its kind so that a table can hold the expected one. An action aimed at an
// app other than alpha, or of a kind not handled here, gives nothing, the same as no action at
// all.
Pushes pushed(const std::optional<UiAction>& action)
{
    if (!action) return Pushes::nothing;
    if (const auto* a = action->get<UiAction::Install>()) return a->app == "alpha" ? Pushes::install : Pushes::nothing;
    if (const auto* a = action->get<UiAction::Launch>()) return a->app == "alpha" ? Pushes::launch : Pushes::nothing;
    if (const auto* a = action->get<UiAction::Stop>()) return a->app == "alpha" ? Pushes::stop : Pushes::nothing;
    if (const auto* a = action->get<UiAction::CancelInstall>())
        return a->app == "alpha" ? Pushes::cancel : Pushes::nothing;
    return Pushes::nothing;
}

struct AnswerCase {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and needs each name to be unique within the suite.
    const char* name;
    AppFacts facts;
    // The verb is what a press would do and the label is what is written, and they can differ: a
    // cancellable download has the verb cancel and the label Downloading.
    Verb verb;
    std::string label;
    Pushes pushes;
    bool busy;
    // Empty means that no progress is reported, which is not the same as zero: the cancelling row
    // expects 0.f, the installing row expects none.
    std::optional<float> progress;
    // A reason can come with a working action too: a running app offers Stop and explains that it
    // must quit before the update.
    std::string reason;
};

// Holds no state; it only ties the tests to their parameter type.
class AppAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AppAnswer, SaysWhatCanBeDoneNow)
{
    const AnswerCase& c = GetParam();
    const AppActionState now = launcher::app_action_state(c.facts);
    EXPECT_EQ(now.verb, c.verb);
    EXPECT_EQ(now.label, c.label);
    EXPECT_EQ(pushed(now.action), c.pushes);
    // pushed() cannot tell a missing action from one for the wrong app, so a row that expects
    // nothing would pass with either. Asking whether there is an action at all closes that gap.
    EXPECT_EQ(now.action.has_value(), c.pushes != Pushes::nothing) << "an action for another app";
    EXPECT_EQ(now.busy, c.busy);
    // Compared exactly, so a fraction of 0.4f has to come through unrounded.
    EXPECT_EQ(now.progress, c.progress);
    EXPECT_EQ(now.reason, c.reason);
}

// Rows that set several facts fix which one wins. A job under way beats running, as in the
// installing row; stopping beats running; running beats both update and install. A failed job
// counts as no job, so the answer falls back to Play or Install. An installed app can be played
// even when no build for this machine is listed.
INSTANTIATE_TEST_SUITE_P(
    States, AppAnswer,
    ::testing::Values(
        AnswerCase{"unlisted", AppFacts{}, Verb::none, "Not available", Pushes::nothing, false, {}, "Not available"},
        AnswerCase{"not_installed", listed_facts(), Verb::install, "Install", Pushes::install, false, {}, ""},
        AnswerCase{"no_builds_yet", facts_with([](AppFacts& f) { f.build_for_this_machine = false; f.no_builds = true; }),
                   Verb::none, "Not available", Pushes::nothing, false, {}, "No builds yet"},
        AnswerCase{"no_build_for_this_machine", facts_with([](AppFacts& f) { f.build_for_this_machine = false; }),
                   Verb::none, "Not available", Pushes::nothing, false, {}, "Not on Linux"},
        AnswerCase{"builds_not_fetched",
                   facts_with([](AppFacts& f) { f.build_for_this_machine = false; f.builds_fetched = false; }),
                   Verb::none, "Not available", Pushes::nothing, false, {}, "Not available"},
        AnswerCase{"downloading", facts_with([](AppFacts& f) { f.job = Job::downloading; f.fraction = 0.4f; f.cancellable = true; }),
                   Verb::cancel, "Downloading", Pushes::cancel, true, 0.4f, ""},
        AnswerCase{"downloading_without_handle", facts_with([](AppFacts& f) { f.job = Job::downloading; f.fraction = 0.4f; }),
                   Verb::none, "Downloading", Pushes::nothing, true, 0.4f, ""},
        AnswerCase{"cancelling",
                   facts_with([](AppFacts& f) { f.job = Job::downloading; f.cancellable = f.cancelling = true; }),
                   Verb::none, "Cancelling…", Pushes::nothing, true, 0.f, ""},
        AnswerCase{"installing", facts_with([](AppFacts& f) { f.job = Job::installing; f.running = true; }),
                   Verb::none, "Installing…", Pushes::nothing, true, {}, ""},
        AnswerCase{"uninstalling", facts_with([](AppFacts& f) { f.job = Job::uninstalling; f.installed = "1.0"; }),
                   Verb::none, "Uninstalling…", Pushes::nothing, true, {}, ""},
        AnswerCase{"checking", facts_with([](AppFacts& f) { f.job = Job::checking; }), Verb::none, "Checking…",
                   Pushes::nothing, true, {}, ""},
        AnswerCase{"checking_installed", facts_with([](AppFacts& f) { f.job = Job::checking; f.installed = "1.0"; }),
                   Verb::none, "Checking…", Pushes::nothing, true, {}, ""},
        AnswerCase{"installed", facts_with([](AppFacts& f) { f.installed = "1.0"; }), Verb::play, "Play",
                   Pushes::launch, false, {}, ""},
        AnswerCase{"installed_without_build",
                   facts_with([](AppFacts& f) { f.installed = "1.0"; f.build_for_this_machine = false; }), Verb::play,
                   "Play", Pushes::launch, false, {}, ""},
        AnswerCase{"update", facts_with([](AppFacts& f) { f.installed = "1.0"; f.update_available = true; }),
                   Verb::update, "Update", Pushes::install, false, {}, ""},
        AnswerCase{"failed_not_installed", facts_with([](AppFacts& f) { f.job = Job::failed; }), Verb::install,
                   "Install", Pushes::install, false, {}, ""},
        AnswerCase{"failed_installed", facts_with([](AppFacts& f) { f.job = Job::failed; f.installed = "1.0"; }),
                   Verb::play, "Play", Pushes::launch, false, {}, ""},
        AnswerCase{"running", facts_with([](AppFacts& f) { f.installed = "1.0"; f.running = true; }), Verb::stop,
                   "Stop", Pushes::stop, false, {}, ""},
        AnswerCase{"running_with_update",
                   facts_with([](AppFacts& f) { f.installed = "1.0"; f.update_available = f.running = true; }),
                   Verb::stop, "Stop", Pushes::stop, false, {}, "Alpha is running. Quit it to update it."},
        AnswerCase{"running_not_installed", facts_with([](AppFacts& f) { f.running = true; }), Verb::stop, "Stop",
                   Pushes::stop, false, {}, "Alpha is running. Quit it to install it."},
        AnswerCase{"stopping", facts_with([](AppFacts& f) { f.installed = "1.0"; f.running = f.stopping = true; }),
                   Verb::none, "Stopping…", Pushes::nothing, true, {}, ""},
        AnswerCase{"starting", facts_with([](AppFacts& f) { f.installed = "1.0"; f.starting = true; }), Verb::none,
                   "Starting…", Pushes::nothing, true, {}, ""}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// ---- The answer from the records, and what each place shows of it --------------------------

enum class Given { not_installed, downloading, installed, update, pinned, running, failed, checking,
                   checking_installed, no_build_here, broken_progress };

struct ShownCase {
    const char* name;
    Given given;
    Verb verb;               // the core's answer
    std::string label;
    std::string pad;         // the pad's primary button; empty: none
    std::string carousel;    // the slide's call to action
    std::string tile;        // big picture's tile: a verb's kind name or the status text
    // Texts looked up in the drawn button. An empty list demands nothing, so the checking rows
    // only prove which texts are absent.
    std::vector<std::string> page_shows;
    std::vector<std::string> page_hides;
};

// Turns a tile into one string, so that verbs and status texts share a column of the table. Only
// Status carries its own text. A kind outside the switch gives an empty string, which matches no
// row.
std::string tile_text(const bigpicture::TileAction& t)
{
    switch (t.kind) {
    case bigpicture::TileAction::Kind::Play: return "Play";
    case bigpicture::TileAction::Kind::Stop: return "Stop";
    case bigpicture::TileAction::Kind::Install: return "Install";
    case bigpicture::TileAction::Kind::Status: return t.text;
    }
    return {};
}

// Puts the first app into the given state by editing the records, not the facts. It needs the app
// list to be set already, and must run before the view is taken.
void give_state(test::CoreParts& core, Given given)
{
    auto& entry = core.apps[0];
    entry.builds = {test::sample_build("alpha", "2.0")};
    entry.builds_loaded = true;
    // Without a newest build the list still has one entry, so the case means that builds exist but
    // none suits this machine, which differs from having no builds yet.
    if (given != Given::no_build_here) entry.newest = test::sample_build("alpha", "2.0");
    switch (given) {
    case Given::not_installed:
    case Given::no_build_here: break;
    case Given::downloading:
    case Given::broken_progress:
        // NaN fails every ordered comparison, so a clamp built on less-than and greater-than can
        // let it through. The row expects 0% on both the page and the tile.
        entry.job.state = launcher::InstallJob::Downloading{
            given == Given::downloading ? 0.4f : std::numeric_limits<float>::quiet_NaN()};
        // With a handle the download can be cancelled; in the facts table a download without one
        // answers none.
        entry.job_handle = launcher::new_install_handle();
        break;
    case Given::installed: test::install_program(core, "alpha", "2.0"); break;
    // Installed 1.0 against newest 2.0 gives Update, while the case above has 2.0 on both sides
    // and gives Play.
    case Given::update: test::install_program(core, "alpha", "1.0"); break;
    case Given::pinned:
        test::install_program(core, "alpha", "1.0");
        // Pinned to the version it already has, the app answers Play although 2.0 is newer.
        core.state.pinned["alpha"] = "1.0";
        break;
    case Given::running:
        test::install_program(core, "alpha", "2.0");
        // Running is read from the presence record, not from the library entry, so the entry alone
        // cannot produce this state.
        core.presence.with_record([](presence::PresenceRecord& r) { r.running["alpha"] = 1; });
        break;
    // Nothing is installed here, so the failed job leads back to Install.
    case Given::failed: entry.job.state = launcher::InstallJob::Failed{"boom"}; break;
    case Given::checking: entry.job.state = launcher::InstallJob::Checking{}; break;
    case Given::checking_installed:
        test::install_program(core, "alpha", "2.0");
        // The job is set over a finished install. The core then answers Checking with no verb,
        // while the tile still offers Play.
        entry.job.state = launcher::InstallJob::Checking{};
        break;
    }
}

class AppShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(AppShown, EveryPlaceShowsTheOneAnswer)
{
    const ShownCase& c = GetParam();
    toolkit::Headless ui(ui::install_fonts);
    // Declared before the core, so the folder is removed only after the core has been destroyed.
    const test::TempDir programs;
    test::CoreParts core;
    core.install_dir = programs.path();
    core.set_apps({test::sample_app("alpha", "Alpha")});
    give_state(core, c.given);
    // All places read this one view, so a difference between them comes from their own code and
    // not from records read at different moments.
    const launcher::CoreView view = core.view();

    const AppActionState now = launcher::app_action_state(view, 0);
    EXPECT_EQ(now.verb, c.verb);
    EXPECT_EQ(now.label, c.label);

    const auto pad = controller::primary_action(view, 0);
    // A missing button compares as an empty string.
    EXPECT_EQ(pad ? pad->label : std::string(), c.pad);
    if (pad) {
        // A button that is offered must do something. During a download the core's verb is cancel,
        // yet the pad has no primary button at all.
        EXPECT_TRUE(pad->action.has_value());
    }
    const auto cta = carousel::slide_action(view, 0);
    EXPECT_EQ(cta.text, c.carousel);
    // View is the text for a slide with nothing to offer, and it carries no action; any other text
    // must come with one.
    EXPECT_EQ(cta.action.has_value(), c.carousel != "View");
    EXPECT_EQ(tile_text(bigpicture::pages::tile_action_label(view, 0)), c.tile);

    ui::Actions actions;
    // The button needs a window to draw into. This one starts at the origin and fills the display,
    // and without decoration it adds no title text of its own to the frame.
    ui.frame([&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
        games::app_action_button(view, ctx, 0, actions);
        ImGui::End();
    });
    for (const auto& text : c.page_shows) EXPECT_TRUE(ui.find_text(text)) << "missing " << text;
    for (const auto& text : c.page_hides) EXPECT_FALSE(ui.find_text(text)) << "unexpected " << text;
    // The frame had no input, so drawing alone must not push an action.
    EXPECT_TRUE(actions.empty());
}

// Where the places differ from the answer they say so in their own code: the tile leaves the
// update to its own button and plays through a check, the carousel only offers a free app, the
// game page shows the update beside Play.
INSTANTIATE_TEST_SUITE_P(
    States, AppShown,
    ::testing::Values(
        ShownCase{"not_installed", Given::not_installed, Verb::install, "Install", "Install", "Install", "Install",
                  {"Install"}, {"▶  Play", "Not available"}},
        ShownCase{"installing_with_progress", Given::downloading, Verb::cancel, "Downloading", "", "View",
                  "Downloading 40%", {"Downloading", "40%", "Cancel"}, {"Install", "▶  Play"}},
        ShownCase{"broken_progress", Given::broken_progress, Verb::cancel, "Downloading", "", "View",
                  "Downloading 0%", {"Downloading", "0%", "Cancel"}, {"Install"}},
        ShownCase{"installed", Given::installed, Verb::play, "Play", "Play", "▶  Play", "Play", {"▶  Play"},
                  {"Install", "Update"}},
        ShownCase{"update_available", Given::update, Verb::update, "Update", "Update", "Update", "Play",
                  {"Update", "▶  Play"}, {"Install"}},
        ShownCase{"pinned", Given::pinned, Verb::play, "Play", "Play", "▶  Play", "Play", {"▶  Play"},
                  {"Update", "Install"}},
        ShownCase{"running", Given::running, Verb::stop, "Stop", "Stop", "View", "Stop", {"■  Stop"},
                  {"▶  Play", "Install"}},
        ShownCase{"failed", Given::failed, Verb::install, "Install", "Install", "Install", "Install", {"Install"},
                  {"Not available"}},
        ShownCase{"checking", Given::checking, Verb::none, "Checking…", "", "View", "Checking…", {},
                  {"Install", "Not available", "▶  Play"}},
        ShownCase{"checking_installed", Given::checking_installed, Verb::none, "Checking…", "", "View", "Play", {},
                  {"Install", "▶  Play"}},
        ShownCase{"no_build_for_this_machine", Given::no_build_here, Verb::none, "Not available", "", "View",
                  "Not available", {"Not available"}, {"Install"}}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace app_action_state_test
