/*
 * Renders the maintainer's settings window and the dropped-builds dialog to real images and checks
 * them by counting pixels of theme colours. Each test hands `shot` a function that fills a
 * `Maintained` record; `shot` runs it once after the fonts are installed, then draws the same
 * record in every frame. The views only read that record, and the actions they push are thrown
 * away, so a picture depends on nothing but the setup. The pixel counts are lower bounds that show
 * a part was drawn, not exact comparisons.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <imgui.h>

#include "depthgen/tools.hpp"
#include "patchnotes/store.hpp"
#include "records/jobs.hpp"
#include "support/core_parts.hpp"
#include "support/screenshot.hpp"
#include "ui/app_settings.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace {

using MaintainerScreenshot = test::DisplayTest;
using art::ArtKind;
namespace style = ui::style;

// A soft two-colour picture with a bright disc, so crops and frames show.
util::RgbaImage picture(int w, int h, int r, int g, int b)
{
    util::RgbaImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4))};
    // The disc is centred at half the width and a third of the height, with a radius of a quarter
    // of the shorter side: 600×900 gives centre (300, 300) and 600 × 600 / 16 = 22500, a radius of
    // 150. Elsewhere `t` runs from 0 at the top towards 1 and fades the given colour into a dark
    // one.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = static_cast<float>(y) / static_cast<float>(h);
            const float dx = static_cast<float>(x - w / 2), dy = static_cast<float>(y - h / 3);
            const bool disc = dx * dx + dy * dy < static_cast<float>(std::min(w, h) * std::min(w, h)) / 16;
            std::uint8_t* p = &image.pixels[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = static_cast<std::uint8_t>(disc ? 250 : r * (1 - t) + 20 * t);
            p[1] = static_cast<std::uint8_t>(disc ? 220 : g * (1 - t) + 20 * t);
            p[2] = static_cast<std::uint8_t>(disc ? 120 : b * (1 - t) + 40 * t);
            p[3] = 255;
        }
    return image;
}

void page_behind(const toolkit::Context& ctx)
{
    // Paints into the current window's draw list, so it has to be called inside an ImGui frame,
    // before the dialogs are drawn.
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetWindowPos();
    list->AddRectFilled(o, ImVec2(o.x + 264, o.y + 1000), style::card);
    ui::paint_text(ctx, list, ImVec2(o.x + 300, o.y + 40), "Star Rally", {ui::bold, 30}, style::text);
}

// What the app's settings read: a maintained app's entry, the builds dropped for publishing, the
// depth tools and the patch notes (whose cache folder drawing never reads).
struct Maintained {
    launcher::LibraryEntry entry{test::sample_app("star-rally", "Star Rally")};
    std::optional<launcher::PublishPanel> publish_panel;
    depthgen::DepthTools depth_tools = depthgen::DepthTools::create();
    patchnotes::PatchNotes patch_notes{"/nonexistent/data"};
};

// The app's settings over a page, the records set up by `setup` once the window exists.
// `to_end`: the pointer rests over the panel and turns the wheel, so it scrolls to its end.
util::Result<util::RgbaImage> shot(const std::string& title, std::function<void(Maintained&)> setup,
                                   bool hovering = false, bool to_end = false)
{
    return test::screenshot(title, [setup, hovering, to_end](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        // The record and the actions are shared pointers because the returned draw function
        // outlives this one and needs the same state in every frame.
        auto app = std::make_shared<Maintained>();
        app->entry.maintainer = true;
        setup(*app);
        auto actions = std::make_shared<ui::Actions>();
        return [app, actions, hovering, to_end](const toolkit::Context& c) {
            c.set_files_hovering(hovering); // files held over the window
            if (to_end) {
                const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
                ImGui::GetIO().AddMousePosEvent(centre.x, centre.y);
                // The wheel event is repeated each frame, so the scroll builds up; ImGui clamps it
                // at the end of the panel.
                ImGui::GetIO().AddMouseWheelEvent(0, -3);
            }
            page_behind(c);
            // The settings view and the dialog get the same drafts pointer, so both show one state
            // of the publish panel.
            const launcher::PublishPanel* drafts = ui::waiting_drafts(app->publish_panel);
            ui::app_settings_window(ui::app_settings_view(app->entry, drafts, app->depth_tools, app->patch_notes), c,
                                    *actions);
            ui::draft_dialog(drafts, c, *actions);
            // Nothing applies the pushed actions, so they are dropped each frame rather than
            // piling up.
            actions->clear();
        };
    });
}

art::StagedArt staged(util::RgbaImage preview, std::vector<std::string> hints)
{
    art::StagedArt s;
    s.source_name = "cover-final.png";
    s.extension = "png";
    s.upload_size = {preview.width, preview.height};
    // The source is twice the preview's size, as if the picture had been scaled down: a 600×900
    // preview has a 1200×1800 source.
    s.source_size = {preview.width * 2, preview.height * 2};
    s.hints = std::move(hints);
    s.preview = std::move(preview);
    return s;
}

TEST_F(MaintainerScreenshot, ThePanelWithStagedArtDepthAndAHoveringDrop)
{
    auto image = shot("Maintainer panel", [](Maintained& app) {
        auto& e = app.entry;
        e.staged[0] = staged(picture(600, 900, 200, 60, 90), {"it's 600×900; covers look best at 1200×1800 or more"});
        // Copies the staged preview, so this line has to follow the staging above.
        e.art_images[0] = std::make_shared<const util::RgbaImage>(e.staged[0]->preview);
        e.art_images[1] = std::make_shared<const util::RgbaImage>(picture(960, 310, 40, 110, 200));
        // One art kind has its depth preview ready and the other is still pending, so both states
        // appear in a single picture.
        e.previews[1].state = launcher::DepthPreviewState::Ready{};
        e.previews[0].state = launcher::DepthPreviewState::Pending{};
        app.depth_tools.set_status(depthgen::DepthStatus{depthgen::DepthStatus::Installed{}}, {});
        patchnotes::set_upload_notes(app.patch_notes, "star-rally", "## New\n- Night races on the coast");
    }, true);
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(test::count_pixels(*image, style::popup), 400u * 300u) << "the dialog's fill";
    EXPECT_GT(test::count_pixels(*image, style::accent), 100u) << "the staged ring and the publish button";
}

TEST_F(MaintainerScreenshot, AnUploadUnderWay)
{
    auto image = shot("Maintainer upload", [](Maintained& app) {
        auto& e = app.entry;
        e.art_images[2] = std::make_shared<const util::RgbaImage>(picture(256, 256, 90, 180, 90));
        e.publish.state = launcher::PublishStatus::Uploading{"star-rally-linux-x64.AppImage", 0.42f};
    }, false, true);
    ASSERT_TRUE(image) << image.error().to_string();
    // The bar's filled part: 42 % of 300 px, 6 high.
    EXPECT_GT(test::count_pixels(*image, style::accent), 120u * 5u);
}

TEST_F(MaintainerScreenshot, TheDroppedBuildsDialog)
{
    auto image = shot("Dropped builds", [](Maintained& app) {
        // The three drafts differ in how much their first pair of platform fields knows: the dmg
        // has a system but no processor, the zip has neither, and the exe has both. The second
        // pair already holds a value where the first is empty, except for the zip's processor,
        // which is missing from both.
        launcher::BuildDraft mac{"/d/StarRally.dmg", "StarRally.dmg", platform::Os::MacOs, std::nullopt,
                                 platform::Os::MacOs, platform::Cpu::Universal};
        launcher::BuildDraft zip{"/d/star-rally.zip", "star-rally.zip", std::nullopt, std::nullopt, platform::Os::Linux,
                                 std::nullopt};
        launcher::BuildDraft exe{"/d/StarRally.exe", "StarRally.exe", platform::Os::Windows, platform::Cpu::X64,
                                 platform::Os::Windows, platform::Cpu::X64};
        app.publish_panel = launcher::PublishPanel{"star-rally", {mac, zip, exe}};
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(test::count_pixels(*image, style::popup), 400u * 150u);
}

} // namespace
