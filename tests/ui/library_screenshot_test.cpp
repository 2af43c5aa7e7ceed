#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <imgui.h>

#include "main/app.hpp"
#include "presence/beacon.hpp"
#include "presence/udp.hpp"
#include "support/app_fixture.hpp"
#include "support/page_views.hpp"
#include "support/screenshot.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/library/sections.hpp"
#include "ui/side_panel.hpp"
#include "ui/style/platform_icons.hpp"
#include "ui/style/style.hpp"

namespace {

using LibraryScreenshot = test::DisplayTest;

CatalogApp screenshot_app(std::string id, std::string name, std::vector<std::string> topics)
{
    CatalogApp a = test::sample_app(std::move(id), std::move(name));
    a.topics = std::move(topics);
    return a;
}

// A library of a few games and tools in every state the panel and the cards show.
class LibraryDemo {
public:
    explicit LibraryDemo(const toolkit::Context& ctx) : fx_(ctx)
    {
        ui::install_fonts(ctx);
        fx_.set_apps({screenshot_app("star-rally", "Star Rally", {"game"}), screenshot_app("night-drive", "Night Drive", {"game"}),
                      screenshot_app("tetra", "Tetra", {"game"}), screenshot_app("deep-miner", "Deep Miner", {"game"}),
                      screenshot_app("pixel-forge", "Pixel Forge", {"software"}), screenshot_app("sound-lab", "Sound Lab", {"software"}),
                      screenshot_app("old-demo", "Old Demo", {})});
        auto& app = fx_.app();
        for (auto& entry : app.apps) {
            entry.builds_loaded = true;
            entry.newest = test::sample_build(entry.app.id, "1.0");
            entry.builds = {*entry.newest};
        }
        gitlab::Build windows = test::sample_build("night-drive", "1.0");
        windows.os = platform::Os::Windows;
        app.apps[1].builds.push_back(windows);
        fx_.install("star-rally", "1.0");
        fx_.install("tetra", "0.9");
        fx_.install("pixel-forge", "1.0");
        app.apps[0].newest = test::sample_build("star-rally", "1.1");
        app.unseen_updates = {"star-rally"};
        app.apps[3].job.state = launcher::InstallJob::Downloading{0.64f};
        app.apps[6].builds.clear();
        app.apps[6].newest.reset();
        app.state.favorites = {"star-rally", "tetra", "deep-miner", "pixel-forge"};
        presence::Beacon b;
        b.user = "sam";
        b.app = "tetra";
        app.presence.upsert_peer(b, *presence::Endpoint::parse("192.168.1.7", 47614), std::chrono::steady_clock::now());
    }

    void draw(const toolkit::Context& ctx)
    {
        if (!styled_) {
            ui::style::apply_dark(ImGui::GetStyle());
            styled_ = true;
        }
        auto& app = fx_.app();
        ImVec2 size = ImGui::GetIO().DisplaySize;
        ImGui::SetCursorScreenPos(ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 16));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::card);
        ImGui::BeginChild("side", ImVec2(264, size.y), ImGuiChildFlags_AlwaysUseWindowPadding);
        const launcher::CoreView core = launcher::core_view(app);
        const std::string search;
        ui::side_panel(panel_, {core, search, std::nullopt, ui::Page::Store}, ctx, actions_);
        ImGui::EndChild();
        ImGui::PopStyleColor();

        ImGui::SetCursorScreenPos(ImVec2(264, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(32, 28));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::background);
        ImGui::BeginChild("page", ImVec2(size.x - 264, size.y), ImGuiChildFlags_AlwaysUseWindowPadding);
        ui::label(ctx, ui::styled_text("Store", toolkit::FontId{ui::bold, 28}, ui::style::text));
        ImGui::Dummy(ImVec2(0, 18));
        const test::PageViews views(app);
        library::draw_sections(views.library, ctx, library::sections(views.core, "", {}), false,
                               actions_);
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(2);
        actions_.clear();
    }

private:
    test::AppFixture fx_;
    ui::SidePanelState panel_;
    ui::Actions actions_;
    bool styled_ = false;
};

TEST_F(LibraryScreenshot, SidePanelBesideCoverCardSections)
{
    auto image = test::screenshot("Library demo", [](const toolkit::Context& ctx) {
        auto demo = std::make_shared<LibraryDemo>(ctx);
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) { return static_cast<int>(test::count_pixels(*image, want)); };
    // The panel's fill, the page's background and the highlighted Store row reach the screen.
    EXPECT_GT(count(ui::style::card), 264 * 300);
    EXPECT_GT(count(ui::style::background), 200 * 200);
    EXPECT_GT(count(ui::style::hover), 200 * 30);
    EXPECT_GT(count(ui::style::accent), 3 * 20); // the accent bar, the UPDATE badge, the download bar
}

} // namespace
