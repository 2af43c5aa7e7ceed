/*
 * Checks how an id is turned into a library name and how a line of text is aligned, cut and
 * measured when painted. The painting tests share a fixture whose paint() runs one headless frame
 * and returns the rectangle that paint_text reported. What was drawn is then read from that
 * frame's log of texts, so a test copies what it needs before it runs another frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "records/jobs.hpp"
#include "support/counting_new.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

launcher::LibraryEntry entry(std::string id, std::string name)
{
    CatalogApp app;
    app.id = std::move(id);
    app.name = std::move(name);
    return launcher::LibraryEntry(std::move(app));
}

// Two entries share the id alpha to show that the earlier one wins. Matching is case-sensitive, so
// Alpha finds nothing and comes back as it was asked for.
TEST(AppName, FirstExactMatchElseTheId)
{
    std::vector<launcher::LibraryEntry> apps;
    apps.push_back(entry("alpha", "Alpha Quest"));
    apps.push_back(entry("alpha", "Second Alpha"));
    apps.push_back(entry("beta", "Beta Run"));
    EXPECT_EQ(ui::app_name(apps, "alpha"), "Alpha Quest");
    EXPECT_EQ(ui::app_name(apps, "beta"), "Beta Run");
    EXPECT_EQ(ui::app_name(apps, "Alpha"), "Alpha");
    EXPECT_EQ(ui::app_name(apps, "gone"), "gone");
    EXPECT_EQ(ui::app_name({}, "alpha"), "alpha");
}

struct PaintText : ::testing::Test {
    // The member shares its name with the ui namespace; ui::paint_text still resolves because C++
    // ignores variables when looking up a name before ::.
    toolkit::Headless ui{ui::install_fonts};
    const toolkit::FontId font{toolkit::proportional, 14};
    const ImU32 colour = IM_COL32(245, 245, 247, 255);

    toolkit::Rect paint(std::uint16_t align, std::string_view text, float x, float y, float width)
    {
        toolkit::Rect out;
        ui.frame([&](const toolkit::Context& ctx) {
            out = ui::paint_text(ctx, ImGui::GetForegroundDrawList(), align, text, font, x, y, width, colour);
        });
        return out;
    }
};

TEST_F(PaintText, AlignsToTheAnchor)
{
    // 500 leaves the text uncut, so this rectangle gives the natural width and height the cases
    // below calculate with.
    const toolkit::Rect whole = paint(ui::ALIGN_LEFT | ui::ALIGN_TOP, "Hello there", 100, 50, 500);
    EXPECT_EQ(whole.min.x, 100);
    EXPECT_EQ(whole.min.y, 50);
    const toolkit::DrawnText* drawn = ui.find_text("Hello there");
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->pos.x, 100);
    EXPECT_EQ(drawn->color, colour);
    const float w = whole.width(), h = whole.height();
    // With a width near zero, left, centre and right would start at the same x and the cases could
    // not tell them apart.
    ASSERT_GT(w, 20);

    struct Case {
        std::uint16_t align;
        ImVec2 min;
    };
    // Each corner is the anchor (300, 200) less the part of the text left of or above it: a text
    // 80 wide and 16 high would start at (220, 184) for right and bottom, and at (260, 192) when
    // centred.
    const std::vector<Case> cases = {
        {static_cast<std::uint16_t>(ui::ALIGN_RIGHT | ui::ALIGN_BOTTOM), ImVec2(300 - w, 200 - h)},
        {ui::ALIGN_CENTER, ImVec2(300 - w / 2, 200 - h / 2)},
        {static_cast<std::uint16_t>(ui::ALIGN_CENTER_X | ui::ALIGN_BOTTOM), ImVec2(300 - w / 2, 200 - h)},
        {static_cast<std::uint16_t>(ui::ALIGN_RIGHT | ui::ALIGN_TOP), ImVec2(300 - w, 200)},
    };
    for (const Case& c : cases) {
        const toolkit::Rect r = paint(c.align, "Hello there", 300, 200, 500);
        EXPECT_FLOAT_EQ(r.min.x, c.min.x) << c.align;
        EXPECT_FLOAT_EQ(r.min.y, c.min.y) << c.align;
        EXPECT_FLOAT_EQ(r.width(), w);
    }
}

TEST_F(PaintText, CutsWithAnEllipsisAndNeverNarrowerThanTen)
{
    const std::string text = "Grandmaster of the Eastern Leaderboards";
    const toolkit::Rect cut = paint(ui::ALIGN_LEFT, text, 10, 10, 80);
    EXPECT_LE(cut.width(), 80);
    ASSERT_EQ(ui.texts().size(), 1u);
    const std::string shown = ui.texts()[0].text;
    EXPECT_TRUE(shown.ends_with("…")) << shown;
    // The ellipsis is one character but three bytes in UTF-8, so dropping three bytes leaves the
    // part taken from the text.
    EXPECT_TRUE(text.starts_with(shown.substr(0, shown.size() - 3))) << shown;
    EXPECT_GT(shown.size(), 3u) << "some of the text fits in 80";

    // Wide characters are cut between characters, never inside one.
    paint(ui::ALIGN_LEFT, "ÄÖÜäöüßÄÖÜäöüßÄÖÜ", 10, 10, 60);
    ASSERT_EQ(ui.texts().size(), 1u);
    const std::string umlauts = ui.texts()[0].text;
    EXPECT_TRUE(umlauts.ends_with("…")) << umlauts;
    // Five kept letters and the ellipsis would make 13 bytes, and (13 - 3) % 2 is 0; an odd rest
    // would mean a split letter.
    EXPECT_EQ((umlauts.size() - 3) % 2, 0u) << "whole two-byte characters";

    const toolkit::Rect tiny = paint(ui::ALIGN_LEFT, text, 10, 10, 2);
    const std::string tiny_text = ui.texts().empty() ? "" : ui.texts()[0].text;
    const toolkit::Rect ten = paint(ui::ALIGN_LEFT, text, 10, 10, 10);
    EXPECT_EQ(tiny_text, ui.texts().empty() ? "" : ui.texts()[0].text) << "a width below 10 lays out in 10";
    EXPECT_EQ(tiny.width(), ten.width());
}

TEST_F(PaintText, KeepsTheLongestStartThatFitsBesideTheEllipsis)
{
    const std::string text = "Grandmaster of the Eastern Leaderboards";
    for (const float width : {40.0f, 80.0f, 123.5f, 200.0f}) {
        paint(ui::ALIGN_LEFT, text, 10, 10, width);
        ASSERT_EQ(ui.texts().size(), 1u) << width;
        const std::string shown = ui.texts()[0].text;
        ASSERT_TRUE(shown.ends_with("…")) << width << ": " << shown;
        const std::string kept = shown.substr(0, shown.size() - 3);
        ASSERT_TRUE(text.starts_with(kept)) << shown;
        float with_one_more = 0, ellipsis = 0, kept_width = 0;
        // Measuring needs a context, hence another frame. The text is ASCII, so one more byte is
        // one more character: with width 80, a kept part of 66 and an ellipsis of 10 are right
        // only if the next character is wider than 4.
        ui.frame([&](const toolkit::Context& ctx) {
            kept_width = ui::text_size(ctx, kept, font).x;
            with_one_more = ui::text_size(ctx, text.substr(0, kept.size() + 1), font).x;
            ellipsis = ui::text_size(ctx, "…", font).x;
        });
        EXPECT_LE(kept_width + ellipsis, width) << shown;
        EXPECT_GT(with_one_more + ellipsis, width) << shown << ": one more character would fit";
    }
    // A text that fits is shown whole.
    paint(ui::ALIGN_LEFT, text, 10, 10, 1000);
    ASSERT_EQ(ui.texts().size(), 1u);
    EXPECT_EQ(ui.texts()[0].text, text);
}

TEST_F(PaintText, AWholeTextIsPaintedWithoutACopy)
{
    // Each frame paints its labels again: one that fits takes no allocation.
    long fits = -1, cut = -1;
    // Both counts start at -1, so a callback that never ran would fail the checks below.
    ui.frame([&](const toolkit::Context& ctx) {
        std::vector<toolkit::DrawnText>* log = ctx.fonts().text_log();
        ctx.fonts().set_text_log(nullptr); // the test's own log of texts copies each one
        ImDrawList* list = ImGui::GetForegroundDrawList();
        ui::paint_text(ctx, list, ui::ALIGN_CENTER, "warming the draw list up", font, 100, 100, 500, colour);
        {
            // The count is read while its counter is still alive, and each painting has a counter
            // of its own. Only the width differs between the two, 500 against 200.
            const test::CountedNews news;
            ui::paint_text(ctx, list, ui::ALIGN_CENTER, "Grandmaster of the Eastern Leaderboards", font, 300, 100, 500,
                           colour);
            fits = news.count();
        }
        {
            const test::CountedNews news;
            ui::paint_text(ctx, list, ui::ALIGN_CENTER, "Grandmaster of the Eastern Leaderboards", font, 300, 100, 200,
                           colour);
            cut = news.count();
        }
        ctx.fonts().set_text_log(log);
    });
    EXPECT_EQ(fits, 0);
    EXPECT_GE(cut, 1) << "the cut text is a string of its own";
}

TEST_F(PaintText, AnEmptyTextPaintsNothingButHasItsPlace)
{
    // Right alignment shifts the text left by its width, here 0, so the rectangle starts at the
    // anchor itself.
    const toolkit::Rect r = paint(ui::ALIGN_RIGHT, "", 40, 30, 100);
    EXPECT_TRUE(ui.texts().empty());
    EXPECT_EQ(r.min.x, 40);
    EXPECT_EQ(r.width(), 0);
    EXPECT_EQ(r.min.y, 30);
}

} // namespace
