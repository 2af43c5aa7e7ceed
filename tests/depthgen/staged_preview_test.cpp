// Depth previews of staged art inside the running launcher: a maintainer of "alpha" on the fake
// GitLab stages pictures through the panel's actions, the depth tools run the Python stand-in,
// and Publish commits what the previews made.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "depthgen/fixture.hpp"
#include "depthgen/paths.hpp"
#include "fakes/fake_gitlab.hpp"
#include "main/app.hpp"
#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "ui/toolkit/headless.hpp"
#include "util/crypto.hpp"

namespace {

namespace fs = std::filesystem;
using art::ArtKind;
using launcher::ArtStaging;
using launcher::DepthPreviewState;
using launcher::PublishStatus;
using launcher::UiAction;

constexpr std::size_t cover = 0, hero = 1, icon = 2;

struct StagedDepth : depthtest::World {
    fakes::FakeGitlab fake;
    test::ScopedEnv no_local{"OVRA_DEPTH_DIR", std::nullopt};
    std::string repo_cover = depthtest::png(depthtest::gray(40, 60, 120));
    std::string canned_depth = depthtest::png(depthtest::gray(40, 20, 200));
    toolkit::Headless ui;
    std::unique_ptr<test::AppFixture> fx;

    // With `tools` the depth tools count as installed when the launcher starts.
    explicit StagedDepth(bool tools = true)
    {
        fake.add_project(fake.make_project("ovra/alpha"), 40);
        fake.set_file("ovra/alpha", "main", ".ovra/cover.png", repo_cover);
        fake.set_file("ovra/alpha", "main", ".ovra/cover-depth.png", depthtest::png(depthtest::gray(20, 30, 10)));
        canned("depth.png", canned_depth);
        canned("layers.png", depthtest::png(depthtest::striped(16, 8, 4, {0xff0000ffu, 0x00ff00ffu})));
        canned("layers.json", R"({"version": 1, "bands": [[0.0, 0.5], [0.5, 1.0]]})");
        if (tools) installed_tools(depthgen::venv_dir());
        fx = std::make_unique<test::AppFixture>(ui.ctx(), test::token_config(fake.url()));
        const bool loaded = fx->pump_until([&] {
            return app().library.is<ui::LibraryState::Ready>() && !app().apps.empty() &&
                   app().apps[0].art_images[cover] && app().apps[0].depth[cover];
        });
        EXPECT_TRUE(loaded);
        EXPECT_TRUE(loaded && entry().maintainer);
    }
    launcher::LauncherApp& app() { return fx->app(); }
    launcher::LibraryEntry& entry() { return app().apps[0]; }
    const DepthPreviewState& preview(std::size_t kind) { return entry().previews[kind]; }

