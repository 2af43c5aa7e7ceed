#include <gtest/gtest.h>

#include "support/app_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// A page that just appeared answers the very first click on it.
TEST(FrameClicks, FirstClickAfterAPageChangeCounts)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    auto frame = [&](const toolkit::Context& ctx) { ui::ui_frame(fx.app(), ctx); };
    ui.frames(3, frame);
    auto store = ui.text_rect("Store");
    ASSERT_TRUE(store);
    ui.click(store->center(), frame);
    ui.frames(3, frame);
    ASSERT_EQ(fx.app().page, ui::Page::Store);
    auto card = ui.text_rect("Beta");
    ASSERT_TRUE(card);
    ui.mouse_move(card->center());
    ui.frames(10, frame);
    ui.click(card->center(), frame);
    ui.frames(2, frame);
    EXPECT_EQ(fx.app().selected, std::optional<std::size_t>(1));
}

} // namespace
