// Achievement icons through the fake GitLab: drawing only asks the drain for a fetch, one fetch
// per (app, icon) for the whole run, its texture named after both, big pictures fitted into
// 128 × 128, and a missing file never asked for again.

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "main/achievement_icons.hpp"
#include "main/app.hpp"
#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "support/core_parts.hpp"
#include "ui/achievements/icons.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

std::string png(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 200);
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

struct Icons : ::testing::Test {
    fakes::FakeGitlab gitlab;
    toolkit::Headless ui{ui::install_fonts};
    test::AppFixture fx{ui.ctx(), test::token_config(gitlab.url())};

    void SetUp() override
    {
        gitlab.add_project(gitlab.make_project("ovra/moonbase"));
        gitlab.add_project(gitlab.make_project("ovra/glider"));
        fx.set_apps({test::sample_app("moonbase", "Moonbase"), test::sample_app("glider", "Glider")});
    }
    // Asks for the icon each frame until it has a texture or `frames` passed.
    const toolkit::Texture* icon_of(std::size_t app, const std::string& icon, int frames = 500)
    {
        const toolkit::Texture* got = nullptr;
        for (int i = 0; i < frames && !got; ++i) {
            ui::Actions actions;
            ui.frame([&](const toolkit::Context& c) {
                got = achievements::load_icon(launcher::core_view(fx.app()), c, fx.app().apps[app], icon, actions);
            });
            launcher::apply_actions(fx.app(), std::move(actions));
            if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return got;
    }
    std::size_t raw_requests(const std::string& project) const
    {
        std::size_t n = 0;
        for (const auto& r : gitlab.requests())
            if (r.path.find("/repository/files/") != std::string::npos && r.path.find(project) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(Icons, TheSameFileInTwoAppsIsTwoIconsEachFetchedOnce)
{
    gitlab.set_file("ovra/moonbase", "main", ".ovra/trophy.png", png(512, 256));
    gitlab.set_file("ovra/glider", "main", ".ovra/trophy.png", png(20, 10));
    // Drawing starts nothing: it asks the drain, every frame until the fetch has started.
    ui::Actions asked_for;
    for (int i = 0; i < 2; ++i)
        ui.frame([&](const toolkit::Context& c) {
            achievements::load_icon(launcher::core_view(fx.app()), c, fx.app().apps[0], "trophy.png", asked_for);
        });
    ASSERT_EQ(asked_for.size(), 2u);
    const auto* load = asked_for[0].get<ui::UiAction::LoadAchievementIcon>();
    ASSERT_TRUE(load);
    EXPECT_EQ(load->app, "moonbase");
    EXPECT_EQ(load->icon, "trophy.png");
    EXPECT_FALSE(achievements::icon_known("moonbase", "trophy.png"));
    const toolkit::Texture* first = icon_of(0, "trophy.png");
    const toolkit::Texture* second = icon_of(1, "trophy.png");
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->name(), "achievement:moonbase:trophy.png");
    EXPECT_EQ(second->name(), "achievement:glider:trophy.png");
    EXPECT_EQ(first->width(), 128);
    EXPECT_EQ(first->height(), 64) << "fitted into 128 × 128";
    EXPECT_EQ(second->width(), 20) << "a small one keeps its size";
    for (int i = 0; i < 5; ++i) icon_of(0, "trophy.png", 1);
    EXPECT_EQ(raw_requests("moonbase"), 1u);
    EXPECT_EQ(raw_requests("glider"), 1u);
    const auto& r = gitlab.requests();
    const auto asked = std::find_if(r.begin(), r.end(), [](const auto& q) { return q.path.find("moonbase") != std::string::npos && q.path.find("/repository/files/") != std::string::npos; });
    ASSERT_NE(asked, r.end());
    EXPECT_NE(asked->path.find(".ovra%2Ftrophy.png/raw"), std::string::npos) << asked->path;
    EXPECT_NE(asked->query.find("ref=main"), std::string::npos);
}

TEST_F(Icons, AMissingOrBrokenFileKeepsTheVectorLookForTheRun)
{
    // Names no other test of the program asks for: what is known of an icon lasts the whole run.
    gitlab.set_file("ovra/moonbase", "main", ".ovra/not-a-picture.png", "not a picture");
    EXPECT_FALSE(icon_of(0, "never-uploaded.png", 60));
    EXPECT_FALSE(icon_of(0, "not-a-picture.png", 60));
    EXPECT_TRUE(achievements::icon_known("moonbase", "never-uploaded.png"));
    // Both fetches started; on a loaded machine their requests may reach the server later.
    for (int i = 0; i < 2000 && raw_requests("moonbase") < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::size_t asked = raw_requests("moonbase");
    EXPECT_EQ(asked, 2u);
    icon_of(0, "never-uploaded.png", 20);
    EXPECT_EQ(raw_requests("moonbase"), asked) << "failed icons are not tried again";
    EXPECT_FALSE(achievements::decode_icon("nope"));
}

TEST(IconsWithoutGitlab, NothingIsStoredSoALaterClientStillLoadsIt)
{
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core; // no GitLab access
    core.set_apps({test::sample_app("offline-app", "Offline")});
    ui::Actions actions;
    ui.frame([&](const toolkit::Context& c) {
        EXPECT_FALSE(achievements::load_icon(core.view(), c, core.apps[0], "x.png", actions));
    });
    EXPECT_TRUE(actions.empty()) << "nothing to ask for without a client";
    EXPECT_FALSE(achievements::icon_known("offline-app", "x.png"));
}

} // namespace
