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
    auto frame = [&, own = ui::FrameUi{}](const toolkit::Context& ctx) mutable { ui::ui_frame(fx.app(), own, ctx); };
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

// A frame that applied actions asks for the frames that draw their outcome, even without input.
TEST(FrameClicks, AppliedActionsAskForAFollowingFrame)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    fx.set_apps({test::sample_app("alpha", "Alpha")});
    auto frame = [&, own = ui::FrameUi{}](const toolkit::Context& ctx) mutable { ui::ui_frame(fx.app(), own, ctx); };
    ui.frames(3, frame);
    const auto before = ui.ctx().repaint_requests();
    ui.frame(frame); // nothing pushed
    EXPECT_EQ(ui.ctx().repaint_requests(), before);
    auto stats = ui.text_rect("Stats");
    ASSERT_TRUE(stats);
    ui.click(stats->center(), frame);
    EXPECT_EQ(fx.app().page, ui::Page::Stats);
    EXPECT_GT(ui.ctx().repaint_requests(), before);
}

} // namespace
