#include <gtest/gtest.h>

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

} // namespace
