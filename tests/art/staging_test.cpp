/*
 * Drives art staging through the launcher: actions go in as the UI would send them, background
 * jobs read, decode and commit, and their events change the entry while the app is pumped.
 * Maintainer fills a fake server and waits for the first load, so each test starts from a
 * repository cover with a depth map. While a staged image shows, the repository's art waits in
 * aside_images and aside_depth; unstaging or discarding brings it back, publishing drops it. Tests
 * wait for a job's result, but check what an action changes at once without waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "art_support.hpp"
#include "fakes/fake_gitlab.hpp"
#include "assets/art/stage.hpp"
#include "main/app.hpp"
#include "main/art_actions.hpp"
#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using art::ArtKind;
using launcher::ArtStaging;
using launcher::PublishStatus;
using launcher::UiAction;

// Indices into the entry's per-kind arrays. They have to agree with what art::index returns for
// Cover, Hero and Icon.
constexpr std::size_t cover = 0, hero = 1, icon = 2;

launcher::JobResult<art::StagedArt> assets_stage(const std::string& bytes)
{
    auto staged = assets::decode_art_file(ArtKind::Cover, "pick.png", bytes);
    if (!staged) return std::unexpected(staged.error().to_string());
    return std::move(*staged);
}

// The launcher against a fake GitLab whose app "alpha" the user maintains, with a cover and a
// hero depth map in its repository; the catalogue and the first art load have arrived.
struct Maintainer : ::testing::Test {
    fakes::FakeGitlab fake;
    test::ScopedEnv no_local{"OVRA_DEPTH_DIR", std::nullopt};
    // Tests tell pictures apart by width: 400 is this cover, 300 the preview of a staged one.
    std::string repo_cover = arttest::png(400, 600, 0xFF0000FF);
    toolkit::Headless ui;
    // Declared after ui and fake, so it's destroyed before them: it uses the context of the one
    // and the address of the other.
    std::unique_ptr<test::AppFixture> fx;
    test::TempDir files;

    void SetUp() override
    {
        fake.add_project(fake.make_project("ovra/alpha"), 40);
        fake.set_file("ovra/alpha", "main", ".ovra/cover.png", repo_cover);
        fake.set_file("ovra/alpha", "main", ".ovra/cover-depth.png", arttest::png(20, 30, 0xFFFFFFFF));
        // Created after the repository is filled, because the first load would otherwise find the
        // cover and its depth map missing.
        fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(fake.url()));
        // Image and depth map arrive as separate events. Without waiting for both, a late one
        // could change the entry in the middle of a test.
        ASSERT_TRUE(fx->pump_until([&] {
            return app().library.is<ui::LibraryState::Ready>() && !app().apps.empty() &&
                   app().apps[0].art_images[cover] && app().apps[0].depth[cover];
        }));
        ASSERT_TRUE(entry().maintainer);
    }
    launcher::LauncherApp& app() { return fx->app(); }
    launcher::LibraryEntry& entry() { return app().apps[0]; }
    std::filesystem::path file(const std::string& name, const std::string& bytes)
    {
        test::write_text(files / name, bytes);
        return files / name;
    }
    // Applies the action before returning; the result of a job it starts shows up only after wait.
    void act(UiAction action)
    {
        ui::Actions actions;
        actions.push_back(std::move(action));
        launcher::apply_actions(app(), std::move(actions));
    }
    void staging(ArtStaging::Stage stage) { act(UiAction::ArtStaging{"alpha", ArtStaging{std::move(stage)}}); }
    template <class Op>
    void staging(Op op)
    {
        act(UiAction::ArtStaging{"alpha", ArtStaging{std::move(op)}});
    }
    bool wait(const std::function<bool()>& done) { return fx->pump_until(done); }
    std::string staged_name(std::size_t kind) { return entry().staged[kind] ? entry().staged[kind]->source_name : ""; }
    std::string failure()
    {
        const auto* failed = std::get_if<PublishStatus::Failed>(&entry().publish.state);
        return failed ? failed->message : "";
    }
};

TEST_F(Maintainer, TheCatalogueBringsTheArtAndMissingFilesShowNothing)
{
    // The repository has a cover and its depth map; the hero, the icon (no avatar either) and the
    // layers answer 404: they are simply not there, and nothing is reported.
    EXPECT_EQ(entry().art_images[cover]->width, 400);
    // The map in the repository is 20 wide, so loading has resampled it to 64.
    EXPECT_EQ(entry().depth[cover]->width, 64u);
    EXPECT_FALSE(entry().art_images[hero]);
    EXPECT_FALSE(entry().art_images[icon]);
    EXPECT_FALSE(entry().depth[hero]);
    EXPECT_FALSE(entry().layers);
    EXPECT_TRUE(entry().publish.is<PublishStatus::Idle>());
    // "Check for updates" loads it all again.
    fake.set_file("ovra/alpha", "main", ".ovra/icon.png", arttest::png(300, 300));
    act(UiAction::CheckForUpdates{});
    ASSERT_TRUE(wait([&] { return entry().art_images[icon] != nullptr; }));
    // Scaled down from 300, the same preview width a staged icon gets.
    EXPECT_EQ(entry().art_images[icon]->width, 256);
}

TEST_F(Maintainer, DroppedFilesLandInTheSlotTheirShapeSuitsOffTheUiThread)
{
    act(UiAction::StageArtFile{"alpha",
                               {file("tall.png", arttest::png(600, 900)), file("second.jpg", arttest::jpeg(300, 450)),
                                file("wide.png", arttest::png(3000, 1000))}});
    // Nothing is decoded in the drain itself.
    EXPECT_FALSE(entry().staged[cover]);
    // tall.png and second.jpg both suit the cover slot, and the later one in the list has to win.
    // Waiting for its name matters, as tall.png may fill the slot first.
    ASSERT_TRUE(wait([&] { return entry().staged[cover] && entry().staged[hero] && staged_name(cover) == "second.jpg"; }));
    EXPECT_EQ(entry().staged[hero]->upload_size, (std::pair{2400, 800}));
    EXPECT_EQ(entry().staged[cover]->extension, "jpg");
    // The preview is shown; the repository's cover and its depth map wait aside.
    ASSERT_TRUE(entry().art_images[cover]);
    EXPECT_EQ(entry().art_images[cover]->width, 300);
    // Two levels: the optional says that something was set aside, and the image pointer inside it
    // can itself be null.
    ASSERT_TRUE(entry().aside_images[cover] && *entry().aside_images[cover]);
    EXPECT_EQ((*entry().aside_images[cover])->width, 400);
    // The map describes the repository's cover, so it mustn't be applied to the staged picture.
    EXPECT_FALSE(entry().depth[cover]);
    EXPECT_TRUE(entry().aside_depth[cover] && *entry().aside_depth[cover]);
}

TEST_F(Maintainer, StagingFailuresShowInTheJobLineAndADropClearsThem)
{
    const auto missing = files / "gone.png";
    act(UiAction::StageArtFile{"alpha", {missing}});
    ASSERT_TRUE(wait([&] { return !failure().empty(); }));
    EXPECT_EQ(failure(), "reading " + missing.string() + ": No such file or directory (os error 2)");

    act(UiAction::StageArtFile{"alpha", {file("notes.png", "just text")}});
    // The previous failure may still show, so wait for the exact text. A drop gives the message
    // without its cause.
    ASSERT_TRUE(wait([&] { return failure() == "notes.png isn't a PNG or JPEG we can read"; }));

    // Staged into a named slot, the error arrives with its cause after a colon, unlike the drop
    // above.
    staging(ArtStaging::Stage{file("text.jpg", "more text"), ArtKind::Hero});
    ASSERT_TRUE(wait([&] { return failure().starts_with("text.jpg isn't a PNG or JPEG we can read: "); }));
    EXPECT_FALSE(entry().staged[hero]);

    act(UiAction::StageArtFile{"alpha", {file("ok.png", arttest::png(64, 64))}});
    ASSERT_TRUE(wait([&] { return entry().staged[icon].has_value(); }));
    EXPECT_TRUE(entry().publish.is<PublishStatus::Idle>());
}

TEST_F(Maintainer, UnstagingRestoresTheFreshestRepositoryArt)
{
    // The checks below are relative, as the first load may already have moved this counter: one
    // more after staging, two more after unstaging.
    const std::uint64_t generation = entry().preview_requests[cover];
    staging(ArtStaging::Stage{file("new.png", arttest::png(300, 450)), ArtKind::Cover});
    ASSERT_TRUE(wait([&] { return entry().staged[cover].has_value(); }));
    EXPECT_EQ(entry().preview_requests[cover], generation + 1);
    // A fresh load while the staged image shows: the preview stays, the fresh art goes aside.
    app().apply_job_event(launcher::JobEvent::ArtLoaded{"alpha", arttest::image(40, 60, arttest::solid(0xFF00FF00)), ArtKind::Cover});
    app().apply_job_event(launcher::JobEvent::DepthMapLoaded{"alpha", art::DepthMap{1, 1, {0.25f}}, ArtKind::Cover});
    EXPECT_EQ(entry().art_images[cover]->width, 300);
    EXPECT_FALSE(entry().depth[cover]);
    // Needs no wait: the image and map set aside are at hand, so they return within the action.
    staging(ArtStaging::Unstage{ArtKind::Cover});
    EXPECT_FALSE(entry().staged[cover]);
    ASSERT_TRUE(entry().art_images[cover]);
    EXPECT_EQ(entry().art_images[cover]->width, 40);
    ASSERT_TRUE(entry().depth[cover]);
    EXPECT_EQ(entry().depth[cover]->values, std::vector<float>{0.25f});
    EXPECT_FALSE(entry().aside_images[cover]);
    EXPECT_FALSE(entry().aside_depth[cover]);
    EXPECT_EQ(entry().preview_requests[cover], generation + 2);
    // Replacing a staged image any number of times keeps the repository's aside.
    staging(ArtStaging::Stage{file("a.png", arttest::png(600, 900)), ArtKind::Cover});
    staging(ArtStaging::Stage{file("b.png", arttest::png(300, 450)), ArtKind::Cover});
    ASSERT_TRUE(wait([&] { return staged_name(cover) == "b.png"; }));
    staging(ArtStaging::DiscardAll{});
    // 40 is the fresh repository cover. Had b.png's arrival set aside what was on show, this could
    // be a.png's preview, which is 400 wide.
    EXPECT_EQ(entry().art_images[cover]->width, 40);
}

TEST_F(Maintainer, AMoveChecksTheImageAgainForItsNewSlot)
{
    staging(ArtStaging::Stage{file("wide.png", arttest::png(1600, 1000)), ArtKind::Hero});
    staging(ArtStaging::Stage{file("old-icon.png", arttest::png(64, 64)), ArtKind::Icon});
    ASSERT_TRUE(wait([&] { return entry().staged[hero] && entry().staged[icon]; }));
    EXPECT_EQ(entry().staged[hero]->upload_size, (std::pair{1600, 1000}));
    staging(ArtStaging::Move{ArtKind::Hero, ArtKind::Icon});
    // The move empties the old slot at once, but the new one is filled only when a job has checked
    // the picture again.
    EXPECT_FALSE(entry().staged[hero]);
    // Waits for the name, because the slot already holds old-icon.png.
    ASSERT_TRUE(wait([&] { return staged_name(icon) == "wide.png"; }));
    // Worked out from the source for the icon's limit: 1000 × 512 / 1600 = 320.
    EXPECT_EQ(entry().staged[icon]->upload_size, (std::pair{512, 320}));
    EXPECT_EQ(entry().staged[icon]->hints, std::vector<std::string>{"1600×1000 isn't square, so it gets cropped."});
    EXPECT_EQ(entry().art_images[icon]->width, 256);
    EXPECT_FALSE(entry().art_images[hero]); // the hero had no repository art to come back
    // Moving an empty slot, or onto itself, does nothing.
    staging(ArtStaging::Move{ArtKind::Hero, ArtKind::Cover});
    staging(ArtStaging::Move{ArtKind::Icon, ArtKind::Icon});
    EXPECT_TRUE(entry().staged[icon]);
}

TEST_F(Maintainer, PublishCommitsTheStagedArtThenLoadsItBack)
{
    staging(ArtStaging::Publish{}); // nothing staged, no ready preview: nothing happens
    EXPECT_TRUE(entry().publish.is<PublishStatus::Idle>());

    const std::string bytes = arttest::png(600, 900, 0xFF00FF00);
    staging(ArtStaging::Stage{file("green.png", bytes), ArtKind::Cover});
    ASSERT_TRUE(wait([&] { return entry().staged[cover].has_value(); }));
    // Without this, the cover request from the first load would satisfy the last wait below at
    // once.
    fake.clear_log();
    staging(ArtStaging::Publish{});
    EXPECT_TRUE(entry().publish.is<PublishStatus::Working>());
    // Ends on a failure too, so a refused commit doesn't have to run into the time limit.
    ASSERT_TRUE(wait([&] { return entry().publish.is<PublishStatus::Done>() || !failure().empty(); })) << failure();
    const std::string message = std::get<PublishStatus::Done>(entry().publish.state).message;
    EXPECT_TRUE(message.starts_with("Art published in commit ")) << message;
    EXPECT_FALSE(entry().staged[cover]);
    EXPECT_FALSE(entry().aside_images[cover]);
    nlohmann::json body;
    for (const auto& r : fake.requests())
        if (r.method == "POST") body = nlohmann::json::parse(r.body);
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["commit_message"], "chore(art): update cover via Ovra Launcher");
    // The cover replaces a file that exists, hence update. The old depth map goes in the same
    // commit, so it isn't left paired with an image it doesn't describe.
    ASSERT_EQ(body["actions"].size(), 2u);
    EXPECT_EQ(body["actions"][0]["action"], "update");
    EXPECT_EQ(body["actions"][0]["file_path"], ".ovra/cover.png");
    EXPECT_EQ(body["actions"][1]["action"], "delete"); // the old image's depth map
    EXPECT_EQ(body["actions"][1]["file_path"], ".ovra/cover-depth.png");
    // The art comes back from the repository: the committed cover.
    ASSERT_TRUE(wait([&] {
        for (const auto& r : fake.requests())
            if (r.path.ends_with("cover.png/raw")) return true;
        return false;
    }));
}

TEST_F(Maintainer, ARefusedCommitKeepsTheStagedArtForAnotherTry)
{
    // Makes the server refuse the commit. The staged image and what it set aside must both survive
    // that, so publishing again needs no new pick.
    fake.protect_branch("ovra/alpha", "main");
    staging(ArtStaging::Stage{file("c.png", arttest::png(600, 900)), ArtKind::Cover});
    ASSERT_TRUE(wait([&] { return entry().staged[cover].has_value(); }));
    staging(ArtStaging::Publish{});
    ASSERT_TRUE(wait([&] { return !failure().empty(); }));
    EXPECT_TRUE(failure().starts_with("GitLab won't let us commit to `main` (403")) << failure();
    EXPECT_TRUE(entry().staged[cover]);
    EXPECT_TRUE(entry().aside_images[cover]);
}

} // namespace

namespace {

TEST_F(Maintainer, AResultOlderThanItsSlotsLastChangeIsDropped)
{
    // Builds a finished job's event by hand with a chosen ticket, which lets results arrive in an
    // order real jobs wouldn't reliably produce. width × 3 / 2 keeps the 2:3 cover shape.
    auto staged_event = [&](std::uint64_t ticket, int width) {
        const std::string bytes = arttest::png(width, width * 3 / 2);
        auto staged = assets_stage(bytes);
        return launcher::JobEvent::ArtStaged{"alpha", launcher::JobEvent::ArtStaged::Origin::Stage, ArtKind::Cover,
                                             std::move(staged), ticket};
    };
    app().apply_job_event(staged_event(5, 200));
    ASSERT_TRUE(entry().staged[cover]);
    app().apply_job_event(staged_event(4, 100)); // asked for earlier, finished later
    EXPECT_EQ(entry().staged[cover]->source_size.first, 200);
    // Unstaging while a pick is still being checked: the slot stays empty.
    entry().staging_ticket = 9;
    // 9 plays the newest ticket handed out. Unstaging has to outdate tickets up to and including
    // it, or the late result below would fill the slot again.
    staging(ArtStaging::Unstage{ArtKind::Cover});
    app().apply_job_event(staged_event(9, 300));
    EXPECT_FALSE(entry().staged[cover]);
}

} // namespace
