/*
 * Draws the library side panel beside the store's card sections and checks the resulting picture
 * by counting pixels of the theme's colours. LibraryDemo owns the core state, page stores and
 * panel state that every frame reads; its constructor arranges the apps, and draw() lays out the
 * two child windows from them. The test hands the screenshot helper a factory that builds one demo
 * and returns its per-frame draw call. Actions pushed while drawing are thrown away, so the
 * arranged state stays as it was set up.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include <imgui.h>

#include "presence/beacon.hpp"
#include "presence/udp.hpp"
#include "support/core_parts.hpp"
#include "support/page_views.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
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
    // The order matters: the loop gives all the apps the same build, and the lines after it change
    // single apps by their index in the set_apps list. Run earlier, those changes would be
    // overwritten.
    explicit LibraryDemo(const toolkit::Context& ctx)
    {
        ui::install_fonts(ctx);
        core_.install_dir = programs_.path();
        core_.set_apps({screenshot_app("star-rally", "Star Rally", {"game"}), screenshot_app("night-drive", "Night Drive", {"game"}),
                      screenshot_app("tetra", "Tetra", {"game"}), screenshot_app("deep-miner", "Deep Miner", {"game"}),
                      screenshot_app("pixel-forge", "Pixel Forge", {"software"}), screenshot_app("sound-lab", "Sound Lab", {"software"}),
                      screenshot_app("old-demo", "Old Demo", {})});
        // The builds count as loaded with 1.0 as both the newest and the sole build, so the later
        // lines spell out just the exceptions.
        for (auto& entry : core_.apps) {
            entry.builds_loaded = true;
            entry.newest = test::sample_build(entry.app.id, "1.0");
            entry.builds = {*entry.newest};
        }
        gitlab::Build windows = test::sample_build("night-drive", "1.0");
        windows.os = platform::Os::Windows;
        // Index 1 is Night Drive, which now has two builds of the same version, the second one for
        // Windows.
        core_.apps[1].builds.push_back(windows);
        test::install_program(core_, "star-rally", "1.0");
        test::install_program(core_, "tetra", "0.9");
        test::install_program(core_, "pixel-forge", "1.0");
        // Star Rally has 1.0 installed, so a newest of 1.1 puts it one version behind, as 0.9
        // against 1.0 does for Tetra.
        core_.apps[0].newest = test::sample_build("star-rally", "1.1");
        core_.unseen_updates = {"star-rally"};
        core_.apps[3].job.state = launcher::InstallJob::Downloading{0.64f};
        // Old Demo, the app without topics, is also the one without builds; list and newest are
        // cleared together so that they agree.
        core_.apps[6].builds.clear();
        core_.apps[6].newest.reset();
        core_.state.favorites = {"star-rally", "tetra", "deep-miner", "pixel-forge"};
        presence::Beacon b;
        b.user = "sam";
        b.app = "tetra";
        core_.presence.upsert_peer(b, *presence::Endpoint::parse("192.168.1.7", 47614), std::chrono::steady_clock::now());
    }

    void draw(const toolkit::Context& ctx)
    {
        // ImGui keeps its style between frames, so applying it at the first draw is enough.
        if (!styled_) {
            ui::style::apply_dark(ImGui::GetStyle());
            styled_ = true;
        }
        ImVec2 size = ImGui::GetIO().DisplaySize;
        ImGui::SetCursorScreenPos(ImVec2(0, 0));
        // This padding and the one pushed for the page stay on the stack until the PopStyleVar(2)
        // at the end; an early return between them would leave the stack unbalanced.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 16));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::card);
        ImGui::BeginChild("side", ImVec2(264, size.y), ImGuiChildFlags_AlwaysUseWindowPadding);
        const launcher::CoreView core = core_.view();
        const std::string search;
        ui::side_panel(panel_, {core, search, std::nullopt, ui::Page::Store}, ctx, actions_);
        ImGui::EndChild();
        ImGui::PopStyleColor();

        // The page starts where the 264 wide side panel ends and takes the remaining width, so the
        // two fill the display without overlap.
        ImGui::SetCursorScreenPos(ImVec2(264, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(32, 28));
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::background);
        ImGui::BeginChild("page", ImVec2(size.x - 264, size.y), ImGuiChildFlags_AlwaysUseWindowPadding);
        ui::label(ctx, ui::styled_text("Store", toolkit::FontId{ui::bold, 28}, ui::style::text));
        ImGui::Dummy(ImVec2(0, 18));
        const test::PageViews views(core_, stores_);
        library::draw_sections(views.library, ctx, library::sections(views.core, "", {}), false,
                               actions_);
        ImGui::EndChild();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar(2);
        actions_.clear();
    }

private:
    // Declared before core_, which is given its path, and so destroyed after it.
    test::TempDir programs_; // the installs' programs
    test::CoreParts core_;
    test::PageStores stores_;
    ui::SidePanelState panel_;
    ui::Actions actions_;
    bool styled_ = false;
};

TEST_F(LibraryScreenshot, SidePanelBesideCoverCardSections)
{
    // The returned callable holds the demo by shared pointer, so copies of it draw from the same
    // state.
    auto image = test::screenshot("Library demo", [](const toolkit::Context& ctx) {
        auto demo = std::make_shared<LibraryDemo>(ctx);
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) { return static_cast<int>(test::count_pixels(*image, want)); };
    // The panel's fill, the page's background and the highlighted Store row reach the screen.
    EXPECT_GT(count(ui::style::card), 264 * 300);
    // The bounds are floors well below the areas laid out, since text and cards cover part of each
    // fill: here 40,000 pixels are enough.
    EXPECT_GT(count(ui::style::background), 200 * 200);
    EXPECT_GT(count(ui::style::hover), 200 * 30);
    EXPECT_GT(count(ui::style::accent), 3 * 20); // the accent bar, the UPDATE badge, the download bar
}

} // namespace
