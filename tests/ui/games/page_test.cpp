#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "main/drain.hpp"
#include "net/failure.hpp"
#include "net/url.hpp"
#include "support/app_fixture.hpp"
#include "support/drawn_vertices.hpp"
#include "support/page_views.hpp"
#include "ui/art_cache.hpp"
#include "ui/games/page.hpp"
#include "ui/frame.hpp"
#include "ui/games/problem_card.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/friends/face/avatar.hpp"

namespace {

using launcher::InstallJob;

gitlab::Build build_for(platform::Os os, platform::Cpu cpu, std::string version = "1.0")
{
    gitlab::Build b = test::sample_build("alpha", std::move(version));
    b.os = os;
    b.cpu = cpu;
    return b;
}

toolkit::Headless::Draw page_frame(launcher::LauncherApp& app, const std::optional<std::string>& installed,
                                   bool update, ui::Actions& actions)
{
    auto own = std::make_shared<games::PageState>();
    return [&app, installed, update, &actions, own](const toolkit::Context& ctx) {
        actions.clear();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        const test::PageViews views(app);
        games::app_page(*own, views.game, ctx, 0, installed, update, actions);
        ImGui::End();
    };
}

class GamePage : public ::testing::Test {
protected:
    // Taller than the page, so every section is on screen.
    toolkit::Headless ui{toolkit::Headless::Options{ImVec2(1180, 1400), std::chrono::milliseconds(16), {}}};
    test::AppFixture fx{ui.ctx()};
    ui::Actions actions;

    launcher::LauncherApp& app() { return fx.app(); }
    launcher::LibraryEntry& entry() { return fx.app().apps[0]; }

    void SetUp() override { fx.set_apps({test::sample_app("alpha", "Star Rally")}); }

    // Two frames: the body's height settles after the first.
    void draw(const std::optional<std::string>& installed = std::nullopt, bool update = false)
    {
        ui.frames(2, page_frame(app(), installed, update, actions));
    }
    void click(const std::string& text, const std::optional<std::string>& installed = std::nullopt)
    {
        auto rect = ui.text_rect(text);
        ASSERT_TRUE(rect) << "no \"" << text << "\"";
        ui.click(rect->center(), page_frame(app(), installed, false, actions));
    }
};

TEST(Initials, FirstLettersOfTheFirstTwoWords)
{
    struct Case {
        const char* name;
        const char* want;
    };
    const Case cases[] = {
        {"Star Rally", "SR"}, {"comet", "C"},           {"  deep   space  nine ", "DS"},
        {"élan vital", "ÉV"}, {"", ""},                  {"a\tb", "AB"},
    };
    for (const auto& c : cases) EXPECT_EQ(friends::initials(c.name), c.want) << c.name;
}

TEST(BuildsElsewhere, NamesTheSystemsThatHaveBuilds)
{
    using platform::Cpu;
    using platform::Os;
    struct Case {
        std::vector<gitlab::Build> builds;
        const char* heading;
        const char* sentence;
    };
    const Case cases[] = {
        {{build_for(Os::Windows, Cpu::X64), build_for(Os::MacOs, Cpu::Universal)},
         "Not available for Linux yet",
         "There are builds for macOS and Windows."},
        {{build_for(Os::Windows, Cpu::Arm64)}, "Not available for Linux yet", "There are builds for Windows."},
        // Linux builds for another CPU only: the texts say which, instead of "builds for Linux".
        {{build_for(Os::Linux, Cpu::Arm64), build_for(Os::MacOs, Cpu::Arm64)},
         "Not available for Linux x64 (Intel/AMD) yet",
         "There are builds for macOS and Linux ARM64."},
        {{build_for(Os::Linux, Cpu::Universal), build_for(Os::Linux, Cpu::Arm64)},
         "Not available for Linux x64 (Intel/AMD) yet",
         "There are builds for Linux ARM64 and Linux Universal."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(games::not_available_heading(c.builds), c.heading);
        EXPECT_EQ(games::builds_elsewhere_text(c.builds), c.sentence);
    }
}

TEST_F(GamePage, BannerShowsTitleAndInitialsOverThePlaceholder)
{
    draw();
    const auto* title = ui.find_text("Star Rally");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->size, 46);
    EXPECT_EQ(title->color, IM_COL32_WHITE);
    const auto* letters = ui.find_text("SR");
    ASSERT_TRUE(letters);
    EXPECT_EQ(letters->size, 220);
    EXPECT_EQ(letters->color, ui::style::from_premultiplied(24, 24, 24, 24));
    // The placeholder texture fills the banner's width and its 360 px height.
    auto fill = ui.texture_bounds(ui::placeholder_texture(ui.ctx(), entry()).id());
    ASSERT_TRUE(fill);
    EXPECT_NEAR(fill->height(), 360, 0.5);
    EXPECT_NEAR(title->pos.x - fill->min.x, 40, 0.5);
}

TEST_F(GamePage, PreviewBadgeForStagedArt)
{
    draw();
    EXPECT_FALSE(ui.find_text("PREVIEW"));
    entry().staged[art::index(art::ArtKind::Cover)] = art::StagedArt{};
    draw();
    EXPECT_TRUE(ui.find_text("PREVIEW")); // a staged cover and no hero at all
    // A published hero still fills the banner over a staged cover: no badge.
    entry().aside_images[art::index(art::ArtKind::Hero)] =
        std::make_shared<const util::RgbaImage>(util::RgbaImage{1, 1, std::vector<std::uint8_t>(4, 255)});
    draw();
    EXPECT_FALSE(ui.find_text("PREVIEW"));
    entry().staged[art::index(art::ArtKind::Hero)] = art::StagedArt{};
    draw();
    EXPECT_TRUE(ui.find_text("PREVIEW"));
}

TEST_F(GamePage, BackButtonGoesBackToTheLibrary)
{
    draw();
    // The back button stands 24, 22 into the banner, 36 × 36.
    auto fill = ui.texture_bounds(ui::placeholder_texture(ui.ctx(), entry()).id());
    ASSERT_TRUE(fill);
    ui.click(ImVec2(fill->min.x + 42, fill->min.y + 40), page_frame(app(), std::nullopt, false, actions));
    ASSERT_EQ(actions.size(), 1u);
    const auto* open = actions[0].get<ui::UiAction::OpenApp>();
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->app);
}

