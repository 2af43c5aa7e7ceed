/*
 * Runs the whole launcher window headless against a fake GitLab and checks a dropped build from
 * both sides: the texts on screen and the requests the server logged. The fixture loads one app
 * and opens its settings; each test then scripts the server's PUT answer, sets the notes, drops
 * the file and steps frames until the publish state settles. The script has to be in place before
 * the drop, because the upload starts without further input. `frames_until` alternates job events
 * with drawing, since frames pick up the drop while the upload's progress arrives as events.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "support/app_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

namespace fs = std::filesystem;
using launcher::PublishStatus;

// An AppImage's first bytes: a 64-bit little-endian ELF for x86-64.
std::string appimage_bytes()
{
    // The explicit length gives 64 real zero bytes, so header fields not set below read as zero.
    std::string bytes(64, '\0');
    bytes[0] = 0x7F;
    bytes[1] = 'E';
    bytes[2] = 'L';
    bytes[3] = 'F';
    bytes[4] = 2;
    bytes[5] = 1;
    bytes[18] = 62;
    return bytes + "the rest of the program";
}

// The whole window over a fake GitLab: the maintainer opens the app's settings, types release
// notes and drops a build on the window.
struct PublishRoad : ::testing::Test {
    PublishRoad()
    {
        // The project and its package exist before the app is built, because the wait below needs
        // the app listed with its builds loaded.
        gitlab_.add_project(gitlab_.make_project("ovra/alpha", {{"name", "Alpha"}}), 40);
        gitlab_.add_package_file("ovra/alpha", "alpha", "1.0", "alpha-linux-x64.zip", "old build");
        fx_ = std::make_unique<test::AppFixture>(ui_.ctx(), test::token_config(gitlab_.url()));
        // ASSERT_ macros return from the function and can't be used in a constructor, so a timeout
        // here is only recorded and the next lines still run.
        EXPECT_TRUE(fx_->pump_until([&] { return !app().apps.empty() && app().apps[0].builds_loaded; }));
        test::apply_actions(app(), own_, {ui::UiAction::OpenApp{"alpha"}, ui::UiAction::ShowAppSettings{"alpha"}});
        test::write_text(dir_ / "Alpha.AppImage", appimage_bytes());
    }
    launcher::LauncherApp& app() { return fx_->app(); }
    launcher::LibraryEntry& alpha() { return app().apps.at(0); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) ui_.frame([this](const toolkit::Context& ctx) { test::run_frame(app(), own_, ctx); });
    }
    // Frames, with the job events applied between them, until `done` or a few seconds pass.
    bool frames_until(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // A predicate that is never true keeps the pump going for the full 20 ms instead of
            // stopping early.
            fx_->pump_until([] { return false; }, std::chrono::milliseconds(20));
            frames(1);
        }
        return true;
    }
    void click(ImVec2 at)
    {
        // Move, press and release get a frame each, so ImGui sees the hover before the press and
        // the press before the release.
        ui_.mouse_move(at);
        frames(1);
        ui_.mouse_button(0, true);
        frames(1);
        ui_.mouse_button(0, false);
        frames(1);
    }
    std::vector<fakes::LoggedRequest> sent(const std::string& method, const std::string& part) const
    {
        std::vector<fakes::LoggedRequest> out;
        for (const auto& r : gitlab_.requests())
            if (r.method == method && r.path.find(part) != std::string::npos) out.push_back(r);
        return out;
    }

    // Members are destroyed in reverse order: the app goes before the UI context and the server it
    // was built with, and the folder goes last.
    test::TempDir dir_;
    fakes::FakeGitlab gitlab_;
    toolkit::Headless ui_;
    std::unique_ptr<test::AppFixture> fx_;
    ui::FrameUi own_;
};

TEST_F(PublishRoad, ADroppedAppImageGoesUpAtOnceWithTheTypedNotes)
{
    // The upload's answer is held back, so the job line shows it under way.
    const auto held = std::make_shared<fakes::Hold>();
    const fakes::Reply slow = fakes::held_reply(held, {.times = 1, .passthrough = true});
    const std::string version_part = "/packages/generic/alpha/";
    gitlab_.script("PUT", "/api/v4/projects/ovra%2Falpha" + version_part + "*", slow);
    frames(4);
    ASSERT_TRUE(ui_.find_text("Alpha settings"));
    // The hint is drawn inside the empty field, so clicking its centre focuses the field that
    // `type` then fills.
    const auto hint = ui_.text_rect("Release notes for this upload (optional, Markdown)");
    ASSERT_TRUE(hint);
    click(hint->center());
    ui_.type("Night races");
    frames(2);
    EXPECT_EQ(patchnotes::upload_notes_text(app().patch_notes, "alpha"), "Night races");
    EXPECT_TRUE(ui_.find_text("These become the release's description: everyone sees them as this version's patch notes."));

    ui_.ctx().drop_file((dir_ / "Alpha.AppImage").string());
    frames(1);
    frames(1); // the drain ran after the frame that saw the drop
    EXPECT_FALSE(app().publish_panel) << "an AppImage tells its system: no dialog";
    // The upload job starts asynchronously; leaving Idle is the first sign of it, and the held
    // answer keeps it from finishing before the checks below.
    ASSERT_TRUE(frames_until([&] { return !alpha().publish.is<PublishStatus::Idle>(); }));
    EXPECT_TRUE(alpha().publish.is<PublishStatus::Uploading>());
    frames(1);
    EXPECT_TRUE(ui_.find_text_containing("Uploading")) << "the job line shows the upload under way";
    EXPECT_TRUE(ui_.find_text("Busy…"));
    held->release();
    // Either end state stops the wait, so a failure shows its message at once instead of running
    // into the ten-second limit.
    ASSERT_TRUE(frames_until([&] { return alpha().publish.is<PublishStatus::Done>() || alpha().publish.is<PublishStatus::Failed>(); }));
    ASSERT_TRUE(alpha().publish.is<PublishStatus::Done>())
        << std::get<PublishStatus::Failed>(alpha().publish.state).message;
    frames(2);
    EXPECT_TRUE(ui_.find_text("✔ Build published."));

    const auto puts = sent("PUT", version_part);
    ASSERT_EQ(puts.size(), 1u);
    // The uploaded name comes from the app and the detected platform, not from the dropped file:
    // Alpha.AppImage goes up as alpha-linux-x64.AppImage.
    EXPECT_NE(puts[0].path.find("/alpha-linux-x64.AppImage"), std::string::npos) << puts[0].path;
    EXPECT_EQ(puts[0].body, appimage_bytes());
    const auto releases = sent("POST", "/releases");
    ASSERT_EQ(releases.size(), 1u);
    const auto body = nlohmann::json::parse(releases[0].body);
    EXPECT_EQ(body.at("description"), "Night races");
    // The test doesn't fix the version but reads it from the release, then requires the tag and
    // the upload path to agree: a name of 1.1 needs tag v1.1 and a path containing /alpha/1.1/.
    const std::string version = body.at("name").get<std::string>();
    EXPECT_EQ(body.at("tag_name"), "v" + version);
    EXPECT_NE(puts[0].path.find(version_part + version + "/"), std::string::npos) << "the release names the upload's version";
    EXPECT_EQ(patchnotes::upload_notes_text(app().patch_notes, "alpha"), "") << "the notes went with that upload";
    frames(2);
    EXPECT_TRUE(ui_.find_text("With notes, the upload also makes a GitLab release (tag v<version>) whose description is its patch notes."));
}

TEST_F(PublishRoad, ARefusedUploadSaysWhyAndKeepsTheNotes)
{
    fakes::Reply refused;
    refused.status = 403;
    refused.body = R"({"message":"403 Forbidden"})";
    gitlab_.script("PUT", "/api/v4/projects/ovra%2Falpha/packages/generic/alpha/*", refused);
    // Notes are set directly in the store here; the typing itself is covered by the test above.
    patchnotes::set_upload_notes(app().patch_notes, "alpha", "Night races");
    frames(4);
    ui_.ctx().drop_file((dir_ / "Alpha.AppImage").string());
    ASSERT_TRUE(frames_until([&] { return alpha().publish.is<PublishStatus::Failed>() || alpha().publish.is<PublishStatus::Done>(); }));
    ASSERT_TRUE(alpha().publish.is<PublishStatus::Failed>());
    frames(2);
    EXPECT_TRUE(ui_.find_text_containing("GitLab refused the upload (403"));
    EXPECT_TRUE(sent("POST", "/releases").empty()) << "no release without its files";
    EXPECT_EQ(patchnotes::upload_notes_text(app().patch_notes, "alpha"), "Night races") << "typed notes are not lost";
    EXPECT_TRUE(ui_.find_text_containing("Night races"));
}

} // namespace
