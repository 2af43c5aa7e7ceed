#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/toolkit/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// The window's loop after input, driven by hand: draw while the interface has not settled.
int settle_frames(toolkit::Headless& ui, toolkit::Settle& settle, const toolkit::Headless::Draw& draw)
{
    int frames = 0;
    while (settle.wanted() && frames < 100) {
        ui.frame(draw);
        settle.drawn(toolkit::draw_digest(*ui.draw_data()), toolkit::windows_appearing());
        ++frames;
    }
    return frames;
}

// A popup begun before the button that opens it shows only two frames after the click: the
// loop goes on drawing until it is on screen, then stops.
TEST(Settle, DrawsAfterInputUntilThePopupShowsThenIdles)
{
    toolkit::Headless ui;
    auto draw = [](const toolkit::Context&) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
        if (ImGui::BeginPopup("menu")) {
            ImGui::TextUnformatted("Menu entry");
            ImGui::EndPopup();
        }
        if (ImGui::Button("Open")) ImGui::OpenPopup("menu");
        ImGui::End();
    };
    toolkit::Settle settle;
    settle_frames(ui, settle, draw);
    EXPECT_FALSE(settle.wanted());

    const auto button = ui.text_rect("Open");
    ASSERT_TRUE(button);
    ui.mouse_move(button->center());
    settle.input();
    settle_frames(ui, settle, draw);
    ui.mouse_button(0, true);
    settle.input();
    settle_frames(ui, settle, draw);
    ui.mouse_button(0, false);
    settle.input();
    const int frames = settle_frames(ui, settle, draw);
    EXPECT_TRUE(ui.find_text("Menu entry")) << "the popup is on screen once the loop idles";
    EXPECT_GT(frames, toolkit::Settle::min_frames);
    EXPECT_LT(frames, toolkit::Settle::max_frames);
    EXPECT_FALSE(settle.wanted());
}

// Something that changes on every frame without asking for frames stops the loop at the cap.
TEST(Settle, AnEverChangingFrameStopsAtTheCap)
{
    toolkit::Headless ui;
    int n = 0;
    auto draw = [&n](const toolkit::Context&) {
        ImGui::Begin("w");
        ImGui::Text("%d", n++);
        ImGui::End();
    };
    toolkit::Settle settle;
    settle.input();
    EXPECT_EQ(settle_frames(ui, settle, draw), toolkit::Settle::max_frames);
    EXPECT_FALSE(settle.wanted());

    // Equal frames settle after the minimum.
    auto still = [](const toolkit::Context&) {
        ImGui::Begin("w");
        ImGui::TextUnformatted("still");
        ImGui::End();
    };
    ui.frame(still);
    settle.input();
    EXPECT_EQ(settle_frames(ui, settle, still), toolkit::Settle::min_frames);
}

// A repaint request (a worker's wake-up) is no input: one that changed nothing costs the one
// frame that finds so, and one that brought new content costs that frame and the one that shows
// the layout has settled, never the input's two identical frames.
TEST(Settle, ARepaintRequestDrawsOneFrameAndMoreOnlyWhileTheyChange)
{
    toolkit::Headless ui;
    std::string shown = "still";
    auto draw = [&shown](const toolkit::Context&) {
        ImGui::Begin("w");
        ImGui::TextUnformatted(shown.c_str());
        ImGui::End();
    };
    ui.run_until_idle(draw);
    ASSERT_EQ(ui.run_until_idle(draw), 0) << "at rest nothing asks for a frame";

    std::vector<std::uint64_t> digests;
    ui.ctx().request_repaint();
    EXPECT_EQ(ui.run_until_idle(draw, 100, &digests), 1);

    shown = "news";
    ui.ctx().request_repaint();
    digests.clear();
    EXPECT_EQ(ui.run_until_idle(draw, 100, &digests), 2);
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_EQ(digests[0], digests[1]);
    EXPECT_TRUE(ui.find_text("news"));

    // Input still settles over at least two frames.
    toolkit::Settle settle;
    settle.drawn(toolkit::draw_digest(*ui.draw_data()));
    settle.drawn(toolkit::draw_digest(*ui.draw_data()));
    settle.input();
    EXPECT_EQ(settle_frames(ui, settle, draw), toolkit::Settle::min_frames);
    settle.woken();
    EXPECT_EQ(settle_frames(ui, settle, draw), 1);
}

