#include <gtest/gtest.h>

#include "depthgen/fixture.hpp"
#include "depthgen/paths.hpp"
#include "depthgen/tools.hpp"
#include "main/depth_preview.hpp"
#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using launcher::DepthPreviewState;

TEST(DepthPreview, AnswersUnderTheSlotsGenerationAndNeedsAPicture)
{
    depthtest::World w;
    w.installed_tools(depthgen::venv_dir());
    w.canned("depth.png", depthtest::png(depthtest::gray(40, 20, 200)));
    // Two strips of four rows, matching the two bands in the manifest, which is why two layers are
    // expected below.
    w.canned("layers.png", depthtest::png(depthtest::striped(16, 8, 4, {0xff0000ffu, 0x00ff00ffu})));
    w.canned("layers.json", R"({"version": 1, "bands": [[0.0, 0.5], [0.5, 1.0]]})");
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    fx.set_apps({test::sample_app("alpha", "Alpha")});
    // A reference into the list of apps, so the list must not be replaced or grown after this.
    launcher::LibraryEntry& entry = fx.app().apps[0];
    const std::size_t hero = art::index(art::ArtKind::Hero), cover = art::index(art::ArtKind::Cover);

    // Neither a staged picture nor current art: nothing starts.
    launcher::start_depth_preview(fx.app(), 0, art::ArtKind::Hero);
    EXPECT_TRUE(entry.previews[hero].is<DepthPreviewState::None>());
    EXPECT_EQ(entry.preview_requests[hero], 0u);

    art::StagedArt staged;
    staged.upload_bytes = depthtest::png(depthtest::gray(8, 4, 50));
    entry.staged[hero] = staged;
    launcher::start_depth_preview(fx.app(), 0, art::ArtKind::Hero);
    EXPECT_TRUE(entry.previews[hero].is<DepthPreviewState::Pending>());
    EXPECT_EQ(entry.preview_requests[hero], 0u); // starting keeps the slot's generation
    // The answer is applied during pumping, so waiting without it would leave the slot pending.
    ASSERT_TRUE(fx.pump_until([&] { return !entry.previews[hero].is<DepthPreviewState::Pending>(); }));
    const auto* ready = std::get_if<DepthPreviewState::Ready>(&entry.previews[hero].state);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->preview.files.size(), 3u);
    // Applying the answer moves the layers into their shared handle.
    ASSERT_TRUE(ready->layers);
    EXPECT_EQ(ready->layers->layers.size(), 2u);
    // The script got exactly the staged upload, not a re-encoded picture.
    EXPECT_EQ(test::read_text(w.dir / "log.image"), staged.upload_bytes);

    // Current art without a staged picture is fetched from the repository: without GitLab
    // access that fails with its reason.
    entry.art_images[cover] = std::make_shared<util::RgbaImage>();
    launcher::start_depth_preview(fx.app(), 0, art::ArtKind::Cover);
    ASSERT_TRUE(fx.pump_until([&] { return !entry.previews[cover].is<DepthPreviewState::Pending>(); }));
    const auto* failed = std::get_if<DepthPreviewState::Failed>(&entry.previews[cover].state);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->message, "not signed in");
}

TEST(DepthToolsAction, TheActionDrainPerformsTheRequests)
{
    depthtest::World w;
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    // Read-only on purpose: changes go through apply_actions, and this only watches the status.
    const depthgen::DepthTools& tools = fx.app().depth_tools;
    EXPECT_TRUE(tools.status().is<depthgen::DepthStatus::NotInstalled>());

    launcher::apply_actions(fx.app(), {launcher::UiAction::DepthTools{depthgen::DepthToolsOp::Install}});
    EXPECT_TRUE(tools.status().is<depthgen::DepthStatus::Installing>());
    // Waits for the setup to stop running rather than for success, so a failed setup shows up at
    // once in the status check below.
    ASSERT_TRUE(depthtest::wait_until([&] { return !tools.setup_running(); }));
    EXPECT_TRUE(tools.status().is<depthgen::DepthStatus::Installed>());

    launcher::apply_actions(fx.app(), {launcher::UiAction::DepthTools{depthgen::DepthToolsOp::Remove}});
    // Removal is finished when apply_actions returns, so status and folder are checked without
    // waiting.
    EXPECT_TRUE(tools.status().is<depthgen::DepthStatus::NotInstalled>());
    EXPECT_FALSE(std::filesystem::exists(depthgen::venv_dir()));
}

} // namespace
