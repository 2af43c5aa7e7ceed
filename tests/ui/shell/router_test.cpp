#include <gtest/gtest.h>

#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

TEST(AppFixture, StartsSignedOutWithoutToken)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    EXPECT_TRUE(fx.app().library.is<ui::LibraryState::SignedOut>());
    fx.set_apps({test::sample_app("alpha", "Alpha")});
    EXPECT_TRUE(fx.app().library.is<ui::LibraryState::Ready>());
    ui.frame([&](const toolkit::Context& ctx) { ImGui::TextUnformatted("x"); (void)ctx; });
}

} // namespace
