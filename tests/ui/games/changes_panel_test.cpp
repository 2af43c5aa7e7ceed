// The game page's changes panel on a real application object, with the commits fetched from the
// fake GitLab over loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "support/app_fixture.hpp"
#include "main/drain.hpp"
#include "ui/actions.hpp"
#include "ui/games/page.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

class ChangesPanel : public ::testing::Test {
protected:
    toolkit::Headless ui{toolkit::Headless::Options{ImVec2(1180, 1400), std::chrono::milliseconds(16), {}}};
    test::AppFixture fx{ui.ctx()};
    fakes::FakeGitlab fake;
    ui::Actions actions;
    games::PageState page_state;
    const std::string commits_path = "/api/v4/projects/ovra%2Falpha/repository/commits";

    void SetUp() override
    {
        fx.set_apps({test::sample_app("alpha", "Star Rally")});
        fx.app().gitlab.emplace(fake.url());
        auto& entry = fx.app().apps[0];
        entry.newest = test::sample_build("alpha", "1.1");
        entry.builds = {*entry.newest};
        entry.builds_loaded = true;
        fx.install("alpha", "1.0");

        fake.add_project(fake.make_project("ovra/alpha"));
        fake.add_package_file("ovra/alpha", "alpha", "1.0", "alpha-1.0-linux-x64.zip", "a", "2026-11-10T20:00:00Z");
        fake.add_package_file("ovra/alpha", "alpha", "1.1", "alpha-1.1-linux-x64.zip", "b", "2026-11-10T21:00:00Z");
        auto add = [&](std::string title, std::string when, Json extra = Json::object()) {
            Json commit = {{"title", std::move(title)}, {"committed_date", std::move(when)}, {"author_name", "Ann Author"}};
            commit.update(extra);
            fake.add_commit("ovra/alpha", std::move(commit));
        };
        add("Older work", "2026-11-10T19:00:00Z");
        add("Faster loading of the track list", "2026-11-10T20:15:00Z");
        add("Merge the art branch", "2026-11-10T20:20:00Z",
            {{"parent_ids", Json::array({std::string(40, 'a'), std::string(40, 'b')})}});
        add("Work on a side branch", "2026-11-10T20:25:00Z", {{"branch", "art"}});
        add("Fix the pause menu", "2026-11-10T20:30:00Z", {{"author_name", ""}});
        add("Later work", "2026-11-10T21:30:00Z");
    }

    toolkit::Headless::Draw page(std::optional<std::string> installed, bool update)
    {
        return [this, installed, update](const toolkit::Context& ctx) {
            actions.clear();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            games::app_page(page_state, fx.app(), ctx, 0, installed, update, std::nullopt, actions);
            ImGui::End();
            // The frame's drain: the panel only asks for its fetch.
            for (const auto& a : actions)
                if (const auto* fetch = a.get<ui::UiAction::FetchChanges>())
                    launcher::apply_actions(fx.app(), {*fetch});
        };
    }

    // Draws frames until the text shows, as the window would on the fetch's repaint.
    bool draw_until(std::string_view text, const toolkit::Headless::Draw& draw)
    {
        for (int i = 0; i < 500; ++i) {
            ui.frames(2, draw);
            if (ui.find_text(text)) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::size_t commit_requests() const
    {
        std::size_t n = 0;
        for (const auto& r : fake.requests()) n += r.path == commits_path;
        return n;
    }
};

TEST_F(ChangesPanel, AnInstalledAppWithANewerBuildShowsTheCommitsSinceItsVersion)
{
    const auto draw = page("1.0", true);
    // The first frame only starts the fetch: drawing never waits on the network. (The answer
    // is held back until the frame has returned; a frame that waited for it would never end.)
    const auto held = std::make_shared<fakes::Hold>();
    fake.script("GET", commits_path, fakes::held_reply(held));
    ui.frames(1, draw);
    EXPECT_FALSE(ui.find_text("Fix the pause menu"));
    held->release();
    ASSERT_TRUE(draw_until("Changes since 1.0", draw));

    const auto* heading = ui.find_text("What's new");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->color, ui::style::text);
    EXPECT_EQ(ui.find_text("Changes since 1.0")->color, ui::style::text_dim);
    EXPECT_TRUE(ui.find_text("Fix the pause menu"));
    EXPECT_TRUE(ui.find_text("Faster loading of the track list"));
    EXPECT_TRUE(ui.find_text_containing("Ann · "));
    for (const char* hidden : {"Older work", "Later work", "Merge the art branch", "Work on a side branch"})
        EXPECT_FALSE(ui.find_text(hidden)) << hidden;
    // Newest first, above the "About" block.
    EXPECT_LT(ui.text_rect("Fix the pause menu")->min.y, ui.text_rect("Faster loading of the track list")->min.y);
    EXPECT_LT(ui.text_rect("Changes since 1.0")->min.y, ui.text_rect("About")->min.y);

    // Further frames draw from what was fetched: one request per pair of versions.
    ui.frames(5, draw);
    EXPECT_EQ(commit_requests(), 1u);
    auto log = fake.requests();
    bool asked = false;
    for (const auto& r : log)
        if (r.path == commits_path)
            asked = r.query == "ref_name=main&since=2026-11-10T20%3A00%3A00Z&until=2026-11-10T21%3A00%3A00Z&per_page=100";
    EXPECT_TRUE(asked);
}

TEST_F(ChangesPanel, NoPanelWithoutAnUpdateOrAGitlabClient)
{
    ui.frames(3, page("1.1", false));
    EXPECT_FALSE(ui.find_text("What's new"));
    fx.app().gitlab.reset();
    ui.frames(3, page("1.0", true));
    EXPECT_FALSE(ui.find_text("What's new"));
    EXPECT_TRUE(ui.find_text("About"));
    EXPECT_EQ(commit_requests(), 0u);
}

} // namespace
