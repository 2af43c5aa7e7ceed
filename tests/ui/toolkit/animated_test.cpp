// What the frame digest leaves out for animated areas, and what it still tells apart: frames
// drawn headless from one small scene with a marked ring between still shapes.

#include <gtest/gtest.h>

#include <optional>

#include <imgui.h>

#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// One frame of the scene: still shapes and text, a marked ring, still shapes after it.
struct Scene {
    ImU32 ring = IM_COL32(80, 160, 255, 200);
    float ring_x = 200;
    int ring_strokes = 1;             // more strokes: more vertices and indices in the mark
    bool ring_image = false;          // a textured quad in the mark: a command of its own
    ImU32 before = IM_COL32(40, 40, 40, 255);
    const char* label = "Library";
    ImU32 after = IM_COL32(200, 60, 60, 255);
    bool ring_last = false;           // the ring drawn after the later shapes instead
    bool marked = true;
    ImVec4 clip{0, 0, 1000, 1000};    // the ring's clip rectangle
    // Draw callbacks (never called headless): around the ring's picture, the last one a reset of
    // the backend's state or not, or one among the still shapes.
    enum class Callbacks { none, around_picture, left_changed, outside } callbacks = Callbacks::none;
};

void changes_state(const ImDrawList*, const ImDrawCmd*) {}

void draw_scene(const Scene& s)
{
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(640, 400));
    ImGui::Begin("scene", nullptr, ImGuiWindowFlags_NoDecoration);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(10, 10), ImVec2(120, 60), s.before, 6);
    list->AddText(ImVec2(20, 80), IM_COL32_WHITE, s.label);
    const auto ring = [&] {
        list->PushClipRect(ImVec2(s.clip.x, s.clip.y), ImVec2(s.clip.z, s.clip.w), true);
        toolkit::AnimatedArea mark(s.marked ? list : nullptr);
        const bool around = s.callbacks == Scene::Callbacks::around_picture || s.callbacks == Scene::Callbacks::left_changed;
        // First in the mark: under a clip rectangle of its own, the callback takes the list's
        // last command, made empty before the mark began.
        if (around) list->AddCallback(changes_state, nullptr);
        if (s.ring_image || around)
            list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(77)), ImVec2(s.ring_x + 20, 120),
                           ImVec2(s.ring_x + 60, 160));
        if (s.callbacks == Scene::Callbacks::around_picture) list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        for (int i = 0; i < s.ring_strokes; ++i)
            list->AddRect(ImVec2(s.ring_x - 3.f * i, 100 - 3.f * i), ImVec2(s.ring_x + 120 + 3.f * i, 220 + 3.f * i),
                          s.ring, 12, 0, 2.5f);
        mark.end();
        list->PopClipRect();
    };
    if (!s.ring_last) ring();
    if (s.callbacks == Scene::Callbacks::outside) {
        list->AddCallback(changes_state, nullptr);
        list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    }
    list->AddRectFilled(ImVec2(400, 300), ImVec2(600, 380), s.after, 4);
    list->AddText(ImVec2(420, 320), IM_COL32_WHITE, "Store");
    if (s.ring_last) ring();
    ImGui::End();
}

toolkit::FrameDigest digest_of(toolkit::Headless& ui, const Scene& s)
{
    // Twice: the first frame of a window lays it out.
    ui.frame([&](const toolkit::Context&) { draw_scene(s); });
    ui.frame([&](const toolkit::Context&) { draw_scene(s); });
    return toolkit::frame_digest(*ui.draw_data());
}

