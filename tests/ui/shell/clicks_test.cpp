#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "discover/store_sort.hpp"
#include "patchnotes/store.hpp"
#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/kit.hpp"
#include "ui/library/sort_menu.hpp"
#include "ui/patch_notes/popup.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// A page that just appeared answers the very first click on it.
TEST(FrameClicks, FirstClickAfterAPageChangeCounts)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
    ui::FrameUi own;
    auto frame = [&](const toolkit::Context& ctx) { test::run_frame(fx.app(), own, ctx); };
    ui.frames(3, frame);
    auto store = ui.text_rect("Store");
    ASSERT_TRUE(store);
    ui.click(store->center(), frame);
    ui.frames(3, frame);
    ASSERT_EQ(own.page, ui::Page::Store);
    auto card = ui.text_rect("Beta");
    ASSERT_TRUE(card);
    ui.mouse_move(card->center());
    ui.frames(10, frame);
    ui.click(card->center(), frame);
    ui.frames(2, frame);
    EXPECT_EQ(own.selected, std::optional<std::size_t>(1));
}

// A frame that applied actions asks for the frames that draw their outcome, even without input.
TEST(FrameClicks, AppliedActionsAskForAFollowingFrame)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    fx.set_apps({test::sample_app("alpha", "Alpha")});
    ui::FrameUi own;
    auto frame = [&](const toolkit::Context& ctx) { test::run_frame(fx.app(), own, ctx); };
    ui.frames(3, frame);
    const auto before = ui.ctx().repaint_requests();
    ui.frame(frame); // nothing pushed
    EXPECT_EQ(ui.ctx().repaint_requests(), before);
    auto stats = ui.text_rect("Stats");
    ASSERT_TRUE(stats);
    ui.click(stats->center(), frame);
    EXPECT_EQ(own.page, ui::Page::Stats);
    EXPECT_GT(ui.ctx().repaint_requests(), before);
}

// ---- Every click drawn at once --------------------------------------------------------------------
// The pointer rests on a control and a quick click's press and release reach the window together (a
// frame drawn in software takes longer than the click). Dear ImGui hands the release over in the
// frame after the press; what the click changed in the page's own state shows one frame later
// still. The loop draws only while the interface settles or a frame asks for another, so each
// control's outcome must be on screen once it goes idle.

struct ControlCase {
    const char* kind;
    std::string target;  // the text clicked
    std::string outcome; // a text the click puts on screen
    // The draw, with the state it keeps between frames, as its page keeps it.
    std::function<toolkit::Headless::Draw()> make;
    // The outcome's colour, when the click changes a colour rather than a text.
    std::optional<ImU32> colour = std::nullopt;
};

std::string long_notes()
{
    std::string text;
    for (int i = 0; i < 30; ++i) text += fmt::format("Paragraph {} of the notes.\n\n", i);
    return text;
}

const std::vector<ControlCase>& control_cases()
{
    static const std::vector<ControlCase> cases = {
        {"button", "Details", "Details shown",
         [] {
             auto shown = std::make_shared<bool>(false);
             return toolkit::Headless::in_window([shown](const toolkit::Context& ctx) {
                 if (*shown) ImGui::TextUnformatted("Details shown");
                 if (ui::secondary_button(ctx, "Details").clicked) *shown = !*shown;
             });
         }},
        {"link and expander (long patch notes)", "Show more", "Show less",
         [] {
             auto notes = std::make_shared<patchnotes::NotesState>(patchnotes::NotesState::ready(
                 patchnotes::VersionNotes{"1.1", std::nullopt, patchnotes::NotesOrigin::Release, long_notes()}));
             auto actions = std::make_shared<ui::Actions>();
             return toolkit::Headless::in_window([notes, actions](const toolkit::Context& ctx) {
                 patch_notes::draw_card(ctx, "long", *notes, 210, *actions);
             });
         }},
        {"tabs", "Month", "Month",
         [] {
             auto tab = std::make_shared<int>(0);
             return toolkit::Headless::in_window([tab](const toolkit::Context& ctx) {
                 int i = 0;
                 for (const char* label : {"Week", "Month", "Year"}) {
                     if (i > 0) ImGui::SameLine();
                     if (ui::chip(ctx, label, *tab == i).clicked) *tab = i;
                     ++i;
                 }
             });
         },
         ui::style::dark_text},
        {"popup begun before the link that opens it", "More", "Report",
         [] {
             return toolkit::Headless::in_window([](const toolkit::Context& ctx) {
                 if (ImGui::BeginPopup("more-menu")) {
                     ui::menu_item(ctx, "Report");
                     ImGui::EndPopup();
                 }
                 const toolkit::FontId font = ui::semibold_font(13);
                 const ImVec2 at = ImGui::GetCursorScreenPos();
                 const ImVec2 size = ui::text_size(ctx, "More", font);
                 if (ImGui::InvisibleButton("more", size)) ImGui::OpenPopup("more-menu");
                 ui::paint_text(ctx, ImGui::GetWindowDrawList(), at, "More", font, ui::style::accent);
             });
         }},
        {"popup (the store's sort menu)", "Sort", "Most played",
         [] {
             auto actions = std::make_shared<ui::Actions>();
             return toolkit::Headless::in_window([actions](const toolkit::Context& ctx) {
                 library::sort_button(ctx, discover::StoreSort::Featured, *actions);
             });
         }},
    };
    return cases;
}

TEST(FrameClicks, EveryKindOfControlShowsItsClickBeforeTheLoopIdles)
{
    for (const ControlCase& c : control_cases()) {
        SCOPED_TRACE(c.kind);
        toolkit::Headless ui(ui::install_fonts);
        const toolkit::Headless::Draw draw = c.make();
        ui.run_until_idle(draw);
        const auto target = ui.text_rect(c.target);
        ASSERT_TRUE(target);
        ui.mouse_move(target->center());
        ui.run_until_idle(draw);
        ASSERT_FALSE(c.colour && ui.find_text(c.outcome)->color == *c.colour) << "shown before the click";
        ui.mouse_button(0, true);
        ui.mouse_button(0, false);
        EXPECT_LT(ui.run_until_idle(draw), 100) << "the loop never idles";
        const auto* outcome = ui.find_text(c.outcome);
        if (!outcome) {
            ADD_FAILURE() << "the click's outcome is not on screen";
            continue;
        }
        if (c.colour) EXPECT_EQ(outcome->color, *c.colour) << "the click's outcome is not on screen";
    }
}

} // namespace