    template <class Op>
    void staging(Op op)
    {
        ui::Actions actions;
        actions.push_back(UiAction::ArtStaging{"alpha", ArtStaging{std::move(op)}});
        launcher::apply_actions(app(), std::move(actions));
    }
    // A picture file to stage; `tail` rides after the picture's end, where decoders don't look
    // but the depth stand-in does.
    fs::path picture(const std::string& name, int w, int h, const std::string& tail = "")
    {
        const fs::path path = dir / name;
        test::write_text(path, depthtest::png(depthtest::gray(w, h, 80)) + tail);
        return path;
    }
    bool wait(const std::function<bool()>& done) { return fx->pump_until(done); }
    bool settled(std::size_t kind)
    {
        return wait([&] { return preview(kind).is<DepthPreviewState::Ready>() || preview(kind).is<DepthPreviewState::Failed>(); });
    }
    std::string failed_text(std::size_t kind)
    {
        const auto* failed = std::get_if<DepthPreviewState::Failed>(&preview(kind).state);
        return failed ? failed->message : "<not failed>";
    }
    // Applies job events as they come, up to and including the next depth preview answer.
    bool apply_until_preview_answer()
    {
        for (;;) {
            auto event = app().jobs.recv_for(std::chrono::seconds(10));
            if (!event) return false;
            const bool answer = std::holds_alternative<launcher::JobEvent::DepthPreview>(event->event);
            app().apply_job_event(std::move(*event));
            if (answer) return true;
        }
    }
    std::size_t depth_runs() const
    {
        std::size_t n = 0;
        for (const auto& l : log_lines()) n += l.starts_with("depth ");
        return n;
    }
    std::vector<nlohmann::json> commits() const
    {
        std::vector<nlohmann::json> out;
        for (const auto& r : fake.requests())
            if (r.method == "POST" && r.path.ends_with("/repository/commits")) out.push_back(nlohmann::json::parse(r.body));
        return out;
    }
};

// What the actions of a commit body do, as "action path" lines, and the content of one path.
std::vector<std::string> action_lines(const nlohmann::json& body)
{
    std::vector<std::string> out;
    for (const auto& a : body["actions"]) out.push_back(a["action"].get<std::string>() + " " + a["file_path"].get<std::string>());
    return out;
}
std::string content_of(const nlohmann::json& body, const std::string& path)
{
    for (const auto& a : body["actions"])
        if (a["file_path"] == path) return util::base64_decode(a["content"].get<std::string>()).value_or("<bad base64>");
    return "<missing>";
}

TEST(StagedDepthPreview, AStagedCoverGetsAPreviewThatPublishCommitsWithIt)
{
    StagedDepth s;
    const fs::path file = s.picture("new-cover.png", 60, 90);
    s.staging(ArtStaging::Stage{file, ArtKind::Cover});
    ASSERT_TRUE(s.settled(cover));
    const auto* ready = std::get_if<DepthPreviewState::Ready>(&s.preview(cover).state);
    ASSERT_TRUE(ready) << s.failed_text(cover);
    ASSERT_EQ(ready->preview.files.size(), 1u);
    EXPECT_EQ(ready->preview.files[0].name, "cover-depth.png");
    EXPECT_EQ(ready->preview.depth.width, 96u);
    // The depth run saw the staged picture's upload bytes.
    EXPECT_EQ(test::read_text(s.dir / "log.image"), test::read_text(file));
    const art::DepthMap made = ready->preview.depth;

    s.staging(ArtStaging::Publish{});
    ASSERT_TRUE(s.wait([&] { return s.entry().publish.is<PublishStatus::Done>() || s.entry().publish.is<PublishStatus::Failed>(); }));
    const auto* done = std::get_if<PublishStatus::Done>(&s.entry().publish.state);
    ASSERT_TRUE(done) << std::get<PublishStatus::Failed>(s.entry().publish.state).message;
    EXPECT_TRUE(done->message.starts_with("Art changes published in commit ")) << done->message;

    const auto sent = s.commits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["commit_message"], "chore(art): update cover and 3D depth map via Ovra Launcher");
    EXPECT_EQ(action_lines(sent[0]), (std::vector<std::string>{"update .ovra/cover.png", "update .ovra/cover-depth.png"}));
    EXPECT_EQ(content_of(sent[0], ".ovra/cover-depth.png"), s.canned_depth);
    EXPECT_EQ(content_of(sent[0], ".ovra/cover.png"), test::read_text(file));
    // The committed preview's depth map is the live one now, and the preview is done with.
    EXPECT_TRUE(s.preview(cover).is<DepthPreviewState::None>());
    ASSERT_TRUE(s.entry().depth[cover]);
    EXPECT_EQ(*s.entry().depth[cover], made);
}

TEST(StagedDepthPreview, HeroPreviewsCarryLayersAndFailuresShowTheModelsLastLines)
{
    StagedDepth s;
    s.staging(ArtStaging::Stage{s.picture("hero.png", 90, 30), ArtKind::Hero});
    ASSERT_TRUE(s.settled(hero));
    const auto* ready = std::get_if<DepthPreviewState::Ready>(&s.preview(hero).state);
    ASSERT_TRUE(ready) << s.failed_text(hero);
    ASSERT_EQ(ready->preview.files.size(), 3u);
    EXPECT_EQ(ready->preview.files[2].name, "hero-layers.json");
    ASSERT_TRUE(ready->layers);
    EXPECT_EQ(ready->layers->layers.size(), 2u);

    // "Drop it" forgets the preview; Publish then commits the staged hero alone.
    s.staging(ArtStaging::DropDepth{ArtKind::Hero});
    EXPECT_TRUE(s.preview(hero).is<DepthPreviewState::None>());

    // A picture the model fails on: the preview fails with the last four lines of its errors.
    test::ScopedEnv fail_on("FAKE_DEPTH_FAIL_ON", "BROKEN");
    s.staging(ArtStaging::Stage{s.picture("broken.png", 90, 30, "BROKEN"), ArtKind::Hero});
    ASSERT_TRUE(s.settled(hero));
    EXPECT_EQ(s.failed_text(hero),
              "the depth model failed: Traceback line 7\nTraceback line 8\nalmost last\nRuntimeError: the model broke");
    // "Try again" runs it again without the slot changing.
    const std::size_t runs = s.depth_runs();
    s.staging(ArtStaging::MakeDepth{ArtKind::Hero});
    EXPECT_TRUE(s.preview(hero).is<DepthPreviewState::Pending>());
    ASSERT_TRUE(s.settled(hero));
    EXPECT_EQ(s.depth_runs(), runs + 1);
    EXPECT_TRUE(s.preview(hero).is<DepthPreviewState::Failed>());

    // A failed preview has nothing to commit: the hero goes up, its old depth files go away.
    s.staging(ArtStaging::Publish{});
    ASSERT_TRUE(s.wait([&] { return s.entry().publish.is<PublishStatus::Done>() || s.entry().publish.is<PublishStatus::Failed>(); }));
    const auto sent = s.commits();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["commit_message"], "chore(art): update hero via Ovra Launcher");
    EXPECT_EQ(action_lines(sent[0]), (std::vector<std::string>{"create .ovra/hero.png"}));
}

