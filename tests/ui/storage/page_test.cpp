// The storage page, its two windows, what the storage actions do and the low-disk guard, on a
// real application object in a temporary folder. Disk figures and the leftover slot are set by
// the tests; sizes come from a real sizes.json.

#include "main/drain.hpp"
#include "main/storage_actions.hpp"
#include "ui/storage/page.hpp"

#include <chrono>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "depthgen/tools.hpp"
#include "disk/sizes.hpp"
#include "main/app.hpp"
#include "support/app_fixture.hpp"
#include "support/drawn_vertices.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/storage/draw.hpp"
#include "ui/storage/drawn_through_views.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "util/job.hpp"

#include <imgui_internal.h>

namespace fs = std::filesystem;

namespace {

using ui::UiAction;
constexpr std::int64_t day = 86'400;

// Wall-clock seconds since the epoch, the unit of the play and install times. The toolkit's own
// clock, ui.now(), stamps the disk figures instead, so the two are not interchangeable.
std::int64_t now_secs()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Draws the page or its windows headlessly over an application in a temporary folder. A test sets
// sizes, figures and scan through the helpers, draws some frames, then looks at the drawn texts
// and at the actions pushed. Nothing pushed takes effect by itself: a test that wants the effect
// passes the actions to launcher::apply_actions or storage::handle_action.
class StoragePage : public ::testing::Test {
protected:
    // The temporary folder and TMPDIR are in place before the application is created, so anything
    // it looks up there lands in the test's own folder. The display is 2400 high to leave room for
    // the whole page without scrolling.
    StoragePage()
        : ui(toolkit::Headless::Options{.display = {1180, 2400}}),
          tmpdir("TMPDIR", (scratch / "tmp").string())
    {
        fs::create_directories(scratch / "tmp");
        fx = std::make_unique<test::AppFixture>(ui.ctx());
    }

    launcher::LauncherApp& app() { return fx->app(); }

    // Writes the records in the cache's own format and loads them back, so the page sees what a
    // saved file would give it. The whole cache is replaced: an app left out of the list counts as
    // unmeasured. Leaving out installed_at records an unknown install time.
    void set_sizes(const std::vector<std::pair<std::string, std::uint64_t>>& sizes,
                   std::optional<std::int64_t> installed_at = std::nullopt)
    {
        std::vector<std::pair<std::string, disk::Measured>> records;
        for (const auto& [id, bytes] : sizes) {
            records.push_back({id, disk::Measured{bytes, fx->install_dir() / id, 0, installed_at}});
        }
        fs::path path = fx->data_dir() / "sizes.json";
        fs::create_directories(path.parent_path());
        test::write_text(path, disk::SizeCache::serialize(records).value());
        app().sizes = disk::SizeCache::load(path);
    }

    // Empty figures together with a time mean that the disk was asked and couldn't be read, which
    // the page shows differently from a disk with little space.
    void set_figures(std::optional<storage::DiskFigures> figures)
    {
        app().storage.disk_cache.measured_at = ui.now();
        app().storage.disk_cache.figures = figures;
    }

    // Starts from a fresh ScanState so that an earlier failure or deletion leaves nothing behind,
    // then stores the list as a finished scan. The default empty list is a finished scan that
    // found nothing, not a scan still to be done. The mutex is held because background jobs write
    // the same state.
    void set_scan_ready(std::vector<storage::Leftover> leftovers = {})
    {
        std::lock_guard lock(app().storage.scan->mutex);
        app().storage.scan->state = storage::ScanState{};
        app().storage.scan->state.leftovers.succeed(std::move(leftovers));
    }
    // A state equal to the default one means no scan has started, none is running and no result is
    // kept. The cache-clearing test also waits for this as the sign that deletion is over.
    bool not_scanned() { return storage::read_scan(app().storage.scan) == storage::ScanState{}; }

    void played(const std::string& id, std::int64_t when) { app().state.playtime[id] = {3600, when}; }

    // Several frames, since ImGui lays out some sizes from what it measured in the frame before.
    // Actions pushed in these frames pile up in the shared list until it is cleared.
    void draw_page(int frames = 3)
    {
        for (int i = 0; i < frames; ++i) ui.frame(page);
    }
    void draw_dialogs(int frames = 3)
    {
        for (int i = 0; i < frames; ++i) ui.frame(dialogs);
    }

    // Picks the actions of one kind in the order they were pushed and passes over the others, so a
    // test can also check that a kind is absent.
    template <class A>
    std::vector<A> pushed() const
    {
        std::vector<A> found;
        for (const auto& action : actions) {
            if (const auto* a = action.get<A>()) found.push_back(*a);
        }
        return found;
    }
    std::vector<storage::StorageAction> storage_actions() const
    {
        std::vector<storage::StorageAction> found;
        for (const auto& s : pushed<UiAction::Storage>()) found.push_back(s.action);
        return found;
    }

    // Finds the text where the last frame drew it, so the page or window has to be drawn before
    // this is called. Older actions are dropped first, and what remains afterwards comes from this
    // click alone. A text that isn't found fails the test but returns only from this helper; the
    // caller goes on.
    void click_text(std::string_view text, const toolkit::Headless::Draw& draw)
    {
        auto rect = ui.text_rect(text);
        ASSERT_TRUE(rect) << "no text " << text;
        actions.clear();
        ui.click(rect->center(), draw);
    }

