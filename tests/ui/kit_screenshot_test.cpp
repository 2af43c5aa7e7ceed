/*
 * Draws the kit's buttons, chips, bar and art together on a real window and counts coloured pixels
 * in the picture taken of it. The demo is built once the context exists, because its fonts and
 * placeholder texture need one, and is then drawn frame by frame. Three button and bar colours are
 * counted; the other pieces merely have to draw without failing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <imgui.h>

#include "support/screenshot.hpp"
#include "ui/app_icon.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/native.hpp"
#include "ui/toolkit/texture.hpp"
#include "util/fs.hpp"
#include "util/image.hpp"
#include "ui/fonts/fonts.hpp"

namespace {

using KitScreenshot = test::DisplayTest;

// The kit's pieces on one page.
class KitDemo {
public:
    explicit KitDemo(const toolkit::Context& ctx)
    {
        ui::install_fonts(ctx);
        placeholder_ = ui::art_placeholder(ctx, "demo", IM_COL32(90, 40, 160, 255), IM_COL32(20, 120, 180, 255)).value();
    }

    void draw(const toolkit::Context& ctx)
    {
        ImDrawList* list = ImGui::GetWindowDrawList();
        // Cursor positions are relative to the window, while draw list coordinates are relative to
        // the screen. The window's origin is therefore added to each rectangle or point passed
        // with `list`.
        ImVec2 o = ImGui::GetWindowPos();
        ImGui::SetCursorPos(ImVec2(20, 20));
        ui::colored_button(ctx, "Install", ui::style::accent, 0, 38, 14);
        ImGui::SameLine();
        ui::colored_button(ctx, "Play", ui::style::success, 120, 38, 14);
        ImGui::SameLine();
        ui::colored_button(ctx, "Uninstall", ui::style::danger, 0, 38, 14);
        ImGui::SameLine();
        ui::secondary_button(ctx, "Cancel");
        ImGui::SameLine();
        ui::icon_button(ctx, "⋯", "More");
        ImGui::SetCursorPos(ImVec2(20, 80));
        ui::chip(ctx, "All", true);
        ImGui::SameLine();
        ui::chip(ctx, "Racing", false);
        ImGui::SameLine();
        ui::chip(ctx, "Linux", false, &placeholder_);
        ImGui::SetCursorPos(ImVec2(20, 130));
        ui::progress_bar(ctx, "Downloading", 0.6f);
        ImGui::SetCursorPos(ImVec2(20, 190));
        // The path is too long for 200 pixels, so it reaches the label with its middle cut out.
        ui::label(ctx, ui::styled_text(ui::fit_text(ctx, "/home/player/Games/Ovra/installs/a-long-name/build-1234",
                                                    {toolkit::proportional, 14}, 200),
                                       {toolkit::proportional, 14}, ui::style::text_secondary));
        // 184 × 246 pixels: 204 − 20 wide and 476 − 230 high.
        ui::vertical_gradient(list, {ImVec2(o.x + 20, o.y + 230), ImVec2(o.x + 204, o.y + 476)},
                              IM_COL32(90, 40, 160, 255), IM_COL32(16, 16, 18, 255));
        // The point given is the pill's right edge and its middle height, so it grows to the left
        // over the gradient.
        ui::players_pill(ctx, list, 3, true, o.x + 200, o.y + 250);
        ui::back_to_library_button(ctx, list, ImVec2(o.x + 200, o.y + 220));
        ui::app_icon(ctx, list, {ImVec2(o.x + 320, o.y + 240), ImVec2(o.x + 360, o.y + 280)},
                     ui::AppIconArt{nullptr, nullptr, placeholder_, "star rally"});
    }

private:
    // Kept as a member because the Linux chip takes a pointer to it and the icon uses it in each
    // frame.
    toolkit::Texture placeholder_;
};

TEST_F(KitScreenshot, ButtonsBarAndPlaceholderReachTheScreen)
{
    auto image = test::screenshot("Kit demo", [](const toolkit::Context& ctx) {
        // Shared ownership keeps the demo alive after this setup callback returns and lets the
        // drawing callback be copied.
        auto demo = std::make_shared<KitDemo>(ctx);
        return [demo](const toolkit::Context& c) { demo->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) { return static_cast<int>(test::count_pixels(*image, want)); };
    // The progress bar's fill (180 × 6 minus its rounded ends) and the button fills.
    EXPECT_GT(count(ui::style::accent), 180 * 4);
    // The Play button is 120 × 38; asking for 120 × 30 leaves room for its label and rounded
    // corners. Uninstall takes its width from its text, so the bound for it is lower.
    EXPECT_GT(count(ui::style::success), 120 * 30);
    EXPECT_GT(count(ui::style::danger), 60 * 30);
}

} // namespace
