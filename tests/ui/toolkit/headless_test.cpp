/*
 * Runs a small ImGui page through toolkit::Headless and checks what comes out: recorded text,
 * mouse and key input, the clock, separate contexts and the release of unused drawing buffers. A
 * test draws a frame, reads places from the record or from Page, then passes the same draw
 * function along with the input, so the page handles it in frames of its own. A frame has to come
 * before the first lookup or click, because positions exist only once something is drawn.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/toolkit/headless.hpp"

namespace {

// A small page: a heading text in a colour, a button that pushes an action, and a text field.
struct Page {
    std::vector<std::string> actions;
    char name[64] = "";
    // Where the text field stood in the last draw; a test reads it after a first frame to know
    // where to click.
    toolkit::Rect field;

    void draw(const toolkit::Context& ctx)
    {
        // Fixed place and size, which the tests count on: the window covers x 20 to 420 and y 30
        // to 330, so a click at 5,5 misses it.
        ImGui::SetNextWindowPos(ImVec2(20, 30));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextColored(ImVec4(0, 116 / 255.f, 228 / 255.f, 1), "Library");
        {
            toolkit::FontScope mono(ctx, {toolkit::monospace, 13});
            ImGui::TextUnformatted("v1.2.0");
        }
        if (ImGui::Button("Install")) actions.push_back("install");
        ImGui::InputText("##name", name, sizeof name);
        // ImGui reports the rectangle of the last item submitted, so this has to follow the
        // InputText directly.
        field = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        ImGui::End();
    }
};

TEST(Headless, RecordsEveryTextWithPlaceColourAndFont)
{
    toolkit::Headless ui;
    Page page;
    auto draw = [&](const toolkit::Context& ctx) { page.draw(ctx); };
    ui.frame(draw);
    ui.advance(std::chrono::seconds(1));
    ui.frame(draw); // monospace 13 is baked from the second frame on
    const auto* heading = ui.find_text("Library");
    ASSERT_NE(heading, nullptr);
    // The float colour comes back exactly: 116/255 scaled by 255 and rounded is 116 again.
    EXPECT_EQ(heading->color, IM_COL32(0, 116, 228, 255));
    EXPECT_EQ(heading->family, "proportional");
    EXPECT_FLOAT_EQ(heading->size, 14);
    EXPECT_FLOAT_EQ(heading->pos.x, 20 + ImGui::GetStyle().WindowPadding.x);
    const auto* version = ui.find_text("v1.2.0");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->family, "monospace");
    EXPECT_GT(version->pos.y, heading->pos.y);
    EXPECT_NE(ui.find_text_containing("Inst"), nullptr);
    EXPECT_EQ(ui.find_text("Uninstall"), nullptr);
    auto box = ui.text_rect("Library");
    ASSERT_TRUE(box);
    EXPECT_GT(box->width(), 30);
    EXPECT_NEAR(box->height(), 14, 3);
    // Each frame starts a new record.
    ui.frame([](const toolkit::Context&) {});
    // The message is built only when the check fails, and then there is a first text to name.
    EXPECT_TRUE(ui.texts().empty()) << ui.texts().front().text;
}

TEST(Headless, ClicksReachButtonsAndOnlyWhereTheyAre)
{
    toolkit::Headless ui;
    Page page;
    auto draw = [&](const toolkit::Context& ctx) { page.draw(ctx); };
    ui.frame(draw);
    auto button = ui.text_rect("Install");
    ASSERT_TRUE(button);
    ui.click(ImVec2(5, 5), draw); // outside the window
    EXPECT_TRUE(page.actions.empty());
    ui.click(button->center(), draw);
    // Comparing the whole list also catches one click counted twice.
    EXPECT_EQ(page.actions, (std::vector<std::string>{"install"}));
}

TEST(Headless, TypingAndKeysReachTheFocusedField)
{
    toolkit::Headless ui;
    Page page;
    auto draw = [&](const toolkit::Context& ctx) { page.draw(ctx); };
    ui.frame(draw);
    ui.click(page.field.center(), draw);
    ui.type("Zoë");
    // type() takes no draw function, so the field receives the characters only in this frame.
    ui.frame(draw);
    EXPECT_STREQ(page.name, "Zoë");
    ui.press_key(ImGuiKey_Backspace, draw);
    // Backspace removes a whole character: ë is two bytes in UTF-8, so four bytes become two.
    EXPECT_STREQ(page.name, "Zo");
    ASSERT_NE(ui.find_text("Zo"), nullptr);
}

TEST(Headless, TimeMovesOnlyWithFramesAndTests)
{
    toolkit::Headless ui;
    auto start = ui.now();
    ui.frames(3, {});
    // Three frames of 16 ms each.
    EXPECT_EQ(ui.now() - start, std::chrono::milliseconds(48));
    ui.advance(std::chrono::seconds(600));
    EXPECT_EQ(ui.ctx().now(), ui.now());
    ui.ctx().request_repaint_after(std::chrono::seconds(5));
    EXPECT_EQ(ui.ctx().repaint_deadline(), ui.now() + std::chrono::seconds(5));
}

TEST(Headless, ContextsOfTwoHarnessesStayApart)
{
    ImGuiContext* before = ImGui::GetCurrentContext();
    {
        // Both live at once and end with this block, so the check after it sees the context left
        // by their destructors.
        toolkit::Headless a;
        toolkit::Headless b;
        a.frame([](const toolkit::Context&) { ImGui::TextUnformatted("from a"); });
        b.frame([](const toolkit::Context&) { ImGui::TextUnformatted("from b"); });
        EXPECT_NE(a.find_text("from a"), nullptr);
        EXPECT_EQ(a.find_text("from b"), nullptr);
        EXPECT_NE(b.find_text("from b"), nullptr);
    }
    EXPECT_EQ(ImGui::GetCurrentContext(), before);
}

// A window no longer drawn keeps its vertices for a while, then gives them back; one drawn every
// frame keeps them, and the one left grows them back once drawn again.
TEST(Headless, AWindowNoLongerDrawnGivesItsDrawingBuffersBackAfterAWhile)
{
    toolkit::Headless ui;
    const auto draw = [](bool page) {
        // The flag is captured by value, since the returned function runs after this call has
        // ended.
        return [page](const toolkit::Context&) {
            ImGui::Begin("shown");
            ImGui::TextUnformatted("always here");
            ImGui::End();
            if (!page) return;
            ImGui::Begin("page");
            for (int i = 0; i < 200; ++i) ImGui::Text("row %d of a page left for another", i);
            ImGui::End();
        };
    };
    const auto capacity = [](const char* name) {
        const ImGuiWindow* window = ImGui::FindWindowByName(name);
        // -1 tells a window that was never created from one whose buffer was given back, which has
        // capacity 0.
        return window ? window->DrawList->VtxBuffer.Capacity : -1;
    };
    ui.frames(2, draw(true));
    const int drawn = capacity("page");
    ASSERT_GT(drawn, 1000);
    const auto unused = std::chrono::duration<float>(toolkit::unused_window_seconds);
    struct Step {
        const char* name;
        std::chrono::duration<float> after;
        bool page;
        bool kept;
    };
    // The steps build on each other: the page goes undrawn for half the limit, then for one and a
    // half in total, and is then drawn again.
    const Step steps[] = {
        {"not drawn for a moment", unused / 2, false, true},
        {"not drawn for longer than a while", unused, false, false},
        {"drawn again", {}, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ui.advance(std::chrono::duration_cast<toolkit::Context::Clock::duration>(step.after));
        ui.frame(draw(step.page));
        if (step.kept) EXPECT_GE(capacity("page"), drawn);
        else EXPECT_EQ(capacity("page"), 0);
        EXPECT_GT(capacity("shown"), 0);
    }
}

} // namespace