TEST(AnimatedArea, TheStillDigestChangesExactlyWhenSomethingOutsideTheMarksDoes)
{
    struct Case {
        const char* name;
        void (*change)(Scene&);
        bool still_same;
        bool animated_same;
        bool split = true; // the list is told apart into its still part and the ring
    };
    const Case cases[] = {
        {"nothing", [](Scene&) {}, true, true},
        {"the ring's colour", [](Scene& s) { s.ring = IM_COL32(80, 160, 255, 120); }, true, false},
        {"the ring moved", [](Scene& s) { s.ring_x = 231.5f; }, true, false},
        {"more strokes in the ring", [](Scene& s) { s.ring_strokes = 3; }, true, false},
        {"a texture inside the ring", [](Scene& s) { s.ring_image = true; }, true, false},
        {"a shape before the ring", [](Scene& s) { s.before = IM_COL32(41, 40, 40, 255); }, false, true},
        {"a text before the ring", [](Scene& s) { s.label = "Librarz"; }, false, true},
        {"a shape after the ring", [](Scene& s) { s.after = IM_COL32(200, 61, 60, 255); }, false, true},
        {"the ring drawn later", [](Scene& s) { s.ring_last = true; }, false, true},
        {"the ring no longer marked", [](Scene& s) { s.marked = false; }, false, false, false},
        {"an unblended picture in the ring",
         [](Scene& s) {
             s.callbacks = Scene::Callbacks::around_picture;
             s.clip = ImVec4(5, 5, 630, 390);
         },
         true, false},
        {"a callback in the ring that leaves the state changed",
         [](Scene& s) { s.callbacks = Scene::Callbacks::left_changed; }, false, false, false},
        {"callbacks among the still shapes", [](Scene& s) { s.callbacks = Scene::Callbacks::outside; }, false, false,
         false},
    };
    toolkit::Headless ui;
    const toolkit::FrameDigest base = digest_of(ui, Scene{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        c.change(s);
        const toolkit::FrameDigest d = digest_of(ui, s);
        EXPECT_EQ(d.still == base.still, c.still_same);
        EXPECT_EQ(d.animated == base.animated, c.animated_same);
        EXPECT_EQ(d.whole() == base.whole(), c.still_same && c.animated_same);
        EXPECT_EQ(!d.areas.empty(), c.split);
        // The ring's own look, apart from the rest: the same where it is drawn alike.
        ASSERT_EQ(d.looks.size(), d.areas.size());
        if (c.split) EXPECT_EQ(d.looks == base.looks, c.animated_same);
        // What the loop's settling and the frame log compare.
        EXPECT_EQ(toolkit::draw_digest(*ui.draw_data()), d.whole());
    }
}

TEST(AnimatedArea, AnAreaIsTheMarkedVerticesWithinTheirClipRectangle)
{
    toolkit::Headless ui;
    // A 2.5-wide stroke around (200, 100)-(320, 220). Dear ImGui strokes a rectangle half a point
    // inside it, so the stroke's outer edge, its anti-aliased fringe included, lies 1.75 - 0.5 =
    // 1.25 beyond the rectangle (within the last bits its normals' approximation moves).
    const toolkit::FrameDigest open = digest_of(ui, Scene{});
    ASSERT_EQ(open.areas.size(), 1u);
    const toolkit::Rect a = open.areas[0];
    EXPECT_NEAR(a.min.x, 200 - 1.25f, 0.05f);
    EXPECT_NEAR(a.min.y, 100 - 1.25f, 0.05f);
    EXPECT_NEAR(a.max.x, 320 + 1.25f, 0.05f);
    EXPECT_NEAR(a.max.y, 220 + 1.25f, 0.05f);

    // Cut by a clip rectangle with fractional edges that crosses it.
    Scene clipped;
    clipped.clip = ImVec4(150.25f, 130.5f, 260.75f, 600);
    const toolkit::FrameDigest cut = digest_of(ui, clipped);
    ASSERT_EQ(cut.areas.size(), 1u);
    EXPECT_FLOAT_EQ(cut.areas[0].min.x, a.min.x);
    EXPECT_FLOAT_EQ(cut.areas[0].min.y, 130.5f);
    EXPECT_FLOAT_EQ(cut.areas[0].max.x, 260.75f);
    EXPECT_FLOAT_EQ(cut.areas[0].max.y, a.max.y);

    // Clipped away entirely, it paints nothing.
    Scene hidden;
    hidden.clip = ImVec4(500, 0, 600, 50);
    EXPECT_TRUE(digest_of(ui, hidden).areas.empty());
}

TEST(AnimatedArea, MarksOfEarlierFramesAndMarksThatPaintNothingAreNotKept)
{
    toolkit::Headless ui;
    const toolkit::FrameDigest marked = digest_of(ui, Scene{});
    // A frame drawing the same with no mark at all is digested whole: its still part differs
    // from the marked frame's, and no mark of the frame before leaks into it.
    Scene unmarked;
    unmarked.marked = false;
    const toolkit::FrameDigest plain = digest_of(ui, unmarked);
    EXPECT_NE(plain.still, marked.still);
    EXPECT_TRUE(plain.areas.empty());
    EXPECT_EQ(digest_of(ui, unmarked).still, plain.still);

    // An empty mark is no mark.
    const auto empty_mark = [](const toolkit::Context&) {
        draw_scene(Scene{.marked = false});
        toolkit::AnimatedArea nothing(ImGui::GetForegroundDrawList());
    };
    ui.frame(empty_mark);
    ui.frame(empty_mark);
    EXPECT_EQ(toolkit::frame_digest(*ui.draw_data()).still, plain.still);
}

// A page with a card window over it, as the notice stack draws its cards: a window of its own,
// marked while it slides in, glides or fades, still again at rest.
struct CardScene {
    const char* page_text = "Friends activity";
    float banner_x = 40;        // a marked run inside the page's own list, the store's banner
    bool card = false;
    float card_y = 300;
    bool card_moving = false;
};

void draw_card_scene(const CardScene& s)
{
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(640, 400));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    ImDrawList* page = ImGui::GetWindowDrawList();
    page->AddText(ImVec2(20, 20), IM_COL32_WHITE, s.page_text);
    {
        toolkit::AnimatedArea banner(page);
        page->AddRectFilled(ImVec2(s.banner_x, 60), ImVec2(s.banner_x + 200, 120), IM_COL32(90, 90, 200, 255), 8);
    }
    page->AddRectFilled(ImVec2(20, 140), ImVec2(300, 160), IM_COL32(50, 50, 50, 255));
    ImGui::End();
    if (!s.card) return;
    ImGui::SetNextWindowPos(ImVec2(380, s.card_y));
    ImGui::SetNextWindowSize(ImVec2(240, 80));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("card", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImGui::PopStyleVar();
    ImDrawList* list = ImGui::GetWindowDrawList();
    std::optional<toolkit::AnimatedArea> area;
    if (s.card_moving) area.emplace(list);
    list->AddRectFilled(ImVec2(380, s.card_y), ImVec2(620, s.card_y + 80), IM_COL32(30, 30, 36, 255), 6);
    list->AddText(ImVec2(392, s.card_y + 12), IM_COL32_WHITE, "Bram invited you");
    area.reset();
    ImGui::End();
}

// The frame log's test of a frame that only moved an animation: the benchmark's complete frame
// is the last one that is no such step. Each step is drawn after the one before it, in order.
TEST(MotionSteps, AFrameIsAMotionStepWhenOnlyAnimatedAreasMovedOrCameToRest)
{
    struct Step {
        const char* name;
        CardScene scene;
        bool motion;
    };
    const Step steps[] = {
        {"the first frame", {}, false},
        {"the same again", {}, false},
        {"the banner slides", {.banner_x = 52}, true},
        {"the page's text changes under the sliding banner", {.page_text = "Friends activitz", .banner_x = 64}, false},
        {"a card comes in, moving", {.page_text = "Friends activitz", .card = true, .card_y = 356, .card_moving = true},
         false},
        {"the card slides", {.page_text = "Friends activitz", .card = true, .card_y = 330, .card_moving = true}, true},
        {"the card and the banner move",
         {.page_text = "Friends activitz", .banner_x = 70, .card = true, .card_y = 312, .card_moving = true}, true},
        {"the card comes to rest, unmarked",
         {.page_text = "Friends activitz", .banner_x = 70, .card = true, .card_y = 300}, true},
        {"the page changes beside the card at rest",
         {.page_text = "Friends", .banner_x = 70, .card = true, .card_y = 300}, false},
        {"the card at rest moves again, marked",
         {.page_text = "Friends", .banner_x = 70, .card = true, .card_y = 320, .card_moving = true}, true},
        {"the card goes as it moved", {.page_text = "Friends", .banner_x = 70}, true},
        {"a card at rest comes", {.page_text = "Friends", .banner_x = 70, .card = true}, false},
        {"a card at rest goes", {.page_text = "Friends", .banner_x = 70}, false},
    };
    toolkit::Headless ui;
    // The windows' first frames, which lay them out.
    ui.frames(2, [](const toolkit::Context&) { draw_card_scene({.card = true}); });
    // Each step is judged against the one before it, drawn again just before it.
    toolkit::MotionSteps judged;
    const CardScene* before = nullptr;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (before) {
            ui.frame([&](const toolkit::Context&) { draw_card_scene(*before); });
            judged.only_motion(*ui.draw_data(), toolkit::draw_digest(*ui.draw_data()));
        }
        ui.frame([&](const toolkit::Context&) { draw_card_scene(step.scene); });
        EXPECT_EQ(judged.only_motion(*ui.draw_data(), toolkit::draw_digest(*ui.draw_data())), step.motion && before);
        before = &step.scene;
    }
}

} // namespace