TEST_F(GamePage, SettingsButtonOnlyForMaintainersWithItsUploadDot)
{
    draw();
    EXPECT_FALSE(ui.find_text("⚙"));

    entry().maintainer = true;
    draw();
    ASSERT_TRUE(ui.find_text("⚙"));
    EXPECT_FALSE(ui.color_bounds(ui::style::danger));

    entry().publish.state = launcher::PublishStatus::Failed{"upload refused"};
    draw();
    auto dot = ui.color_bounds(ui::style::danger);
    ASSERT_TRUE(dot);
    EXPECT_NEAR(dot->width(), 10, 1.5);

    entry().publish.state = launcher::PublishStatus::Uploading{"game.zip", 0.5f};
    draw();
    EXPECT_FALSE(ui.color_bounds(ui::style::danger));

    click("⚙");
    ASSERT_EQ(actions.size(), 1u);
    const auto* settings = actions[0].get<ui::UiAction::ShowAppSettings>();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->app, "alpha");
}

TEST_F(GamePage, AboutTextsForMissingDescriptionAndBuilds)
{
    draw();
    const auto* none = ui.find_text("No description yet. Set one on the GitLab project.");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->color, ui::style::text_dim);
    // Builds not fetched yet: no verdict about them.
    EXPECT_FALSE(ui.find_text("Nothing published yet"));
    EXPECT_FALSE(ui.find_text_containing("Not available for"));

    entry().builds_loaded = true;
    draw();
    EXPECT_TRUE(ui.find_text("Nothing published yet"));

    entry().builds = {build_for(platform::Os::MacOs, platform::Cpu::Universal),
                      build_for(platform::Os::Windows, platform::Cpu::X64)};
    entry().app.description = "Race the stars.";
    draw();
    EXPECT_TRUE(ui.find_text("Race the stars."));
    EXPECT_TRUE(ui.find_text("Not available for Linux yet"));
    const auto* sentence = ui.find_text("There are builds for macOS and Windows.");
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->color, ui::style::text_secondary);

    entry().newest = test::sample_build("alpha", "1.0");
    entry().builds.push_back(*entry().newest);
    draw();
    EXPECT_FALSE(ui.find_text_containing("Not available for"));
    EXPECT_FALSE(ui.find_text_containing("There are builds"));
}

