#include <gtest/gtest.h>

#include <imgui.h>

#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/pointer.hpp"

namespace {

// A button with a tooltip, its hover mark in a colour of its own.
constexpr ImU32 hover_mark = IM_COL32(200, 40, 40, 255);

void button_with_tooltip(const toolkit::Context&)
{
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hover_mark);
    ImGui::Button("Find people", ImVec2(120, 40));
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Stop finding people");
    ImGui::End();
}

// The pointer leaves the window while X still answers the backend with a place inside it, as it
// does after the leave (its answer lags behind the events). The window's events have the last
// word: hover and tooltip go, in frames the leave asked for.
TEST(WindowPointer, LeavingTheWindowClearsHoverAndTooltipsAtOnce)
{
    toolkit::Headless ui;
    toolkit::WindowPointer pointer;
    const ImVec2 over_button(60, 25);
    bool backend_guesses = false;
    ui.set_raw_input_hook([&](const toolkit::Context&) {
        ImGuiIO& io = ImGui::GetIO();
        if (backend_guesses) io.AddMousePosEvent(over_button.x, over_button.y); // the lagging global place
        pointer.apply(io, !backend_guesses, false);
    });

    pointer.moved(over_button);
    ui.mouse_move(over_button);
    ui.run_until_idle(button_with_tooltip);
    ASSERT_TRUE(ui.find_text("Stop finding people"));
    ASSERT_TRUE(ui.color_bounds(hover_mark));

    backend_guesses = true;
    pointer.left(ui.ctx());
    EXPECT_GT(ui.run_until_idle(button_with_tooltip), 0) << "the leave asks for a frame";
    EXPECT_FALSE(ui.find_text("Stop finding people"));
    EXPECT_FALSE(ui.color_bounds(hover_mark));

    // Back in: the next motion puts the pointer where it is.
    pointer.entered();
    pointer.moved(over_button);
    backend_guesses = false;
    ui.mouse_move(over_button);
    ui.run_until_idle(button_with_tooltip);
    EXPECT_TRUE(ui.find_text("Stop finding people"));
}

// A drag that leaves the window keeps the place the backend captured until the button is up.
TEST(WindowPointer, ADragOutsideKeepsItsPlace)
{
    toolkit::Headless ui;
    toolkit::WindowPointer pointer;
    pointer.moved(ImVec2(10, 10));
    pointer.left(ui.ctx());
    bool down = true;
    ImVec2 seen;
    ui.set_raw_input_hook([&](const toolkit::Context&) {
        ImGuiIO& io = ImGui::GetIO();
        io.AddMousePosEvent(1300, 10); // captured motion past the right edge
        pointer.apply(io, false, down);
    });
    ui.frame([&](const toolkit::Context&) { seen = ImGui::GetIO().MousePos; });
    EXPECT_EQ(seen.x, 1300);
    down = false;
    ui.frame([&](const toolkit::Context&) { seen = ImGui::GetIO().MousePos; });
    EXPECT_FALSE(ImGui::IsMousePosValid(&seen));
}

} // namespace
