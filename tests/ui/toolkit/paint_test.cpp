/*
 * Paints through the toolkit into a headless frame and checks the vertices, indices and colours
 * that reach ImGui's draw data, not pixels. Most tests nest two callbacks: the frame runs the
 * outer one, which opens a bare window and hands its draw list to the paint call. Bounds and draw
 * data are read after the frame has returned, when the lists are complete. Shapes are found again
 * by texture id or exact vertex colour, so each test gives what it looks for a value that sets it
 * apart.
 */
#include <gtest/gtest.h>

#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "support/counting_new.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/paint.hpp"
#include "ui/toolkit/texture.hpp"

namespace {

// Used only as a value to compare: the tests find a mesh's draw commands by it and never read
// through the pointer.
const ImTextureID cover = reinterpret_cast<ImTextureID>(std::uintptr_t{0x4242});

// Must run inside a frame, and paint must use the list before End. The window has no background or
// decoration, so it adds no fill or border of its own to what the test looks for.
void in_window(const std::function<void(ImDrawList*)>& paint)
{
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 400));
    ImGui::Begin("paint", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    paint(ImGui::GetWindowDrawList());
    ImGui::End();
}

TEST(Meshes, AQuadKeepsItsCornersUvsAndTexture)
{
    toolkit::Headless ui;
    const std::array<ImVec2, 4> corners{ImVec2(10, 20), ImVec2(110, 30), ImVec2(100, 140), ImVec2(15, 130)};
    const std::array<ImVec2, 4> uvs{ImVec2(0.25f, 0), ImVec2(0.75f, 0), ImVec2(0.75f, 1), ImVec2(0.25f, 1)};
    ui.frame([&](const toolkit::Context&) {
        in_window([&](ImDrawList* list) { toolkit::add_textured_quad(list, cover, corners, uvs, IM_COL32(255, 255, 255, 200)); });
    });
    // The box takes its sides from different corners: left and top from the first, right from the
    // second, bottom from the third.
    auto box = ui.texture_bounds(cover);
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->min.x, 10);
    EXPECT_FLOAT_EQ(box->min.y, 20);
    EXPECT_FLOAT_EQ(box->max.x, 110);
    EXPECT_FLOAT_EQ(box->max.y, 140);
    // The vertices themselves, in order.
    const ImDrawData* data = ui.draw_data();
    // Follows the indices as a renderer would: IdxOffset is where a command's indices start, and
    // each index counts from the command's VtxOffset. Leaving out either offset would read another
    // command's vertices once the list holds more than one.
    std::vector<ImDrawVert> seen;
    for (const ImDrawList* list : data->CmdLists)
        for (const ImDrawCmd& cmd : list->CmdBuffer)
            if (cmd.TextureId == cover)
                for (unsigned i = 0; i < cmd.ElemCount; ++i)
                    seen.push_back(list->VtxBuffer[static_cast<int>(list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)] + cmd.VtxOffset)]);
    ASSERT_EQ(seen.size(), 6u);
    // Two triangles that share the diagonal from corner 0 to corner 2, which is why four corners
    // give six entries.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(seen[i].pos.x, corners[order[i]].x);
        EXPECT_FLOAT_EQ(seen[i].uv.x, uvs[order[i]].x);
        EXPECT_EQ(seen[i].col, IM_COL32(255, 255, 255, 200));
    }
}

