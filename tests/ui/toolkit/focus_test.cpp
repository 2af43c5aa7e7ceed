/*
 * Each test draws widgets with Dear ImGui in a headless frame and then checks what the toolkit
 * reports about it. The draw lambdas capture state by reference, so they carry widget ids out of
 * the frame and let a test change what the next frame draws. Questions about widgets, layers,
 * focus and popups come after the frame, through free functions and record(). The last test works
 * on the way in instead: a hook reads and edits the input events before the widgets see them.
 */
#include <algorithm>

#include <gtest/gtest.h>
#include <imgui.h>

#include "ui/toolkit/focus.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using toolkit::InputEvent;

// Searches the records of the last pass and gives null for an id that is not among them, so
// callers assert before they dereference. The pointer leads into that list: fetch it again after
// drawing another frame.
const toolkit::WidgetRecord* record(toolkit::Id id)
{
    const auto& all = toolkit::last_widgets();
    auto it = std::find_if(all.begin(), all.end(), [&](const toolkit::WidgetRecord& w) { return w.id == id; });
    return it == all.end() ? nullptr : &*it;
}

TEST(ToolkitFocus, EveryPassRecordsItsWidgets)
{
    toolkit::Headless ui;
    toolkit::Id plain = 0, disabled = 0, field = 0, clipped = 0;
    char text[16] = "";
    auto draw = [&](const toolkit::Context&) {
        ImGui::SetCursorScreenPos(ImVec2(50, 60));
        ImGui::Button("plain", ImVec2(100, 30));
        // GetItemID() names the item submitted last, so each id has to be read before the next
        // widget is drawn.
        plain = ImGui::GetItemID();
        ImGui::BeginDisabled();
        ImGui::Button("disabled", ImVec2(100, 30));
        disabled = ImGui::GetItemID();
        ImGui::EndDisabled();
        ImGui::SetNextItemWidth(120);
        ImGui::InputText("##field", text, sizeof text);
        field = ImGui::GetItemID();
        ImGui::SetCursorScreenPos(ImVec2(50, 5000)); // far below the window: clipped
        ImGui::Button("clipped", ImVec2(100, 30));
        clipped = ImGui::GetItemID();
    };
    ui.frame_in_window(draw);
    ui.frame_in_window(draw);
    const auto* p = record(plain);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rect.min.x, 50);
    EXPECT_EQ(p->rect.min.y, 60);
    EXPECT_EQ(p->rect.width(), 100);
    EXPECT_TRUE(p->enabled);
    EXPECT_EQ(p->visible.width(), 100);
    EXPECT_EQ(p->order, toolkit::LayerOrder::Background);
    ASSERT_TRUE(record(disabled));
    EXPECT_FALSE(record(disabled)->enabled);
    ASSERT_TRUE(record(field));
    EXPECT_EQ(record(field)->role, toolkit::Role::TextField);
    ASSERT_TRUE(record(clipped));
    // A widget scrolled out of sight still has a record; only its visible part is empty.
    EXPECT_EQ(record(clipped)->visible.width(), 0);
    // The layer is the window; it is visible and lies on top at the button.
    const auto layer = toolkit::layer_info(p->layer);
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->visible);
    // The button spans x 50 to 150 and y 60 to 90, so (60, 70) falls inside it.
    EXPECT_EQ(toolkit::top_layer_at({60, 70}), p->layer);

    // Focus by id, shown as keyboard focus; a click shows none.
    EXPECT_FALSE(toolkit::focused_widget());
    ASSERT_TRUE(toolkit::focus_widget(plain));
    EXPECT_EQ(toolkit::focused_widget(), plain);
    // No widget drawn here has this id, so the request is refused.
    EXPECT_FALSE(toolkit::focus_widget(12345));
    // click() gets a callback that opens its own window. Placed at the origin and as large as the
    // display, it keeps the button under the clicked point.
    auto windowed = [&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("headless", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                              ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove);
        draw(ctx);
        ImGui::End();
    };
    ui.click(ImVec2(60, 70), windowed);
    ui.frame_in_window(draw);
    EXPECT_FALSE(toolkit::focused_widget());
}

TEST(ToolkitFocus, PopupsAndModals)
{
    toolkit::Headless ui;
    bool popup = false, modal = false;
    toolkit::Id inside = 0;
    auto draw = [&](const toolkit::Context&) {
        // OpenPopup and BeginPopup must run at the same level of the id stack, or the name would
        // give two different ids.
        if (popup) ImGui::OpenPopup("menu");
        if (modal) ImGui::OpenPopup("dialog");
        if (ImGui::BeginPopup("menu")) {
            ImGui::Button("item");
            inside = ImGui::GetItemID();
            ImGui::EndPopup();
        }
        if (ImGui::BeginPopupModal("dialog")) ImGui::EndPopup();
    };
    ui.frames(2, draw);
    EXPECT_FALSE(toolkit::popup_open());
    EXPECT_FALSE(toolkit::modal_open());
    popup = true;
    ui.frames(3, draw);
    EXPECT_TRUE(toolkit::popup_open());
    // A plain popup counts as open without counting as a modal.
    EXPECT_FALSE(toolkit::modal_open());
    ASSERT_TRUE(record(inside));
    EXPECT_EQ(record(inside)->order, toolkit::LayerOrder::Foreground);
    EXPECT_EQ(toolkit::top_foreground_layer(), record(inside)->layer);
}

TEST(ToolkitRawInput, AHookSeesTheEventsAndAddsItsOwn)
{
    toolkit::Headless ui;
    std::vector<InputEvent> seen;
    bool add_space = false;
    ui.set_raw_input_hook([&](const toolkit::Context& ctx) {
        toolkit::with_raw_input(ctx, [&](toolkit::RawInput& raw) {
            // Copied before any edit, so the wheel event erased below still shows up in what the
            // test checks.
            seen = raw.events;
            if (add_space) {
                raw.events.push_back(InputEvent::key_event(toolkit::Key::Space, true));
                raw.events.push_back(InputEvent::key_event(toolkit::Key::Space, false));
                // Cleared at once so that the key is added in one frame only, though the test
                // draws two.
                add_space = false;
            }
            // A hook may drop the window's events too.
            std::erase_if(raw.events, [](const InputEvent& e) { return e.kind == InputEvent::Kind::Wheel; });
        });
    });
    bool space = false;
    float wheel = 0;
    auto draw = [&](const toolkit::Context&) {
        // Latched, because a key press is reported in a single frame and a later one would
        // overwrite it.
        space = space || ImGui::IsKeyPressed(ImGuiKey_Space);
        wheel += ImGui::GetIO().MouseWheel;
    };
    ui.mouse_move(ImVec2(10, 20));
    ui.key(ImGuiKey_UpArrow, true);
    ui.mouse_wheel(0, 1);
    ui.frame(draw);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, InputEvent::Kind::PointerMoved);
    EXPECT_EQ(seen[0].pos, (toolkit::Point{10, 20}));
    EXPECT_EQ(seen[1].kind, InputEvent::Kind::Key);
    EXPECT_EQ(seen[1].key, toolkit::Key::ArrowUp);
    EXPECT_TRUE(seen[1].pressed);
    EXPECT_EQ(seen[2].kind, InputEvent::Kind::Wheel);
    EXPECT_GT(seen[2].delta.y, 0);
    // The hook left this event in place and no release was sent, so the key is still down.
    EXPECT_TRUE(ImGui::IsKeyDown(ImGuiKey_UpArrow));
    EXPECT_EQ(wheel, 0); // dropped
    add_space = true;
    ui.frames(2, draw);
    EXPECT_TRUE(space);
}

} // namespace