// The loop gives freed memory back as it goes to sleep after drawing: once a rest, not before an
// animation's next frame, not on a wake-up that drew nothing.
TEST(IdleTrim, TrimsOnceWhenTheLoopRestsAfterDrawing)
{
    using namespace std::chrono_literals;
    struct Step {
        bool drew;                      // a frame was drawn before this wait
        std::chrono::milliseconds rest; // how long the loop will wait
        bool trims;
    };
    const std::vector<Step> steps = {
        {false, 5000ms, false}, // nothing drawn yet
        {true, 0ms, false},     // more frames wanted at once
        {true, 16ms, false},    // an animation's next frame
        {false, 999ms, false},
        {false, 1000ms, true},  // the frames before it rest now
        {false, 5000ms, false}, // woke for nothing, sleeps again
        {true, 5000ms, true},   // a wake-up's frame, then rest
    };
    toolkit::IdleTrim trim;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].drew) trim.drawn();
        EXPECT_EQ(trim.resting(steps[i].rest), steps[i].trims) << "step " << i;
    }
}

// A window that never rests (big picture's pulse draws 30 frames a second) gives a rebuild's
// freed scratch back once the rebuilds stopped for a second, once; a rest trims it as well.
TEST(IdleTrim, TrimsOnceASecondAfterTheLastRebuildWhileDrawing)
{
    using namespace std::chrono_literals;
    toolkit::IdleTrim trim;
    const toolkit::IdleTrim::Clock::time_point t0{};
    EXPECT_FALSE(trim.rebuilds_settled(t0 + 5s)); // no rebuild yet
    trim.rebuilt(t0);
    EXPECT_FALSE(trim.rebuilds_settled(t0 + 500ms));
    trim.rebuilt(t0 + 600ms); // another size baked
    EXPECT_FALSE(trim.rebuilds_settled(t0 + 1200ms));
    EXPECT_TRUE(trim.rebuilds_settled(t0 + 1600ms));
    EXPECT_FALSE(trim.rebuilds_settled(t0 + 1633ms));
    EXPECT_FALSE(trim.rebuilds_settled(t0 + 10s));

    trim.rebuilt(t0 + 20s);
    trim.drawn();
    EXPECT_TRUE(trim.resting(5000ms)); // rested before the second was up
    EXPECT_FALSE(trim.rebuilds_settled(t0 + 22s));
}

// A window that draws on and never rests for a second gives back what it freed every ten seconds
// of drawing, counted from the last trim of any kind.
TEST(IdleTrim, TrimsEveryTenSecondsOfDrawingWithoutRest)
{
    using namespace std::chrono_literals;
    struct Step {
        std::chrono::milliseconds at; // a frame drawn then
        bool rebuilt = false;         // the atlas was rebuilt just before it
        bool trims = false;
    };
    const std::vector<Step> steps = {
        {0ms},
        {9'999ms},
        {10'000ms, false, true},
        {15'000ms, true},         // a size baked: its scratch goes a second later
        {16'000ms, false, true},
        {25'999ms},
        {26'000ms, false, true},  // ten seconds after that trim
        {30'000ms},
        {36'000ms, false, true},
    };
    toolkit::IdleTrim trim;
    const toolkit::IdleTrim::Clock::time_point t0{};
    for (const Step& step : steps) {
        if (step.rebuilt) trim.rebuilt(t0 + step.at);
        trim.drawn();
        const bool trimmed = trim.rebuilds_settled(t0 + step.at) || trim.busy_too_long(t0 + step.at);
        EXPECT_EQ(trimmed, step.trims) << step.at.count() << " ms";
    }

    // A rest trims and starts the count again.
    EXPECT_TRUE(trim.resting(5000ms));
    trim.drawn();
    EXPECT_FALSE(trim.busy_too_long(t0 + 40s));
    EXPECT_FALSE(trim.busy_too_long(t0 + 49s));
    EXPECT_TRUE(trim.busy_too_long(t0 + 50s));
}

} // namespace

