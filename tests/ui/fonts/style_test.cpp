/*
 * Checks what a headless interface looks like once ui::install_fonts has set it up, and how the
 * platform icons load. The style tests read the global ImGui style, which belongs to the Headless
 * object alive at that moment, so a test that reads it first creates its own Headless. Sizes and
 * cursors exist only after a frame has been drawn, so those tests draw first and measure
 * afterwards. The font and colour conversions are plain functions and need no interface. The icon
 * tests cover the loaded textures and the exception raised for bytes that are not a picture.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <imgui.h>

#include "assets/embedded.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/platform_icons.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/texture.hpp"

namespace {

// ImGui keeps style colours as floats; packing them to 8 bits per channel lets them be compared
// exactly with IM_COL32 values.
ImU32 color(ImGuiCol c) { return ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[c]); }

TEST(DarkStyle, SpacingRadiiAndColours)
{
    toolkit::Headless ui(ui::install_fonts);
    const ImGuiStyle& s = ImGui::GetStyle();
    EXPECT_EQ(s.ItemSpacing.x, 8);
    EXPECT_EQ(s.ItemSpacing.y, 8);
    EXPECT_EQ(s.FramePadding.x, 14);
    EXPECT_EQ(s.FrameRounding, 8);
    EXPECT_EQ(s.WindowRounding, 12);
    EXPECT_EQ(s.PopupRounding, 8);
    EXPECT_EQ(s.WindowBorderSize, 1);
    EXPECT_EQ(s.FrameBorderSize, 0);
    struct Case {
        ImGuiCol col;
        ImU32 want;
    } cases[] = {
        {ImGuiCol_Button, IM_COL32(32, 32, 37, 255)},
        {ImGuiCol_ButtonHovered, IM_COL32(44, 44, 50, 255)},
        {ImGuiCol_ButtonActive, IM_COL32(56, 56, 63, 255)},
        {ImGuiCol_FrameBg, IM_COL32(32, 32, 37, 255)},
        {ImGuiCol_Text, IM_COL32(245, 245, 247, 255)},
        {ImGuiCol_WindowBg, IM_COL32(30, 30, 35, 255)},
        {ImGuiCol_PopupBg, IM_COL32(30, 30, 35, 255)},
        {ImGuiCol_Border, IM_COL32(38, 38, 44, 255)},
        {ImGuiCol_TextSelectedBg, IM_COL32(0, 70, 137, 153)},
        {ImGuiCol_ModalWindowDimBg, IM_COL32(0, 0, 0, 160)},
    };
    for (const auto& c : cases) EXPECT_EQ(color(c.col), c.want) << ImGui::GetStyleColorName(c.col);
    // The pointer is dereferenced below, so a missing shadow has to end the test here.
    ASSERT_NE(ui.ctx().popup_shadow(), nullptr);
    EXPECT_EQ(ui.ctx().popup_shadow()->blur, 28);
    EXPECT_EQ(ui.ctx().popup_shadow()->offset.y, 10);
}

TEST(DarkStyle, WidgetsAre32Tall)
{
    toolkit::Headless ui(ui::install_fonts);
    float button = 0, field = 0;
    char text[16] = "";
    ui.frame([&](const toolkit::Context&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("w");
        ImGui::Button("Play");
        // GetItemRectSize describes the last item submitted, so it must be read before the next
        // widget is drawn.
        button = ImGui::GetItemRectSize().y;
        ImGui::InputText("##t", text, sizeof text);
        field = ImGui::GetItemRectSize().y;
        ImGui::End();
    });
    EXPECT_FLOAT_EQ(button, ui::style::extras().widget_height);
    EXPECT_FLOAT_EQ(field, 32);
}

TEST(DarkStyle, PointingHandOverInteractiveWidgets)
{
    toolkit::Headless ui(ui::install_fonts);
    toolkit::Rect button;
    auto draw = [&](const toolkit::Context&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("w");
        ImGui::TextUnformatted("label");
        ImGui::Button("Play");
        button = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ImGui::End();
    };
    // The first frame only finds out where the button is; the hand can appear once the mouse has
    // moved there and another frame is drawn.
    ui.frame(draw);
    ui.mouse_move(button.center());
    ui.frame(draw);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    ui.mouse_move(ImVec2(button.min.x, button.min.y - 20)); // over the label
    ui.frame(draw);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
}

TEST(DarkStyle, TextStylesAndPremultipliedColours)
{
    using ui::style::TextStyle;
    struct Case {
        TextStyle style;
        toolkit::FontId font;
    } cases[] = {
        {TextStyle::small, {toolkit::proportional, 12}}, {TextStyle::body, {toolkit::proportional, 14}},
        {TextStyle::monospace, {toolkit::monospace, 13}}, {TextStyle::button, {"semibold", 14}},
        {TextStyle::heading, {"bold", 24}},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::style::font(c.style), c.font);

    // Undoing the premultiplication is channel × 255 / alpha, rounded: 26 × 255 / 217 = 30.6 gives
    // 31, and 196 × 255 / 217 = 230.3 gives 230. Alpha 0 has no such quotient and gives 0 in all
    // channels.
    EXPECT_EQ(ui::style::from_premultiplied(200, 200, 200, 200), IM_COL32(255, 255, 255, 200));
    EXPECT_EQ(ui::style::from_premultiplied(0, 0, 0, 130), IM_COL32(0, 0, 0, 130));
    EXPECT_EQ(ui::style::from_premultiplied(26, 113, 196, 217), IM_COL32(31, 133, 230, 217));
    EXPECT_EQ(ui::style::from_premultiplied(10, 10, 10, 0), IM_COL32(0, 0, 0, 0));
}

TEST(PlatformIcons, ThreeTexturesInOrder)
{
    toolkit::Headless ui(ui::install_fonts);
    auto icons = ui::load_platform_icons(ui.ctx());
    const toolkit::Texture* all[] = {&icons.macos, &icons.windows, &icons.linux};
    const char* names[] = {"platform-macos", "platform-windows", "platform-linux"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i]->name(), names[i]);
        EXPECT_EQ(all[i]->width(), 64);
        EXPECT_EQ(all[i]->height(), 64);
    }
    // The count is for the whole context, so it also shows that the font set-up adds no texture of
    // its own to it.
    EXPECT_EQ(ui.ctx().textures().live(), 3u);
}

TEST(PlatformIcons, ABrokenIconStopsTheStartUp)
{
    toolkit::Headless ui;
    const unsigned char junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    try {
        ui::load_platform_icon(ui.ctx(), "linux", junk);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(std::string(e.what()).rfind("bundled platform icon", 0), 0u) << e.what();
    }
}

} // namespace