TEST(Meshes, RefusesMeshesOneDrawCannotHold)
{
    toolkit::Headless ui;
    std::vector<toolkit::Vertex> three(3);
    // More vertices than a 16-bit index can reach, though the indices used with it are small: the
    // vertex count alone must be enough for a refusal.
    std::vector<toolkit::Vertex> huge(70000);
    struct Case {
        const char* what;
        // Only a view: the vectors above must outlive the cases and keep their size.
        std::span<const toolkit::Vertex> vertices;
        std::vector<std::uint32_t> indices;
        bool ok;
    };
    std::vector<Case> cases = {
        {"a triangle", three, {0, 1, 2}, true},
        {"an index past the vertices", three, {0, 1, 3}, false},
        {"not whole triangles", three, {0, 1}, false},
        {"no indices", three, {}, false},
        {"65,536 vertices or more", huge, {0, 1, 2}, false},
    };
    ui.frame([&](const toolkit::Context&) {
        in_window([&](ImDrawList* list) {
            for (const auto& c : cases) {
                auto before = list->IdxBuffer.Size;
                EXPECT_EQ(toolkit::add_mesh(list, cover, c.vertices, c.indices), c.ok) << c.what;
                // A refusal must leave the list as it was. Indices added before the check failed
                // would still be drawn with the rest of the window.
                EXPECT_EQ(list->IdxBuffer.Size - before, c.ok ? 3 : 0) << c.what;
            }
        });
    });
}

TEST(Meshes, ColouredMeshesAndLargeOnesDraw)
{
    toolkit::Headless ui;
    // The hovered cover card's fine mesh: 1 + 28 × 184 vertices.
    std::vector<toolkit::Vertex> vertices(5153, toolkit::Vertex{ImVec2(5, 5), ImVec2(0, 0), IM_COL32(1, 2, 3, 255)});
    // Only the last vertex lies away from (5, 5), so a right edge of 300 proves that the highest
    // index, 5152, arrived intact.
    vertices.back().pos = ImVec2(300, 200);
    std::vector<std::uint32_t> indices;
    // A fan around vertex 0: (0, 1, 2), (0, 2, 3) and so on to (0, 5151, 5152).
    for (std::uint32_t i = 1; i + 1 < vertices.size(); ++i) indices.insert(indices.end(), {0, i, i + 1});
    ui.frame([&](const toolkit::Context&) {
        in_window([&](ImDrawList* list) { EXPECT_TRUE(toolkit::add_colored_mesh(list, vertices, indices)); });
    });
    auto box = ui.color_bounds(IM_COL32(1, 2, 3, 255));
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->max.x, 300);
}

TEST(Shadows, ASoftShadowAroundTheMovedRectangle)
{
    toolkit::Headless ui;
    const toolkit::Shadow shadow{{0, 10}, 28, 0, IM_COL32(0, 0, 0, 150)};
    ui.frame([&](const toolkit::Context&) {
        in_window([&](ImDrawList* list) { toolkit::paint_shadow(list, ImVec2(100, 100), ImVec2(284, 346), 8, shadow); });
    });
    // Solid inside the rectangle shrunk by half the blur, transparent at half the blur outside.
    auto solid = ui.color_bounds(IM_COL32(0, 0, 0, 150));
    auto fringe = ui.color_bounds(IM_COL32(0, 0, 0, 0));
    ASSERT_TRUE(solid);
    ASSERT_TRUE(fringe);
    // The rectangle moved down by 10 spans y from 110 to 356. Half the blur is 14, so the solid
    // part starts at x 100 + 14 and y 110 + 14 and ends at y 356 - 14, while the fringe reaches x
    // 100 - 14 and y 356 + 14.
    EXPECT_FLOAT_EQ(solid->min.x, 114);
    EXPECT_FLOAT_EQ(solid->min.y, 124);
    EXPECT_FLOAT_EQ(solid->max.y, 342);
    EXPECT_FLOAT_EQ(fringe->min.x, 86);
    EXPECT_FLOAT_EQ(fringe->max.y, 370);
}