TEST_F(GamePage, FailedJobShowsTheProblemCardUntilTheJobChanges)
{
    entry().newest = test::sample_build("alpha", "1.0");
    entry().job.state = InstallJob::Failed{"download: checksum mismatch"};
    draw();
    const auto* message = ui.find_text("download: checksum mismatch");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->color, ui::style::danger);
    auto panel = ui.color_bounds(ui::style::from_premultiplied(36, 14, 13, 38));
    ASSERT_TRUE(panel);
    EXPECT_LT(panel->min.y, message->pos.y);
    const auto* support = ui.find_text("Contact support");
    ASSERT_TRUE(support);
    EXPECT_GT(support->pos.y, message->pos.y);
    EXPECT_LT(support->pos.y, panel->max.y);
    EXPECT_TRUE(ui.find_text("Install")); // the failure leaves the row idle: it can be tried again

    entry().job.state = InstallJob::None{};
    draw();
    EXPECT_FALSE(ui.find_text("download: checksum mismatch"));
}

// The whole window-space box of what a draw list painted (a tooltip's: its frame and text).
toolkit::Rect painted_box(const ImDrawList* list)
{
    toolkit::Rect box{ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX)};
    for (const ImDrawVert& v : list->VtxBuffer) {
        box.min = ImVec2(std::min(box.min.x, v.pos.x), std::min(box.min.y, v.pos.y));
        box.max = ImVec2(std::max(box.max.x, v.pos.x), std::max(box.max.y, v.pos.y));
    }
    return box;
}

TEST_F(GamePage, ATransportFailureShowsItsSentenceInACardAsWideAsTheColumn)
{
    // What an update check leaves when GitLab is down, as the GitLab client and libcurl word it.
    const std::string raw =
        "GET http://127.0.0.1:18080/api/v4/projects/ovra%2Falpha/packages?package_type=generic&package_name=alpha"
        "&order_by=created_at&sort=desc&per_page=20: " +
        net::transport_failure_text(net::FailureKind::CannotConnect, "127.0.0.1",
                                    "Failed to connect to 127.0.0.1 port 18080 after 0 ms: Couldn't connect to server");
    const std::string sentence =
        "Can't connect to the server 127.0.0.1; check that you're online, or try again once it's back.";
    entry().newest = test::sample_build("alpha", "1.0");
    entry().job.state = InstallJob::Failed{raw};
    draw();
    test::sharp_edges(); // the panel's fill then ends exactly at its edges
    draw();
    const auto* shown = ui.find_text(sentence);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->color, ui::style::danger);
    for (const auto& t : ui.texts()) {
        EXPECT_EQ(t.text.find("Couldn't connect"), std::string::npos) << t.text;
        EXPECT_EQ(t.text.find('?'), std::string::npos) << t.text;
    }
    // As wide as the page's other cards, from the body's left edge.
    auto panel = ui.color_bounds(ui::style::from_premultiplied(36, 14, 13, 38));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->max.x - panel->min.x, 760);
    EXPECT_EQ(panel->min.x, shown->pos.x - 14);

    // The error's own words come with the hover, in a tooltip inside the window.
    ui.mouse_move(ImVec2(shown->pos.x + 5, shown->pos.y + 5));
    draw();
    const auto* detail = ui.find_text(raw);
    ASSERT_TRUE(detail);
    const auto* first = ui.find_text(sentence);
    ASSERT_TRUE(first);
    const toolkit::Rect tip = painted_box(detail->list);
    EXPECT_LT(tip.min.y, detail->pos.y) << "the sentence comes first";
    EXPECT_GE(tip.min.x, 0);
    EXPECT_LE(tip.max.x, 1180);

    // The support mail carries the whole text.
    click("Contact support");
    ASSERT_EQ(actions.size(), 1u);
    const auto* link = actions[0].get<ui::UiAction::OpenLink>();
    ASSERT_TRUE(link);
    EXPECT_NE(link->target.find(net::percent_encode("port 18080 after 0 ms")), std::string::npos) << link->target;
}

TEST_F(GamePage, DetailRowsOfAnAppThatIsNotInstalled)
{
    entry().newest = test::sample_build("alpha", "2.0");
    entry().builds = {*entry().newest};
    draw();
    for (const char* label : {"Installed", "Latest", "Platforms", "GitLab project"}) {
        EXPECT_TRUE(ui.find_text(label)) << label;
    }
    EXPECT_TRUE(ui.find_text("—"));
    ASSERT_TRUE(ui.find_text("2.0"));
    ASSERT_TRUE(ui.find_text("ovra/alpha"));
    // Values are secondary text beside their dim labels.
    EXPECT_EQ(ui.find_text("2.0")->color, ui::style::text_secondary);
    EXPECT_EQ(ui.find_text("ovra/alpha")->color, ui::style::text_secondary);
    EXPECT_EQ(ui.find_text("—")->color, ui::style::text_secondary);
    for (const char* absent : {"Location", "Size on disk", "Show in folder", "Controller settings…", "Uninstall"}) {
        EXPECT_FALSE(ui.find_text(absent)) << absent;
    }
}