TEST(StagedDepthPreview, ANewerPickDropsTheOlderPicturesResult)
{
    StagedDepth s;
    test::ScopedEnv hold("FAKE_DEPTH_HOLD", (s.dir / "gates").string());
    test::ScopedEnv fail_on("FAKE_DEPTH_FAIL_ON", "BROKEN");
    fs::create_directories(s.dir / "gates");

    // The first picture's run waits at its gate and would fail; the second waits at another.
    s.staging(ArtStaging::Stage{s.picture("first.png", 60, 90, "HOLD-first BROKEN"), ArtKind::Cover});
    ASSERT_TRUE(s.wait([&] { return s.preview(cover).is<DepthPreviewState::Pending>(); }));
    ASSERT_TRUE(depthtest::wait_until([&] { return s.depth_runs() == 1; }));
    s.staging(ArtStaging::Stage{s.picture("second.png", 60, 90, "HOLD-second"), ArtKind::Cover});
    ASSERT_TRUE(s.wait([&] { return s.entry().staged[cover] && s.entry().staged[cover]->source_name == "second.png"; }));
    EXPECT_TRUE(s.preview(cover).is<DepthPreviewState::Pending>());

    // The first run's answer arrives while the second still runs: it no longer applies.
    test::write_text(s.dir / "gates" / "HOLD-first", "");
    ASSERT_TRUE(s.apply_until_preview_answer()) << "the first run never answered";
    EXPECT_TRUE(s.preview(cover).is<DepthPreviewState::Pending>()) << s.failed_text(cover);

    test::write_text(s.dir / "gates" / "HOLD-second", "");
    ASSERT_TRUE(s.settled(cover));
    EXPECT_TRUE(s.preview(cover).is<DepthPreviewState::Ready>()) << s.failed_text(cover);

    // Unstaging while a run goes: its late answer is dropped and the preview stays idle.
    s.staging(ArtStaging::Stage{s.picture("third.png", 60, 90, "HOLD-third"), ArtKind::Cover});
    ASSERT_TRUE(s.wait([&] { return s.entry().staged[cover]->source_name == "third.png"; }));
    ASSERT_TRUE(s.preview(cover).is<DepthPreviewState::Pending>());
    s.staging(ArtStaging::Unstage{ArtKind::Cover});
    test::write_text(s.dir / "gates" / "HOLD-third", "");
    ASSERT_TRUE(s.apply_until_preview_answer()) << "the third run never answered";
    EXPECT_TRUE(s.preview(cover).is<DepthPreviewState::None>());
    // The repository's cover and its depth map are back.
    ASSERT_TRUE(s.entry().art_images[cover]);
    EXPECT_EQ(s.entry().art_images[cover]->width, 40);
    EXPECT_TRUE(s.entry().depth[cover]);
}

TEST(StagedDepthPreview, OnlyCoversAndHerosPreviewOnTheirOwnAndMakeDepthAlwaysTries)
{
    {
        // Tools installed: an icon gets no preview; "Make depth map" on the repository's cover
        // fetches it from GitLab.
        StagedDepth s;
        s.staging(ArtStaging::Stage{s.picture("icon.png", 64, 64), ArtKind::Icon});
        ASSERT_TRUE(s.wait([&] { return s.entry().staged[icon].has_value(); }));
        EXPECT_TRUE(s.preview(icon).is<DepthPreviewState::None>());
        EXPECT_EQ(s.depth_runs(), 0u);

        s.staging(ArtStaging::MakeDepth{ArtKind::Cover});
        ASSERT_TRUE(s.settled(cover));
        EXPECT_TRUE(s.preview(cover).is<DepthPreviewState::Ready>()) << s.failed_text(cover);
        EXPECT_EQ(test::read_text(s.dir / "log.image"), s.repo_cover);
        // Nothing staged for the hero and no hero art: nothing starts.
        s.staging(ArtStaging::MakeDepth{ArtKind::Hero});
        EXPECT_TRUE(s.preview(hero).is<DepthPreviewState::None>());
    }
    {
        // Tools not installed: staging starts nothing, "Make depth map" still tries and says why.
        StagedDepth s(false);
        s.staging(ArtStaging::Stage{s.picture("cover.png", 60, 90), ArtKind::Cover});
        ASSERT_TRUE(s.wait([&] { return s.entry().staged[cover].has_value(); }));
        EXPECT_TRUE(s.preview(cover).is<DepthPreviewState::None>());
        s.staging(ArtStaging::MakeDepth{ArtKind::Cover});
        ASSERT_TRUE(s.settled(cover));
        EXPECT_EQ(s.failed_text(cover), "the 3D depth tools aren't installed (or need updating)");
        EXPECT_EQ(s.depth_runs(), 0u);
    }
}

} // namespace
