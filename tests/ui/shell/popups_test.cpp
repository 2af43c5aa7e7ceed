#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

ImGuiWindow* top_popup()
{
    ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
}

// The cover card's menu opened from the central panel: wide enough for its entries, which sit
// inside the menu's padding, and a click on "Star" stars the app.
TEST(FramePopups, CoverCardMenuShowsItsEntriesInsideItsPadding)
{
    toolkit::Headless ui(ui::install_fonts);
    test::AppFixture fx(ui.ctx());
    fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    ui::FrameUi own; // one record for every frame: the drawing calls copy the frame's function
    auto frame = [&](const toolkit::Context& ctx) { test::run_frame(fx.app(), own, ctx); };
    ui.frames(3, frame);
    auto store = ui.text_rect("Store");
    ASSERT_TRUE(store);
    ui.click(store->center(), frame);
    ui.frames(3, frame);
    auto card = ui.text_rect("Beta");
    ASSERT_TRUE(card);
    ui.mouse_move(card->center());
    ui.frames(5, frame);
    ui.click(card->center(), frame, ImGuiMouseButton_Right);
    ui.frames(3, frame);

    ImGuiWindow* menu = top_popup();
    ASSERT_TRUE(menu);
    auto open = ui.text_rect("Open");
    auto star = ui.text_rect("Star");
    ASSERT_TRUE(open);
    ASSERT_TRUE(star);
    for (const auto& text : {*open, *star}) {
        EXPECT_GE(text.min.x, menu->Pos.x + 8) << "text touches the menu's left edge";
        EXPECT_LE(text.max.x, menu->Pos.x + menu->Size.x - 8) << "text outside the menu";
        EXPECT_GE(text.min.y, menu->Pos.y + 8);
        EXPECT_LE(text.max.y, menu->Pos.y + menu->Size.y - 8);
    }
    EXPECT_GE(menu->Size.x, open->width() + 2 * 14 + 2 * 8);

    ui.mouse_move(star->center());
    ui.frames(2, frame);
    ui.click(star->center(), frame);
    ui.frames(2, frame);
    EXPECT_TRUE(fx.app().state.favorites.contains("beta"));
    EXPECT_EQ(top_popup(), nullptr);
}

} // namespace