// The body starts 6 px under the banner and spans the width less its 40 px inset.
TEST_F(GamePage, BodyLiesSixPixelsUnderTheBannerAcrossTheWidthLessItsInset)
{
    draw();
    ImGuiWindow* body = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name).find("/body_") != std::string_view::npos && w->Active) body = w;
    ASSERT_TRUE(body);
    // The page window's padding is 8 on every side: the banner spans 8 … 1172 and ends at 368.
    EXPECT_FLOAT_EQ(body->Pos.y, 8 + 360 + 6);
    EXPECT_FLOAT_EQ(body->Pos.x, 8 + 40);
    EXPECT_FLOAT_EQ(body->Size.x, 1180 - 16 - 40);
}

TEST_F(GamePage, DetailRowsOfAnInstalledApp)
{
    entry().newest = test::sample_build("alpha", "2.0");
    fx.install("alpha", "1.0");
    draw("1.0", true);
    EXPECT_TRUE(ui.find_text("Location"));
    EXPECT_TRUE(ui.find_text_containing("game"));
    EXPECT_TRUE(ui.find_text("Size on disk"));
    EXPECT_TRUE(ui.find_text("Measuring…")); // nothing measured it yet
    EXPECT_TRUE(ui.find_text("Uninstall"));
    app().measure_app("alpha", true);
    ASSERT_TRUE(app().sizes.wait_idle_for(std::chrono::seconds(10)));
    draw("1.0", true);
    EXPECT_TRUE(ui.find_text("10 B")); // the program file the fixture wrote

    click("Show in folder", "1.0");
    ASSERT_EQ(actions.size(), 1u);
    const auto* show = actions[0].get<ui::UiAction::ShowInFolder>();
    ASSERT_TRUE(show);
    EXPECT_EQ(show->app, "alpha");

    // Beside it, this game's own controller settings.
    const auto folder = ui.text_rect("Show in folder");
    const auto settings = ui.text_rect("Controller settings…");
    ASSERT_TRUE(folder && settings);
    EXPECT_FLOAT_EQ(settings->center().y, folder->center().y);
    EXPECT_GT(settings->min.x, folder->max.x);
    click("Controller settings…", "1.0");
    ASSERT_EQ(actions.size(), 1u);
    const auto* pushed = actions[0].get<ui::UiAction::Controllers>();
    ASSERT_TRUE(pushed);
    const auto* open = std::get_if<controllers::ControllerAction::Open>(&pushed->controller.action);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->app, "alpha");
    ui::FrameUi window;
    test::apply_actions(app(), window, actions);
    EXPECT_EQ(window.controllers.target, controllers::ControllersTarget{"alpha"}) << "the window opens for this game";
}

TEST_F(GamePage, InstallWhoseFolderWasDeleted)
{
    entry().newest = test::sample_build("alpha", "2.0");
    fx.install("alpha", "1.0");
    const auto recorded = app().state.installed.at("alpha").path;
    std::filesystem::remove_all(fx.install_dir() / "alpha");
    app().check_installed_programs();
    // The router passes no installed version once the folder is gone.
    draw(std::nullopt, false);
    EXPECT_TRUE(ui.find_text("Location"));
    EXPECT_TRUE(ui.find_text(recorded.string()) || ui.find_text_containing("…"));
    EXPECT_FALSE(ui.find_text("Size on disk"));
    EXPECT_FALSE(ui.find_text("Show in folder"));
    EXPECT_TRUE(ui.find_text("Install"));
    EXPECT_TRUE(ui.find_text("—"));
}

TEST_F(GamePage, PinnedAppShowsItsCardUnderTheActionRow)
{
    entry().newest = test::sample_build("alpha", "2.0");
    fx.install("alpha", "1.0");
    app().state.pinned["alpha"] = "1.0";
    draw("1.0", false);
    const auto* pinned = ui.find_text("Pinned to 1.0");
    const auto* play = ui.find_text("▶  Play");
    ASSERT_TRUE(pinned && play);
    EXPECT_GT(pinned->pos.y, play->pos.y);
    EXPECT_TRUE(ui.find_text("Updates are paused. 2.0 is the latest."));
}

} // namespace