TEST(Shadows, ShadowsOfAFrameLikeTheLastAllocateNothing)
{
    // Every card of a page casts its shadow on every frame, the resting ones too.
    toolkit::Headless ui;
    struct Cast {
        ImVec2 min, max;
        float rounding;
        toolkit::Shadow shadow;
    };
    // The shapes differ on purpose: in the second, half the blur (21) is more than half the height
    // (10), so no solid inside is left, and the third has neither blur nor rounding.
    const std::vector<Cast> cards = {
        {ImVec2(100, 100), ImVec2(284, 346), 8, {{0, 10}, 28, 0, IM_COL32(0, 0, 0, 150)}},
        {ImVec2(20, 30), ImVec2(60, 50), 12, {{0, 8}, 42, 4, IM_COL32(0, 0, 0, 90)}},
        {ImVec2(300, 40), ImVec2(560, 380), 0, {{0, 6}, 0, 0, IM_COL32(0, 0, 0, 60)}},
    };
    std::vector<long> counts;
    for (int frame = 0; frame < 3; ++frame)
        ui.frame([&](const toolkit::Context&) {
            in_window([&](ImDrawList* list) {
                // Counts only the shadows' allocations: it starts inside the open window, and
                // count() is read before push_back can grow the vector.
                const test::CountedNews news;
                for (const Cast& c : cards) toolkit::paint_shadow(list, c.min, c.max, c.rounding, c.shadow);
                counts.push_back(news.count());
            });
        });
    // The first frame's count is left unchecked, as buffers may still grow there; the later frames
    // must manage with what it left.
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[2], 0);
    // And they still paint: the first card's solid core where it was.
    auto solid = ui.color_bounds(IM_COL32(0, 0, 0, 150));
    ASSERT_TRUE(solid);
    EXPECT_FLOAT_EQ(solid->min.x, 114);
}

// The first draw command of a window's list is what the renderer draws first, under the rest.
ImU32 first_color_of(const ImDrawData* data, const char* window_name)
{
    ImGuiWindow* window = ImGui::FindWindowByName(window_name);
    // An unknown window gives 0, as does one that drew nothing, so a comparison with a visible
    // colour fails instead of crashing.
    if (!window) return 0;
    for (const ImDrawList* list : data->CmdLists)
        if (list == window->DrawList && !list->CmdBuffer.empty()) {
            const ImDrawCmd& cmd = list->CmdBuffer[0];
            return list->VtxBuffer[static_cast<int>(list->IdxBuffer[static_cast<int>(cmd.IdxOffset)] + cmd.VtxOffset)].col;
        }
    return 0;
}

TEST(Shadows, PopupsGetTheContextsShadowBehindThemUnlessTheyPaintTheirOwn)
{
    toolkit::Headless ui;
    ui.ctx().set_popup_shadow({{0, 10}, 28, 0, IM_COL32(0, 0, 0, 150)});
    bool own = false;
    auto draw = [&](const toolkit::Context&) {
        ImGui::Begin("main");
        // Opened in the first frame only; after that the popup stays open by itself.
        if (ImGui::GetFrameCount() == 1) ImGui::OpenPopup("menu");
        if (ImGui::BeginPopup("menu")) {
            ImGui::TextUnformatted("Open");
            // Called after the text, yet expected as the first thing in the popup's list: the
            // shadow has to be put behind what is already drawn. Alpha 151 tells it from the
            // context's 150.
            if (own) toolkit::paint_window_shadow({{0, 16}, 40, 0, IM_COL32(0, 0, 0, 151)});
            ImGui::EndPopup();
        }
        ImGui::End();
    };
    // ImGui keeps a new auto-sized popup hidden for a frame while it measures the contents, so the
    // second frame is the one that shows it.
    ui.frames(2, draw);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    // ImGui makes up the popup's window name from its id, so the window is found by its flag.
    const char* name = nullptr;
    for (ImGuiWindow* w : g.Windows)
        if (w->Flags & ImGuiWindowFlags_Popup) name = w->Name;
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(first_color_of(ui.draw_data(), name), IM_COL32(0, 0, 0, 150));
    EXPECT_EQ(first_color_of(ui.draw_data(), "main"), ImGui::GetColorU32(ImGuiCol_WindowBg)); // no shadow under windows
    ASSERT_TRUE(ui.find_text("Open"));

    own = true;
    ui.frame(draw);
    EXPECT_EQ(first_color_of(ui.draw_data(), name), IM_COL32(0, 0, 0, 151));
    // The popup's own shadow replaces the context's: no vertex of the 150 colour may be left under
    // it.
    EXPECT_FALSE(ui.color_bounds(IM_COL32(0, 0, 0, 150)));
}

} // namespace
