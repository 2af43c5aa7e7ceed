/*
 * Renders the notice stack with four notices and counts the pixels of two colours in the resulting
 * picture. The outer lambda does the setup and returns the function that draws a frame; the scene
 * they share keeps the stack from one frame to the next. Drawing only reports what it saw, and
 * that report is then applied to the stack.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <imgui.h>

#include "main/actions.hpp"
#include "support/core_parts.hpp"
#include "support/screenshot.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toasts/draw.hpp"

namespace {

using NoticeStackScreenshot = test::DisplayTest;

using Kind = toasts::Notice::Kind;

TEST_F(NoticeStackScreenshot, ThreeCardsAndThePill)
{
    struct Scene {
        test::CoreParts core;
        toasts::NoticeStack notices;
    };
    auto image = test::screenshot("Notices", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        // The returned lambda copies this pointer, so the scene lives on after the setup lambda
        // has returned.
        auto scene = std::make_shared<Scene>();
        scene->core.set_apps({test::sample_app("star-rally", "Star Rally"), test::sample_app("moss", "Moss Garden")});
        toasts::NoticeStack& stack = scene->notices;

        toasts::Notice older{.kind = Kind::FriendOnline, .user_id = 4};
        older.name = "Noor";
        toasts::Notice achievement{.kind = Kind::Achievement, .id = "podium", .app = "star-rally"};
        achievement.label = "Podium Finish";
        achievement.percent = 3.2;
        toasts::Notice playing{.kind = Kind::FriendPlaying, .user_id = 2, .app = "moss"};
        playing.name = "Rosa Lindqvist";
        toasts::Notice a{.kind = Kind::FriendOnline, .user_id = 5}, b{.kind = Kind::FriendOnline, .user_id = 6};
        toasts::Notice invite{.kind = Kind::Invite, .user_id = 7, .id = "i1"};
        toasts::Notice busy{.kind = Kind::Busy, .held = {a, b, invite}};
        // The order matters: the newest three become cards, so Noor, shown first, is the one left
        // to the pill.
        for (const toasts::Notice& n : {older, achievement, playing, busy}) toasts::show(stack, n);
        // Each frame's report applied to the stack as the drain applies it.
        return [scene](const toolkit::Context& c) {
            ui::Actions actions;
            toasts::notice_stack({scene->core.view(), scene->notices}, c, actions);
            // Without applying the report no card would get its shown_at, and the entry would
            // start over, transparent, in each frame.
            for (const ui::UiAction& a : actions)
                if (const auto* report = a.get<ui::UiAction::Notices>()) toasts::apply(scene->notices, report->report);
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) { return static_cast<int>(test::count_pixels(*image, want)); };
    // The cards' fill and the blue "Show all" button of the busy summary.
    EXPECT_GT(count(IM_COL32(30, 30, 35, 255)), 3 * 150 * 40);
    EXPECT_GT(count(IM_COL32(0, 116, 228, 255)), 40 * 20);
}

} // namespace