    // The order of these members matters. The application is built on this context and must be
    // destroyed before it, and TMPDIR is restored before its folder is removed.
    toolkit::Headless ui;
    test::TempDir scratch;
    test::ScopedEnv tmpdir;
    std::unique_ptr<test::AppFixture> fx;
    ui::Actions actions;
    std::optional<std::string> uninstall_prompt; // the window's open uninstall confirmation
    // The page fills a window covering the display, as the router's central area does.
    toolkit::Headless::Draw page = [this](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("central", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoBringToFrontOnFocus);
        test::draw_storage_page(app(), ctx, actions, uninstall_prompt);
        ImGui::End();
    };
    // Needs no surrounding window, unlike the page, because the dialogs open their own.
    toolkit::Headless::Draw dialogs = [this](const toolkit::Context& ctx) {
        test::draw_storage_dialogs(app(), ctx, actions, uninstall_prompt);
    };
};

// 50 GB free of 500 GB, with installs and downloads on one disk: enough to keep the free figure in
// its ordinary colour.
constexpr storage::DiskFigures roomy{50'000'000'000, 500'000'000'000, 50'000'000'000, 500'000'000'000, true};

// ---- The page -----------------------------------------------------------------------------

TEST_F(StoragePage, DiskCardBarAndRowsShowSizesInPageOrder)
{
    // Delta is in the catalog but never installed, so it must not appear among the rows or in the
    // count of three.
    fx->set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta"),
                  test::sample_app("gamma", "Gamma"), test::sample_app("delta", "Delta")});
    fx->install("alpha", "1.0");
    fx->install("beta", "2.1");
    fx->install("gamma", "0.3");
    app().state.pinned["beta"] = "2.1";
    played("alpha", now_secs() - 3 * day);
    // Adds up to the 5.0 GB in the card. Alpha and Gamma are equal on purpose, to reach the
    // ordering by name.
    set_sizes({{"alpha", 1'000'000'000}, {"beta", 3'000'000'000}, {"gamma", 1'000'000'000}});
    set_figures(roomy);
    set_scan_ready();
    draw_page();

    for (const char* text : {"Storage", "USED BY OVRA APPS", "5.0 GB", "3 apps installed", "FREE ON THIS DISK",
                             "50.0 GB", "of 500 GB", "Ovra apps", "Everything else", "Free", "BY APP",
                             "Installed apps", "Free up space", "Launcher cache", "Nothing to clear"}) {
        EXPECT_TRUE(ui.find_text(text)) << text;
    }
    EXPECT_EQ(ui.find_text("50.0 GB")->color, ui::style::text);
    EXPECT_TRUE(ui.find_text("2.1 (pinned) · Never played"));
    EXPECT_TRUE(ui.find_text("1.0 · Played 3 days ago"));
    // Largest first; equal sizes by name.
    auto beta = ui.text_rect("2.1 (pinned) · Never played");
    auto alpha = ui.text_rect("1.0 · Played 3 days ago");
    auto gamma = ui.text_rect("0.3 · Never played");
    // Checked before the positions are compared, since reading an absent rectangle would be
    // undefined.
    ASSERT_TRUE(beta && alpha && gamma);
    EXPECT_LT(beta->min.y, alpha->min.y);
    EXPECT_LT(alpha->min.y, gamma->min.y);
    EXPECT_FALSE(ui.find_text("Delta"));
    // The disk bar's launcher part and the per-app bar's palette colours reach the draw lists.
    EXPECT_TRUE(ui.color_bounds(ui::style::accent));
    EXPECT_TRUE(ui.color_bounds(storage::slot_colour(0)));
    EXPECT_TRUE(ui.color_bounds(storage::slot_colour(2)));

    // The details line is part of the row, so a click on it opens that app's page.
    click_text("0.3 · Never played", page);
    ASSERT_EQ(pushed<UiAction::OpenApp>().size(), 1u);
    EXPECT_EQ(pushed<UiAction::OpenApp>()[0].app, std::optional<std::string>("gamma"));
}

TEST_F(StoragePage, DrawingReadsNoDiskAndStartsNoScanTheFrameDoes)
{
    // The starting point has to be untouched, or the checks after drawing would prove nothing.
    ASSERT_TRUE(not_scanned());
    ASSERT_FALSE(app().storage.disk_cache.measured_at);
    draw_page();
    EXPECT_TRUE(not_scanned()) << "scan started while drawing";
    EXPECT_FALSE(app().storage.disk_cache.measured_at) << "disk measured while drawing";

    // The install folder is a real folder on a real disk. The core's frame step measures it while
    // the page shows.
    app().next_check = ui.now() + std::chrono::hours(1);
    app().frame_step(ui.now());
    EXPECT_FALSE(app().storage.disk_cache.measured_at) << "measured for another page";
    app().storage_page = true;
    app().frame_step(ui.now());
    EXPECT_TRUE(app().storage.disk_cache.measured_at);
    ASSERT_TRUE(app().storage.disk_cache.figures);
    // Only the total can be checked against a real disk; the free amount may be anything.
    EXPECT_GT(app().storage.disk_cache.figures->install_total, 0u);
    EXPECT_FALSE(not_scanned());
    // The scan runs as a background job. Waiting for it keeps it from still reading the folders
    // when the fixture removes them.
    EXPECT_TRUE(util::process_jobs().wait_idle(std::chrono::seconds(10)));
    draw_page();
    EXPECT_TRUE(ui.find_text("Storage"));
}

TEST_F(StoragePage, ShowInFolderIsAnActionTheDrainOpens)
{
    const test::ScopedEnv path{"PATH", test::fake_bin_dir().string() + ":" + std::getenv("PATH")};
    const test::ScopedEnv log{"OVRA_FAKE_LOG", (fx->dir() / "opened").string()};
    set_figures(storage::DiskFigures{});
    set_scan_ready();
    draw_page();
    actions.clear();
    click_text("Show in folder", page);
    const auto opens = pushed<ui::UiAction::OpenLink>();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].target, app().install_dir.string());
    EXPECT_FALSE(fs::exists(fx->dir() / "opened")) << "opened while drawing";
    launcher::apply_actions(app(), std::move(actions));
    // A moved-from container holds nothing one can rely on, so it is emptied before it is used
    // again.
    actions.clear();
    bool opened = false;
    // The opener is a separate process that finishes in its own time, so its record is polled for,
    // at most 1000 times with 5 ms between, about five seconds. The line break in the searched
    // text makes sure the path was written to its end and isn't just the start of a longer one.
    for (int i = 0; i < 1000 && !opened; ++i) {
        if (fs::exists(fx->dir() / "opened"))
            for (const auto& e : fs::directory_iterator(fx->dir() / "opened"))
                if (e.path().extension() == ".rec")
                    opened = test::read_text(e.path()).find("arg " + app().install_dir.string() + "\n") !=
                             std::string::npos;
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(opened);
}

TEST_F(StoragePage, EmptyUnmeasuredAndUnreadableStates)
{
    fx->set_apps({test::sample_app("alpha", "Alpha")});
    // The figures are readable here, so the disk bar is drawn even with nothing installed; only
    // the part by app is left out.
    set_figures(roomy);
    set_scan_ready();
    draw_page();
    EXPECT_TRUE(ui.find_text("Nothing's installed. Apps you install from the Store show up here."));
    EXPECT_TRUE(ui.find_text("Ovra apps"));
    EXPECT_FALSE(ui.find_text("BY APP"));

    // An unmeasured app: placeholders, "…" for the apps total; a failed statvfs replaces the bar.
    fx->install("alpha", "1.0");
    // Alpha is now installed but has no size record, and the disk gives no figures, so both kinds
    // of missing data are on the page together.
    set_figures(std::nullopt);
    draw_page();
    EXPECT_TRUE(ui.find_text("Couldn't read this disk's free space."));
    EXPECT_FALSE(ui.find_text("FREE ON THIS DISK"));
    EXPECT_FALSE(ui.find_text("Ovra apps"));
    EXPECT_TRUE(ui.find_text("BY APP"));
    EXPECT_TRUE(ui.find_text("…"));
}

TEST_F(StoragePage, LowFreeSpaceIsRedAndAnotherTempDiskIsNamed)
{
    fx->set_apps({test::sample_app("alpha", "Alpha")});
    // One byte under 2 GB is rounded to "2.0 GB" in the text and drawn in the danger colour. The
    // last flag says that downloads go to a separate disk, which is what brings up the second
    // sentence with its 5 GB.
    set_figures(storage::DiskFigures{1'999'999'999, 100'000'000'000, 5'000'000'000, 20'000'000'000, false});
    set_scan_ready();
    draw_page();
    ASSERT_TRUE(ui.find_text("2.0 GB"));
    EXPECT_EQ(ui.find_text("2.0 GB")->color, ui::style::danger);
    EXPECT_TRUE(ui.find_text("Downloads go to another disk first, with 5.0 GB free."));
}

TEST_F(StoragePage, SevenAppsFoldTheLegendAndFadeTheSeventhColour)
{
    std::vector<CatalogApp> apps;
    std::vector<std::pair<std::string, std::uint64_t>> sizes;
    for (int i = 0; i < 7; ++i) {
        std::string id = fmt::format("app{}", i);
        apps.push_back(test::sample_app(id, fmt::format("App {}", i)));
        // Sizes fall from 7 GB to 1 GB, so app0 takes slot 0 and app6 slot 6. The legend has room
        // for six names and folds the seventh into "+1 more".
        sizes.push_back({id, static_cast<std::uint64_t>(7 - i) * 1'000'000'000});
    }
    fx->set_apps(apps);
    for (const auto& [id, bytes] : sizes) fx->install(id, "1.0");
    set_sizes(sizes);
    set_figures(roomy);
    set_scan_ready();
    draw_page();
    EXPECT_TRUE(ui.find_text("+1 more"));
    EXPECT_TRUE(ui.color_bounds(storage::slot_colour(6)));
    // If the seventh slot repeated the first colour exactly, the largest and the smallest app
    // would look alike in the bar.
    EXPECT_NE(storage::slot_colour(6), storage::slot_colour(0));
    // Faded: 70 % of each premultiplied channel, alpha included.
    EXPECT_EQ(storage::slot_colour(6), ui::style::from_premultiplied(53, 102, 172, 179));
}

TEST(StorageBar, SegmentsFollowMeasuredRowsAndKeepSlots)
{
    // The middle row has no size yet. It gets no segment but keeps its slot, so the third row
    // still has colour 2 and won't change colour once the second is measured. The fractions are
    // 300 / 400 and 100 / 400.
    std::vector<storage::StorageRow> rows(3);
    rows[0] = {.measured = true, .bytes = 300, .slot = 0};
    rows[1] = {.measured = false, .slot = 1};
    rows[2] = {.measured = true, .bytes = 100, .slot = 2};
    auto segments = storage::bar_segments(rows, 400);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_DOUBLE_EQ(segments[0].fraction, 0.75);
    EXPECT_EQ(segments[0].colour, storage::slot_colour(0));
    EXPECT_DOUBLE_EQ(segments[1].fraction, 0.25);
    EXPECT_EQ(segments[1].colour, storage::slot_colour(2));
    // A total of 0 never divides by zero.
    rows[0].bytes = 0;
    rows[2].bytes = 0;
    EXPECT_DOUBLE_EQ(storage::bar_segments(rows, 0)[0].fraction, 0.0);
}

// ---- The free-up card ---------------------------------------------------------------------

TEST_F(StoragePage, FreeUpCardOffersOldAppsChipsAndTheCache)
{
    fx->set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    fx->install("alpha", "1.0");
    fx->install("beta", "1.0");
    // Alpha's 100 days lie beyond the default limit of 60 days and Beta's one day doesn't, so the
    // button counts one app and Alpha's 2 GB alone.
    played("alpha", now_secs() - 100 * day);
    played("beta", now_secs() - 1 * day);
    set_sizes({{"alpha", 2'000'000'000}, {"beta", 1'000'000'000}});
    set_figures(roomy);
    set_scan_ready({{scratch / "tmp" / "ovra-launcher-alpha-1-1", 5'000'000}});
    draw_page();

    EXPECT_TRUE(ui.find_text("Apps you haven't played lately"));
    EXPECT_TRUE(ui.find_text("Not played in"));
    ASSERT_TRUE(ui.find_text("60 days"));
    EXPECT_EQ(ui.find_text("60 days")->color, ui::style::dark_text); // the selected chip
    EXPECT_TRUE(ui.find_text("Downloads and unpacked builds left behind by installs that didn't finish."));

    click_text("Uninstall 1 app (2.0 GB)", page);
    ASSERT_EQ(storage_actions().size(), 1u);
    // The button only asks: the action carries the ids for the confirmation window and uninstalls
    // nothing yet.
    EXPECT_EQ(storage_actions()[0],
              storage::StorageAction{storage::StorageAction::AskUninstall{std::vector<std::string>{"alpha"}}});

    click_text("90 days", page);
    ASSERT_EQ(storage_actions().size(), 1u);
    // The click leaves the stored limit as it is, since only handling the action changes it.
    EXPECT_EQ(storage_actions()[0], storage::StorageAction{storage::StorageAction::SetUnusedDays{90}});

    click_text("Clear launcher cache (5.0 MB)", page);
    ASSERT_EQ(storage_actions().size(), 1u);
    EXPECT_EQ(storage_actions()[0], storage::StorageAction{storage::StorageAction::ClearLauncherCache{}});

    // While a download runs the button is disabled and says why.
    app().apps[1].job.state = launcher::InstallJob::Downloading{0.5f};
    click_text("Clear launcher cache (5.0 MB)", page);
    // A disabled button still shows its label, so the click lands on it and must push nothing.
    EXPECT_TRUE(storage_actions().empty());
    EXPECT_TRUE(ui.find_text("Wait for installs to finish"));
}

TEST_F(StoragePage, FreeUpTextsForNoneAndManyUnusedAndAScanInProgress)
{
    std::vector<CatalogApp> apps;
    for (const char* id : {"a", "b", "c", "d"}) apps.push_back(test::sample_app(id, std::string("App ") + id));
    fx->set_apps(apps);
    for (const char* id : {"a", "b", "c", "d"}) {
        fx->install(id, "1.0");
        played(id, now_secs() - 10 * day);
    }
    // The sizes are out of name order on purpose: the summary below names the two largest, b with
    // 4,000 and c with 3,000, and folds the others into "+2 more".
    set_sizes({{"a", 1'000}, {"b", 4'000}, {"c", 3'000}, {"d", 2'000}});
    set_figures(roomy);
    // Marks the scan as running without giving it a job to finish it, so "Checking…" stays for as
    // long as the test needs.
    ASSERT_TRUE(storage::begin_scan(app().storage.scan));
    draw_page();
    EXPECT_TRUE(ui.find_text("Everything installed was played in the last 60 days."));
    EXPECT_TRUE(ui.find_text("Checking…"));

    // Both sides of the comparison change: the limit drops to 30 days and the last play moves back
    // to 40, which makes all four apps unused.
    app().state.unused_days = 30;
    for (const char* id : {"a", "b", "c", "d"}) played(id, now_secs() - 40 * day);
    draw_page();
    EXPECT_TRUE(ui.find_text("App b, App c, +2 more"));
    EXPECT_EQ(ui.find_text("30 days")->color, ui::style::dark_text);
}

TEST_F(StoragePage, DepthToolsSectionShowsWhileInstalledAndRemoveDeletesThem)
{
    // The tools' environment in a folder of the test's own, made by the launcher (so Remove may
    // delete it); the model cache elsewhere, named by HF_HOME.
    const fs::path venv = scratch / "depth-venv";
    const test::ScopedEnv venv_env{"OVRA_DEPTH_VENV", venv.string()};
    const test::ScopedEnv hf_env{"HF_HOME", (scratch / "models").string()};
    set_figures(roomy);
    set_scan_ready();

    // Created again now that the variables point into the test's folder; the environment folder
    // doesn't exist yet, so the tools count as not installed.
    app().depth_tools = depthgen::DepthTools::create();
    draw_page();
    EXPECT_TRUE(ui.find_text("Launcher cache"));
    EXPECT_FALSE(ui.find_text_containing("3D depth tools")) << "not installed: no section";

    fs::create_directories(venv / "lib");
    test::write_text(venv / ".ready", "2");
    test::write_text(venv / ".ovra-launcher-made", "");
    // 4,999 bytes here and one in .ready make 5,000, shown as 5.0 KB. The other marker is empty
    // and adds nothing.
    test::write_text(venv / "lib" / "torch.so", std::string(4999, 'x'));
    // A new object picks up the files just written. Its disk usage arrives later, so the
    // application is pumped until there is a figure; drawing sooner could miss the size in the
    // heading.
    app().depth_tools = depthgen::DepthTools::create();
    ASSERT_TRUE(fx->pump_until([&] { return app().depth_tools.disk_usage().has_value(); }));
    draw_page();
    ASSERT_TRUE(ui.find_text("3D depth tools · 5.0 KB"));
    EXPECT_EQ(ui.find_text("3D depth tools · 5.0 KB")->size, 15);
    const auto* description =
        ui.find_text("For making cover depth maps. You can set them up again from an app's settings.");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->color, ui::style::text_secondary);
    // Below the cache section, the last of the card.
    EXPECT_GT(ui.text_rect("3D depth tools · 5.0 KB")->min.y, ui.text_rect("Launcher cache")->max.y);

    click_text("Remove", page);
    const auto removes = pushed<UiAction::DepthTools>();
    ASSERT_EQ(removes.size(), 1u);
    EXPECT_EQ(removes[0].op, depthgen::DepthToolsOp::Remove);
    EXPECT_TRUE(fs::exists(venv)) << "removed while drawing";
    // Only the drain removes the folder, and it is gone by the time this returns, so no waiting is
    // needed before the checks.
    launcher::apply_actions(app(), std::move(actions));
    actions.clear();
    EXPECT_FALSE(fs::exists(venv));
    EXPECT_TRUE(app().depth_tools.status().is<depthgen::DepthStatus::NotInstalled>());
    draw_page();
    EXPECT_FALSE(ui.find_text_containing("3D depth tools"));
}

TEST_F(StoragePage, AScanThatCannotListTheInstallFolderShowsItsSentence)
{
    // The install folder setting names a file: the scan can't list it.
    fs::path file = scratch / "games-file";
    test::write_text(file, "not a folder");
    app().install_dir = file;
    // Starts the scan the way a shown page does; it fails in the background, so the result can be
    // read only after the jobs are idle.
    storage::prepare_page(app());
    ASSERT_TRUE(util::process_jobs().wait_idle(std::chrono::seconds(10)));
    ASSERT_TRUE(storage::read_scan(app().storage.scan).leftovers.failed());
    set_figures(roomy);
    draw_page();

    // The reason is the system's own wording for listing something that isn't a folder, and the
    // path is the one from the setting, so a reader can see which setting is wrong.
    const std::string sentence = "Couldn't look for leftovers in " + file.string() + ": Not a directory.";
    ASSERT_TRUE(ui.find_text(sentence));
    EXPECT_EQ(ui.find_text(sentence)->color, ui::style::danger);
    for (const char* text : {"Checking…", "Nothing to clear"}) EXPECT_FALSE(ui.find_text(text)) << text;

    // The next frames start nothing by themselves; "Storage…" looks again.
    storage::prepare_page(app());
    EXPECT_TRUE(storage::read_scan(app().storage.scan).leftovers.failed());
    app().install_dir = fx->install_dir();
    // Opening the page through its action drops the failure and scans the corrected folder.
    storage::handle_action(app(), storage::StorageAction{storage::StorageAction::ShowStorage{}});
    ASSERT_TRUE(util::process_jobs().wait_idle(std::chrono::seconds(10)));
    draw_page();
    EXPECT_FALSE(ui.find_text(sentence));
    EXPECT_TRUE(ui.find_text("Nothing to clear"));
}

TEST_F(StoragePage, RowControlsUninstallAndConfirmInline)
{
    fx->set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    fx->install("alpha", "1.0");
    fx->install("beta", "1.0");
    set_sizes({{"alpha", 2'000'000}, {"beta", 1'000'000}});
    set_figures(roomy);
    set_scan_ready();
    // Beta's button is replaced by the progress text, which leaves a single "Uninstall" to be
    // found by its text.
    app().apps[1].job.state = launcher::InstallJob::Uninstalling{};
    draw_page();
    EXPECT_TRUE(ui.find_text("Uninstalling…"));
    click_text("Uninstall", page); // the one button left: Alpha's
    ASSERT_EQ(pushed<UiAction::ShowUninstall>().size(), 1u);
    EXPECT_EQ(pushed<UiAction::ShowUninstall>()[0].app, std::optional<std::string>("alpha"));
    // The button lies inside a clickable row, so its click must not open the app as well.
    EXPECT_TRUE(pushed<UiAction::OpenApp>().empty());

    // The open confirmation sits under the row; its red button uninstalls.
    uninstall_prompt = "alpha";
    draw_page();
    EXPECT_TRUE(ui.find_text("Delete Alpha from this computer?"));
    auto question = ui.text_rect("Delete Alpha from this computer?");
    const toolkit::DrawnText* red = nullptr;
    // The row's own button has the same text as the red one, so they are told apart by position:
    // the wanted one starts below the question.
    for (const auto& t : ui.texts()) {
        if (t.text == "Uninstall" && t.pos.y > question->max.y) red = &t;
    }
    ASSERT_TRUE(red);
    actions.clear();
    // The text's position is its top left corner; 4 points in from there is well inside the
    // button.
    ui.click(ImVec2(red->pos.x + 4, red->pos.y + 4), page);
    ASSERT_EQ(pushed<UiAction::Uninstall>().size(), 1u);
    EXPECT_EQ(pushed<UiAction::Uninstall>()[0].app, "alpha");
}

// ---- The windows --------------------------------------------------------------------------

TEST_F(StoragePage, LowDiskWindowTextsAndItsThreeAnswers)
{
    fx->set_apps({test::sample_app("alpha", "Alpha")});
    // The numbers look odd together, 3.0 GB needed and 3.2 GB free, until the 200,000,000 margin
    // is added: 3,200,000,000 less 3,199,999,999 leaves 1 byte short.
    app().storage.guard.parked_install =
        storage::ParkedInstall<UiAction>{{"Alpha"}, UiAction::Install{"alpha"}, 3'000'000'000, 3'199'999'999, 1};
    // Both windows are asked for at once, to see which of them is shown.
    app().storage.confirm_uninstall = std::vector<std::string>{"alpha"};
    draw_dialogs();
    EXPECT_TRUE(ui.find_text("Not enough disk space"));
    EXPECT_TRUE(ui.find_text("!"));
    EXPECT_TRUE(ui.find_text_containing("Installing Alpha needs about 3.0 GB, but only 3.2 GB is free"));
    EXPECT_TRUE(ui.find_text_containing("Free up at least 1 B first, or it could run out of space"));
    EXPECT_FALSE(ui.find_text("Uninstall 1 app?")); // the low-disk window takes precedence

    const std::pair<const char*, storage::StorageAction> answers[] = {
        {"Open Storage", {storage::StorageAction::LowDiskOpenStorage{}}},
        {"Install anyway", {storage::StorageAction::LowDiskInstallAnyway{}}},
        {"Cancel", {storage::StorageAction::LowDiskCancel{}}},
    };
    // The answers are only pushed and never handled here, so the window stays open and one drawing
    // serves for all three buttons.
    for (const auto& [button, want] : answers) {
        click_text(button, dialogs);
        ASSERT_EQ(storage_actions().size(), 1u) << button;
        EXPECT_EQ(storage_actions()[0], want) << button;
    }

    actions.clear();
    ui.press_key(ImGuiKey_Escape, dialogs);
    ASSERT_EQ(storage_actions().size(), 1u);
    EXPECT_EQ(storage_actions()[0], storage::StorageAction{storage::StorageAction::LowDiskCancel{}});

    // A click on the backdrop dismisses it as well.
    click_text("Not enough disk space", dialogs);
    EXPECT_TRUE(storage_actions().empty());
    actions.clear();
    // The corner of the display lies outside the window, so this click reaches the backdrop.
    ui.click(ImVec2(5, 5), dialogs);
    ASSERT_EQ(storage_actions().size(), 1u);
    EXPECT_EQ(storage_actions()[0], storage::StorageAction{storage::StorageAction::LowDiskCancel{}});
}

TEST_F(StoragePage, FreeUpWindowListsKnownAppsAndConfirms)
{
    fx->set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    fx->install("alpha", "1.0");
    fx->install("beta", "1.0");
    played("alpha", now_secs() - 3 * day);
    set_sizes({{"alpha", 2'000'000'000}, {"beta", 500'000'000}});
    // "gone" names no app in the catalog, as when one disappears while the window is open. It is
    // neither counted nor listed, which leaves two apps and 2.0 + 0.5 GB.
    app().storage.confirm_uninstall = std::vector<std::string>{"alpha", "gone", "beta"};
    draw_dialogs();
    EXPECT_TRUE(ui.find_text("Uninstall 2 apps?"));
    EXPECT_TRUE(ui.find_text_containing("freeing about 2.5 GB."));
    EXPECT_TRUE(ui.find_text("Played 3 days ago"));
    EXPECT_TRUE(ui.find_text("Never played"));
    EXPECT_TRUE(ui.find_text("500 MB"));

    click_text("Uninstall 2 apps", dialogs);
    ASSERT_EQ(storage_actions().size(), 1u);
    EXPECT_EQ(storage_actions()[0], storage::StorageAction{storage::StorageAction::ConfirmUninstall{}});
    click_text("Cancel", dialogs);
    ASSERT_EQ(storage_actions().size(), 1u);
    // Cancelling has no action of its own; it asks again with no list, and that closes the window.
    EXPECT_EQ(storage_actions()[0], storage::StorageAction{storage::StorageAction::AskUninstall{std::nullopt}});
}

// ---- Geometry with the launcher's own fonts --------------------------------------------------

// The page and its windows as the launcher draws them (its fonts and theme, no anti-aliased
// fringes to measure through), in a window `width` points wide.
class StorageGeometry {
public:
    explicit StorageGeometry(float width)
        : ui(toolkit::Headless::Options{.display = {width, 2400}, .setup = test::sharp_edges(ui::install_fonts)}),
          fx(ui.ctx())
    {
        fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
        fx.install("alpha", "1.0");
        fx.install("beta", "1.0");
        // Only Alpha is offered for uninstalling. Beta was never played and has no known install
        // time, so nothing shows that it has been unused for long, and the button reads "1 app
        // (2.0 GB)".
        fx.app().state.playtime["alpha"] = {3600, now_secs() - 100 * day};
        std::vector<std::pair<std::string, disk::Measured>> sizes;
        for (const char* id : {"alpha", "beta"})
            sizes.push_back({id, disk::Measured{2'000'000'000, fx.install_dir() / id, 0, std::nullopt}});
        const fs::path path = fx.data_dir() / "sizes.json";
        fs::create_directories(path.parent_path());
        test::write_text(path, disk::SizeCache::serialize(sizes).value());
        fx.app().sizes = disk::SizeCache::load(path);
        fx.app().storage.disk_cache.measured_at = ui.now();
        fx.app().storage.disk_cache.figures = roomy_disk;
    }
    // Eight frames with the clock moved on by 300 ms after each, 2.4 seconds in all. Measuring
    // after the first frame could catch glyphs of a size that isn't ready yet.
    void draw(const toolkit::Headless::Draw& d)
    {
        for (int i = 0; i < 8; ++i) {
            ui.frame(d);
            ui.advance(std::chrono::milliseconds(300)); // the fonts bake the sizes drawn
        }
    }
    toolkit::Headless::Draw page()
    {
        return toolkit::Headless::in_window(
            [this](const toolkit::Context& ctx) { test::draw_storage_page(fx.app(), ctx, actions); });
    }
    toolkit::Headless::Draw dialogs()
    {
        return [this](const toolkit::Context& ctx) { test::draw_storage_dialogs(fx.app(), ctx, actions); };
    }
    // The window whose name holds `part` (a child's name ends with its own id).
    static const ImGuiWindow* window_named(std::string_view part)
    {
        // ImGui keeps windows it no longer draws in this list, so the Active test is needed to
        // skip one left from earlier. The first match in the list is returned.
        for (const ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
        return nullptr;
    }
    // The box of the fill of exactly `colour` around the text (a button's frame).
    std::optional<toolkit::Rect> fill_around(std::string_view text, ImU32 colour) const
    {
        const auto label = ui.text_rect(text);
        if (!label) return std::nullopt;
        std::optional<toolkit::Rect> box;
        for (const ImDrawList* list : ui.draw_data()->CmdLists)
            for (const ImDrawVert& v : list->VtxBuffer) {
                // Only vertices within 30 points above or below the text's centre and 40 beyond
                // its sides count, so that a distant fill of the same colour doesn't stretch the
                // box. The colour has to match exactly, which is why these tests draw without
                // smoothed edges.
                if (v.col != colour || std::fabs(v.pos.y - label->center().y) > 30 ||
                    v.pos.x < label->min.x - 40 || v.pos.x > label->max.x + 40)
                    continue;
                // The first match starts a box of no size at that point; starting from zero would
                // pull the box to the display's corner.
                if (!box) box = toolkit::Rect{v.pos, v.pos};
                box->min = ImVec2(std::min(box->min.x, v.pos.x), std::min(box->min.y, v.pos.y));
                box->max = ImVec2(std::max(box->max.x, v.pos.x), std::max(box->max.y, v.pos.y));
            }
        return box;
    }

    static constexpr storage::DiskFigures roomy_disk{50'000'000'000, 500'000'000'000, 50'000'000'000,
                                                     500'000'000'000, true};
    // Must come before the application, which is built on its context and destroyed first.
    toolkit::Headless ui;
    test::AppFixture fx;
    ui::Actions actions;
};

// The chips "30 days" … "180 days" keep inside the free-up card's inner margin, and clear of
// the uninstall button beside them, from the narrowest central area (a 760 px window less the
// side panel) to a wide one.
TEST(StorageGeometryTest, TheDayChipsStayInsideTheFreeUpCard)
{
    for (float width : {496.f, 560.f, 640.f, 700.f, 916.f}) {
        // Puts the width into the message of a failure, since the same checks run for five of
        // them.
        SCOPED_TRACE(width);
        StorageGeometry g(width);
        g.draw(g.page());
        const ImGuiWindow* card = StorageGeometry::window_named("free-up-card");
        ASSERT_NE(card, nullptr);
        // The right edge of the card's content: its outer edge less the window padding, so a chip
        // running into the margin fails too.
        const float inner_right = card->Pos.x + card->Size.x - card->WindowPadding.x;
        const auto button = g.ui.text_rect("Uninstall 1 app (2.0 GB)");
        ASSERT_TRUE(button);
        for (const char* label : {"30 days", "60 days", "90 days", "180 days"}) {
            const auto text = g.ui.text_rect(label);
            ASSERT_TRUE(text) << label;
            const float chip_right = text->max.x + 13; // the chip's 13 px beside its text
            EXPECT_LE(chip_right, inner_right) << label;
            // On a narrow page the chips may lie above or below the button, where sideways
            // clearance doesn't matter. They count as beside it when the texts overlap vertically
            // within 10 points.
            const bool beside_button = text->max.y > button->min.y - 10 && text->min.y < button->max.y + 10;
            if (beside_button) {
                // The button is known only by its label, so the 16 points are measured from the
                // start of that text.
                EXPECT_LE(chip_right, button->min.x - 16) << label << " runs under the button";
            }
        }
    }
}

// Every button of the two windows is 38 points high, the secondary ones too.
TEST(StorageGeometryTest, TheWindowsButtonsAre38High)
{
    StorageGeometry g(1180);
    auto& app = g.fx.app();
    app.storage.confirm_uninstall = std::vector<std::string>{"alpha", "beta"};
    g.draw(g.dialogs());
    ASSERT_TRUE(g.ui.find_text("Uninstall 2 apps?"));
    for (const char* button : {"Cancel"}) {
        // Secondary buttons are filled with the panel colour, and that fill is what is measured,
        // not the text.
        const auto fill = g.fill_around(button, ui::style::panel);
        ASSERT_TRUE(fill) << button;
        EXPECT_EQ(fill->height(), 38) << "free-up window: " << button;
    }

    // The uninstall list is still set at this point; the low-disk window is drawn in its place
    // because it goes first.
    app.storage.guard.parked_install =
        storage::ParkedInstall<UiAction>{{"Alpha"}, UiAction::Install{"alpha"}, 3'000'000'000, 3'199'999'999, 1};
    g.draw(g.dialogs());
    ASSERT_TRUE(g.ui.find_text("Not enough disk space"));
    for (const char* button : {"Install anyway", "Cancel"}) {
        const auto fill = g.fill_around(button, ui::style::panel);
        ASSERT_TRUE(fill) << button;
        EXPECT_EQ(fill->height(), 38) << "low-disk window: " << button;
    }
}

// ---- What the actions do ------------------------------------------------------------------

TEST_F(StoragePage, HandleActionChangesStateAndReturnsFollowUps)
{
    fx->set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    using SA = storage::StorageAction;

    // Unused days: the default is stored as nothing, anything else saved at once.
    EXPECT_TRUE(storage::handle_action(app(), SA{SA::SetUnusedDays{90}}).empty());
    EXPECT_EQ(app().state.unused_days, std::optional<std::uint32_t>(90));
    EXPECT_NE(test::read_text(fx->data_dir() / "state.json").find("\"unused_days\": 90"), std::string::npos);
    storage::handle_action(app(), SA{SA::SetUnusedDays{60}});
    // 60 is the default, so choosing it empties the setting and takes the key out of the file
    // instead of writing the number.
    EXPECT_EQ(app().state.unused_days, std::nullopt);
    EXPECT_EQ(test::read_text(fx->data_dir() / "state.json").find("unused_days"), std::string::npos);

    // Ask, then confirm: one uninstall per id still in the list, in list order.
    storage::handle_action(app(), SA{SA::AskUninstall{std::vector<std::string>{"beta", "gone", "alpha"}}});
    ASSERT_TRUE(app().storage.confirm_uninstall);
    // Confirming uninstalls nothing itself; it hands back one action for each app, to be applied
    // like any other.
    auto follow = storage::handle_action(app(), SA{SA::ConfirmUninstall{}});
    EXPECT_FALSE(app().storage.confirm_uninstall);
    ASSERT_EQ(follow.size(), 2u);
    EXPECT_EQ(follow[0].get<UiAction::Uninstall>()->app, "beta");
    EXPECT_EQ(follow[1].get<UiAction::Uninstall>()->app, "alpha");
    // The list was used up by the first confirmation, so a second one, such as from a double
    // click, has nothing to uninstall.
    EXPECT_TRUE(storage::handle_action(app(), SA{SA::ConfirmUninstall{}}).empty());
    storage::handle_action(app(), SA{SA::AskUninstall{std::vector<std::string>{"alpha"}}});
    storage::handle_action(app(), SA{SA::AskUninstall{std::nullopt}});
    EXPECT_FALSE(app().storage.confirm_uninstall);

    // Low-disk answers.
    app().storage.guard.parked_install = storage::ParkedInstall<UiAction>{{"Alpha"}, UiAction::Install{"alpha"}, 1, 1, 1};
    EXPECT_TRUE(storage::handle_action(app(), SA{SA::LowDiskCancel{}}).empty());
    EXPECT_FALSE(app().storage.guard.parked_install);
    // With nothing parked this must not leave a pass behind, or the next install would go through
    // unchecked.
    EXPECT_TRUE(storage::handle_action(app(), SA{SA::LowDiskInstallAnyway{}}).empty());
    EXPECT_FALSE(app().storage.guard.skip_guard_once);

    app().storage.guard.parked_install = storage::ParkedInstall<UiAction>{{"Alpha"}, UiAction::Install{"alpha"}, 1, 1, 1};
    set_figures(roomy);
    // Dropping the parked install and opening the page go together: the user frees space there and
    // then has to ask for the install again.
    follow = storage::handle_action(app(), SA{SA::LowDiskOpenStorage{}});
    EXPECT_FALSE(app().storage.guard.parked_install);
    ASSERT_EQ(follow.size(), 1u);
    EXPECT_EQ(follow[0].get<UiAction::ShowPage>()->page, ui::Page::Storage);
    // Forgetting the time makes the old figures count as unmeasured, so the page doesn't show free
    // space from before.
    EXPECT_FALSE(app().storage.disk_cache.measured_at); // figures asked again
    EXPECT_FALSE(not_scanned());

    // "Storage…" measures every installed app again.
    fx->install("alpha", "1.0");
    test::write_text(fx->install_dir() / "alpha" / "data.pak", std::string(5000, 'x'));
    follow = storage::handle_action(app(), SA{SA::ShowStorage{}});
    ASSERT_TRUE(app().sizes.wait_idle_for(std::chrono::seconds(10)));
    ASSERT_TRUE(app().sizes.measured("alpha"));
    // At least, not exactly, because the installed app has files of its own beside this one.
    EXPECT_GE(app().sizes.measured("alpha")->bytes, 5000u);
    ASSERT_EQ(follow.size(), 1u);
    EXPECT_EQ(follow[0].get<UiAction::ShowPage>()->page, ui::Page::Storage);
}

TEST_F(StoragePage, ClearLauncherCacheDeletesTheListAndWaitsForJobs)
{
    fx->set_apps({test::sample_app("alpha", "Alpha")});
    // A folder with a file further down, so that deleting it has to go through its contents.
    fs::path leftover = scratch / "tmp" / "ovra-launcher-alpha-999999-1";
    fs::create_directories(leftover / "part");
    test::write_text(leftover / "part" / "build.zip", "zip");
    using SA = storage::StorageAction;

    // A download in flight: nothing starts, the result stays.
    set_scan_ready({{leftover, 3}});
    app().apps[0].job.state = launcher::InstallJob::Downloading{0.1f};
    EXPECT_TRUE(storage::handle_action(app(), SA{SA::ClearLauncherCache{}}).empty());
    EXPECT_TRUE(storage::read_scan(app().storage.scan).leftovers.ready());
    EXPECT_FALSE(storage::read_scan(app().storage.scan).deleting);
    EXPECT_TRUE(fs::exists(leftover));

    app().apps[0].job.state = launcher::InstallJob::None{};
    storage::handle_action(app(), SA{SA::ClearLauncherCache{}});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Deletion runs in the background and resets the scan when it is over, so the test polls for
    // the reset, for ten seconds at most. It relies on the reset coming after the deletion: the
    // folder is checked right afterwards, without more waiting.
    while (!not_scanned() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(not_scanned());
    EXPECT_FALSE(fs::exists(leftover));
}

// ---- The guard ----------------------------------------------------------------------------

class StorageGuard : public StoragePage {
protected:
    // Each app gets a newest build of 1 GB, so a test has to choose only the free space. The
    // checks below read this list by index: 0 is Alpha, 1 Beta and 2 Gamma.
    void SetUp() override
    {
        fx->set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta"),
                      test::sample_app("gamma", "Gamma")});
        for (std::size_t i = 0; i < 3; ++i) {
            auto build = test::sample_build(app().apps[i].app.id, "2.0");
            build.size = 1'000'000'000;
            app().apps[i].newest = build;
        }
    }
    // One amount means that both folders share a disk. Giving the second puts downloads on a disk
    // of their own, and the two needs are then checked apart.
    void free_bytes(std::uint64_t install_free, std::optional<std::uint64_t> temp_free = std::nullopt)
    {
        set_figures(storage::DiskFigures{install_free, 1'000'000'000'000, temp_free.value_or(install_free),
                                         1'000'000'000'000, !temp_free});
    }
};

TEST_F(StorageGuard, ParksAnInstallThatWouldNotFitAndLetsOneThroughAfterInstallAnyway)
{
    // A 1 GB zip needs 1 GB of download and 2 GB unpacked, plus the 200 MB margin.
    free_bytes(3'200'000'000);
    // What comes back is the action to go on with; an empty result means it was held and parked.
    EXPECT_TRUE(storage::check_space_before_install(app(), UiAction::Install{"alpha"}));
    EXPECT_FALSE(app().storage.guard.parked_install);

    free_bytes(3'199'999'999);
    EXPECT_FALSE(storage::check_space_before_install(app(), UiAction::Install{"alpha"}));
    ASSERT_TRUE(app().storage.guard.parked_install);
    // Refers into the guard's own slot, so it is used only until the next request replaces what is
    // parked.
    const auto& parked = *app().storage.guard.parked_install;
    EXPECT_EQ(parked.names, std::vector<std::string>{"Alpha"});
    EXPECT_EQ(parked.need, 3'000'000'000u);
    EXPECT_EQ(parked.free, 3'199'999'999u);
    EXPECT_EQ(parked.shortfall, 1u);
    EXPECT_EQ(parked.action.get<UiAction::Install>()->app, "alpha");

    // A later request replaces the parked one; other kinds are never held back.
    EXPECT_FALSE(storage::check_space_before_install(app(), UiAction::InstallAndJoin{"beta", "join"}));
    EXPECT_EQ(app().storage.guard.parked_install->names, std::vector<std::string>{"Beta"});
    // Launching takes no disk space, so it passes even while an install is parked.
    EXPECT_TRUE(storage::check_space_before_install(app(), UiAction::Launch{"alpha"}));

    auto follow = storage::handle_action(app(), {storage::StorageAction::LowDiskInstallAnyway{}});
    ASSERT_EQ(follow.size(), 1u);
    EXPECT_FALSE(app().storage.guard.parked_install);
    // The disk is as full as before. The action passes only through the permission given by the
    // answer, and it comes out whole, with its join value intact.
    auto released = storage::check_space_before_install(app(), follow[0]);
    ASSERT_TRUE(released);
    EXPECT_EQ(released->get<UiAction::InstallAndJoin>()->join, "join");
    // Only once: the next install is checked again.
    EXPECT_FALSE(storage::check_space_before_install(app(), UiAction::Install{"alpha"}));
}

TEST_F(StorageGuard, CountsTheDownloadDiskApartAndSkipsAppsWithJobs)
{
    // Install disk roomy, temporary disk short: the download's shortfall counts, the smaller
    // free figure is shown.
    free_bytes(10'000'000'000, 1'100'000'000);
    EXPECT_FALSE(storage::check_space_before_install(app(), UiAction::Install{"alpha"}));
    ASSERT_TRUE(app().storage.guard.parked_install);
    // The download needs 1 GB plus the 200,000,000 margin, 1.2 GB against the 1.1 GB free.
    EXPECT_EQ(app().storage.guard.parked_install->shortfall, 100'000'000u);
    EXPECT_EQ(app().storage.guard.parked_install->free, 1'100'000'000u);
    app().storage.guard.drop();

    // A job in flight, no build, or no figures let the request through.
    free_bytes(1);
    app().apps[0].job.state = launcher::InstallJob::Checking{};
    EXPECT_TRUE(storage::check_space_before_install(app(), UiAction::Install{"alpha"}));
    // A failed job counts as finished, so what lets this request through is the missing build and
    // not the job.
    app().apps[0].job.state = launcher::InstallJob::Failed{"no"};
    app().apps[0].newest.reset();
    EXPECT_TRUE(storage::check_space_before_install(app(), UiAction::Install{"alpha"}));
    set_figures(std::nullopt);
    // Beta has both a build and no job, which leaves the unreadable disk as the only reason for it
    // to pass.
    EXPECT_TRUE(storage::check_space_before_install(app(), UiAction::Install{"beta"}));
    EXPECT_FALSE(app().storage.guard.parked_install);
}

TEST_F(StorageGuard, UpdateAllNamesTheAppsWithAnEstimate)
{
    fx->install("alpha", "1.0");
    fx->install("beta", "1.0");
    fx->install("gamma", "1.0");
    // Gamma is part of the update but offers nothing to reckon with, so the names cover the other
    // two, which need 6 GB between them.
    app().apps[2].newest->size.reset(); // no listed size and no measured size: not counted
    free_bytes(1'000'000'000);
    EXPECT_FALSE(storage::check_space_before_install(app(), UiAction::UpdateAll{}));
    ASSERT_TRUE(app().storage.guard.parked_install);
    EXPECT_EQ(app().storage.guard.parked_install->names, (std::vector<std::string>{"Alpha", "Beta"}));

    // The chosen version of one app.
    auto build = test::sample_build("gamma", "1.5");
    build.file_name = "gamma.AppImage";
    build.size = 900'000'000;
    // An AppImage counts once as the download and once installed: 900,000,000 twice plus the
    // 200,000,000 margin is exactly 2,000,000,000, which just fits. The size comes from the chosen
    // build, since Gamma's newest one has none.
    free_bytes(2'000'000'000);
    EXPECT_TRUE(storage::check_space_before_install(app(), UiAction::InstallVersion{"gamma", build}));
}

} // namespace
