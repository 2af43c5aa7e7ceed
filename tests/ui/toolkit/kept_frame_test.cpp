// The kept frame in a real GL context (a window on the test's own virtual display, Mesa's
// software rasteriser): a frame painted over the kept one where only its animated areas changed
// must equal, pixel for pixel, the same frame painted whole.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "util/fs.hpp"
#include "util/image.hpp"
#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/kept_frame.hpp"

namespace {

constexpr int width = 480, height = 320;

// A focus ring as big picture paints it: translucent anti-aliased strokes growing outward, and
// a white edge.
void focus_ring(ImDrawList* list, ImVec2 min, ImVec2 max, float pulse, int strokes)
{
    for (int i = strokes; i >= 1; --i) {
        const float g = 2.6f * static_cast<float>(i) + 1.4f;
        const int a = static_cast<int>(255 * pulse * (1 - static_cast<float>(i) / (strokes + 1)));
        list->AddRect(ImVec2(min.x - g, min.y - g), ImVec2(max.x + g, max.y + g), IM_COL32(116, 228, 255, a),
                      16 + 2.6f * static_cast<float>(i), 0, 2.8f);
    }
    list->AddRect(ImVec2(min.x - 1.5f, min.y - 1.5f), ImVec2(max.x + 1.5f, max.y + 1.5f), IM_COL32_WHITE, 16, 0, 3);
}

struct RingPage {
    float pulse = 0.34f;
    ImVec2 at{120.3f, 90.6f}; // the ring's card, at fractional points
    int strokes = 7;
    ImU32 card = IM_COL32(60, 70, 90, 255);
    // An opaque picture sliding under the ring, as a banner's slides do: drawn without blending
    // between two draw callbacks (the second resets the backend's state), or blended like the rest.
    ImTextureID picture{};
    float picture_x = 40;
    bool unblended = true;
    // Between copy_picture and copy_done, as the toolkit's pictures are: copied into the frame
    // where it stands texel for pixel, else drawn without blending.
    bool copied = false;
    // A second animation far from the ring, in this colour (none: no badge).
    ImU32 badge = 0;
    // A notice card's window over the page and the panel, all of it an animated area, as the
    // notice stack draws one (none: no such window this frame).
    std::optional<ImVec2> notice;
};

constexpr ImVec2 badge_min{380, 230}, badge_max{460, 270};

// A picture of w × h texels, opaque: a gradient with a light spot, no two neighbours alike.
GLuint opaque_texture(int w, int h)
{
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* t = &texels[(static_cast<std::size_t>(y) * w + x) * 4];
            t[0] = static_cast<std::uint8_t>(x * 255 / w);
            t[1] = static_cast<std::uint8_t>(y * 255 / h);
            t[2] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
            t[3] = 255;
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}
constexpr int picture_w = 150, picture_h = 120;

// The indices of the page's footer in the last frame drawn.
std::size_t footer_indices = 0;

// A page with text and cards, the ring around one card under a clip rectangle with fractional
// edges that cuts through the ring, and a translucent panel in a window above it.
void draw_ring_page(const RingPage& s)
{
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(size);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilledMultiColor(ImVec2(0, 0), size, IM_COL32(20, 30, 60, 255), IM_COL32(60, 20, 40, 255),
                                  IM_COL32(10, 10, 10, 255), IM_COL32(30, 50, 20, 255));
    for (int i = 0; i < 4; ++i) {
        const ImVec2 card(20.5f + 100.25f * static_cast<float>(i), 90.6f);
        list->AddRectFilled(card, ImVec2(card.x + 80, card.y + 110), i == 1 ? s.card : IM_COL32(70, 60, 80, 255), 10);
        list->AddText(ImVec2(card.x + 6, card.y + 116), IM_COL32(230, 230, 230, 255), "Card title");
    }
    list->AddText(ImVec2(20, 20), IM_COL32_WHITE, "Home  Library  Store");
    list->PushClipRect(ImVec2(10.5f, 84.25f), ImVec2(width - 30.75f, 215.5f), true);
    {
        toolkit::AnimatedArea pulsing(list);
        if (s.picture) {
            if (s.copied) list->AddCallback(toolkit::copy_picture, nullptr);
            else if (s.unblended) list->AddCallback(toolkit::replace_pixels, nullptr);
            // Its rows from the bottom, as a picture's texture holds them.
            list->AddImage(s.picture, ImVec2(s.picture_x, 70), ImVec2(s.picture_x + picture_w, 70 + picture_h),
                           ImVec2(0, 1), ImVec2(1, 0));
            if (s.copied) list->AddCallback(toolkit::copy_done, nullptr);
            if (s.unblended || s.copied) list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
        }
        focus_ring(list, s.at, ImVec2(s.at.x + 80, s.at.y + 110), s.pulse, s.strokes);
    }
    list->PopClipRect();
    // Drawn after the ring in its list, under a clip rectangle that reaches over the ring, but
    // far below it.
    const int before_footer = list->IdxBuffer.Size;
    list->AddText(ImVec2(20, size.y - 24), IM_COL32(200, 200, 200, 255), "A footer far below the ring");
    list->AddRectFilled(ImVec2(10, size.y - 6), ImVec2(size.x - 10, size.y - 2), IM_COL32(90, 90, 120, 255));
    footer_indices = static_cast<std::size_t>(list->IdxBuffer.Size - before_footer);
    if (s.badge) {
        toolkit::AnimatedArea badge(list);
        list->AddRectFilled(badge_min, badge_max, s.badge, 8);
    }
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(150.5f, 150.5f));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::SetNextWindowBgAlpha(0.6f);
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("A notice above the ring");
    ImGui::End();

    if (s.notice) {
        ImGui::SetNextWindowPos(*s.notice);
        ImGui::SetNextWindowSize(ImVec2(150, 60));
        ImGui::Begin("notice", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImDrawList* list = ImGui::GetWindowDrawList();
        toolkit::AnimatedArea card(list);
        const ImVec2 at = *s.notice;
        list->AddRectFilled(at, ImVec2(at.x + 150, at.y + 60), IM_COL32(40, 44, 52, 230), 9);
        list->AddText(ImVec2(at.x + 12, at.y + 20), IM_COL32_WHITE, "Ada is online");
        card.end();
        ImGui::End();
    }
}

class KeptFrameTest : public test::DisplayTest {
protected:
    void SetUp() override
    {
        test::DisplayTest::SetUp();
        if (IsSkipped()) return;
        display_ = std::make_unique<test::ScopedEnv>("DISPLAY", test::virtual_display());
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        window_ = SDL_CreateWindow("kept frame", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        gl_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(gl_, nullptr) << SDL_GetError();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
        imgui_ = true;
        picture_ = opaque_texture(picture_w, picture_h);
    }
    void TearDown() override
    {
        if (picture_) glDeleteTextures(1, &picture_);
        if (imgui_) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext();
        }
        if (gl_) SDL_GL_DeleteContext(gl_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    // One rendered frame of the scene at this framebuffer scale (the interface zoom), in a window
    // of this size.
    ImDrawData& frame(const RingPage& s, float scale = 1, int w = width, int h = height)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(w) / scale, static_cast<float>(h) / scale);
        io.DisplayFramebufferScale = ImVec2(scale, scale);
        io.DeltaTime = 1 / 60.f;
        toolkit::detail::forget_animated_areas();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        draw_ring_page(s);
        ImGui::Render();
        return *ImGui::GetDrawData();
    }
    toolkit::KeptFrame::Painted paint(toolkit::KeptFrame& kept, ImDrawData& data,
                                      std::array<float, 4> background = {0.1f, 0.1f, 0.1f, 0.7f})
    {
        return kept.paint(data, toolkit::frame_digest(data), {width, height, background, 0});
    }

    std::unique_ptr<test::ScopedEnv> display_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    bool imgui_ = false;
    GLuint picture_ = 0;

    ImTextureID picture() const { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(picture_)); }
};

// The shared-memory segments the process has mapped, by their address ranges: where Mesa's
// software rasteriser keeps a window's back buffer for the X server to read.
std::vector<std::string> shared_segments()
{
    std::vector<std::string> out;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("SYSV") != std::string::npos) out.push_back(line.substr(0, line.find(' ')));
    return out;
}

// Pixels that differ between two pictures of the kept frame, and the first of them.
std::string differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size()) return "sizes differ";
    std::size_t count = 0, first = a.size();
    for (std::size_t i = 0; i < a.size(); i += 4)
        if (std::memcmp(&a[i], &b[i], 4) != 0) {
            if (first == a.size()) first = i / 4;
            ++count;
        }
    if (count == 0) return "";
    // glReadPixels gives the bottom row first.
    return fmt::format("{} pixels differ, the first at x {} y {}", count, first % width, height - 1 - first / width);
}

TEST_F(KeptFrameTest, AFramePaintedOverTheKeptOneEqualsTheSameFramePaintedWhole)
{
    if (IsSkipped()) return;
    struct Case {
        const char* name;
        float scale;
        RingPage before, after;
    };
    const Case cases[] = {
        {"the pulse", 1, {.pulse = 0.34f}, {.pulse = 0.5f}},
        {"the ring moved to the next card", 1, {.at = {120.3f, 90.6f}}, {.at = {220.55f, 90.6f}}},
        {"the ring lost strokes", 1, {.strokes = 7}, {.strokes = 2}},
        {"the pulse under a zoom", 1.25f, {.pulse = 0.34f}, {.pulse = 0.5f}},
        {"the ring moved under a zoom", 1.25f, {.at = {120.3f, 90.6f}}, {.at = {97.1f, 92.35f}}},
        // A window that is all animation comes, slides and goes over the rest: the page under it
        // is drawn again there, not all of it.
        {"a notice card came", 1, {}, {.notice = ImVec2(300.5f, 230.25f)}},
        {"a notice card slid", 1, {.notice = ImVec2(300.5f, 230.25f)}, {.notice = ImVec2(318.75f, 230.25f)}},
        {"a notice card went", 1, {.notice = ImVec2(300.5f, 230.25f)}, {}},
        {"a notice card went under a zoom", 1.25f, {.notice = ImVec2(200.5f, 150.25f)}, {}},
    };
    const ImTextureID pic = picture();
    const Case with_pictures[] = {
        {"an unblended picture slid", 1, {.picture = pic, .picture_x = 40}, {.picture = pic, .picture_x = 57}},
        {"an unblended picture slid under a zoom", 1.25f, {.picture = pic, .picture_x = 40},
         {.picture = pic, .picture_x = 31.2f}},
        {"a copied picture slid", 1, {.picture = pic, .picture_x = 40, .copied = true},
         {.picture = pic, .picture_x = 57, .copied = true}},
        {"a copied picture slid under a zoom", 1.25f, {.picture = pic, .picture_x = 40, .copied = true},
         {.picture = pic, .picture_x = 31.2f, .copied = true}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(with_pictures), std::end(with_pictures));
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        toolkit::KeptFrame over, whole;
        frame(c.before, c.scale); // the first frame of the windows lays them out
        ASSERT_EQ(paint(over, frame(c.before, c.scale)), toolkit::KeptFrame::Painted::whole);
        const std::vector<std::uint8_t> first = over.pixels();
        ImDrawData& next = frame(c.after, c.scale);
        ASSERT_EQ(paint(over, next), toolkit::KeptFrame::Painted::partial);
        const toolkit::PixelBox redrawn = over.last_redrawn();
        EXPECT_LT((redrawn.x1 - redrawn.x0) * (redrawn.y1 - redrawn.y0), width * height / 2);
        ASSERT_EQ(paint(whole, next), toolkit::KeptFrame::Painted::whole);
        EXPECT_NE(differences(first, whole.pixels()), "") << "the frames must differ for the test to mean anything";
        EXPECT_EQ(differences(over.pixels(), whole.pixels()), "")
            << "redrawn: " << redrawn.x0 << "," << redrawn.y0 << " to " << redrawn.x1 << "," << redrawn.y1;
    }
}

TEST_F(KeptFrameTest, AnyChangeOutsideTheAnimatedAreasPaintsTheWholeFrame)
{
    if (IsSkipped()) return;
    using Painted = toolkit::KeptFrame::Painted;
    toolkit::KeptFrame kept;
    frame(RingPage{});
    ASSERT_EQ(paint(kept, frame(RingPage{})), Painted::whole);
    EXPECT_EQ(paint(kept, frame(RingPage{})), Painted::nothing);
    EXPECT_EQ(paint(kept, frame(RingPage{.pulse = 0.4f})), Painted::partial);
    EXPECT_EQ(paint(kept, frame(RingPage{.pulse = 0.4f, .card = IM_COL32(61, 70, 90, 255)})), Painted::whole);
    EXPECT_EQ(paint(kept, frame(RingPage{.pulse = 0.45f, .card = IM_COL32(61, 70, 90, 255)})), Painted::partial);
    EXPECT_EQ(paint(kept, frame(RingPage{.pulse = 0.45f, .card = IM_COL32(61, 70, 90, 255)}), {0, 0, 0, 1}),
              Painted::whole)
        << "another background";
    ImDrawData& again = frame(RingPage{.pulse = 0.5f, .card = IM_COL32(61, 70, 90, 255)});
    EXPECT_EQ(kept.paint(again, toolkit::frame_digest(again), {width, height, {0, 0, 0, 1}, 1}), Painted::whole)
        << "a texture was deleted: its name may stand for other pixels now";
    kept.forget();
    EXPECT_EQ(paint(kept, frame(RingPage{.pulse = 0.5f, .card = IM_COL32(61, 70, 90, 255)}), {0, 0, 0, 1}),
              Painted::whole)
        << "forgotten (the window was uncovered)";

    // The counters the window's tests read.
    const toolkit::PaintCounts before = toolkit::paint_counts();
    paint(kept, frame(RingPage{.pulse = 0.3f, .card = IM_COL32(61, 70, 90, 255)}), {0, 0, 0, 1});
    EXPECT_EQ(toolkit::paint_counts().partial, before.partial + 1);
    EXPECT_EQ(toolkit::paint_counts().whole, before.whole);
}

// Two animations on one page, one resting while the other moves (the store's banner between two
// slides while a notice card slides out): a partial paint covers the one that changed alone, and
// still equals the same frame painted whole.
TEST_F(KeptFrameTest, AnAnimatedAreaDrawnAlikeAtItsPlaceIsNotPaintedAgain)
{
    if (IsSkipped()) return;
    struct Case {
        const char* name;
        RingPage before, after;
        bool ring_painted, badge_painted;
    };
    const ImU32 grey = IM_COL32(90, 90, 90, 255), green = IM_COL32(40, 160, 90, 255);
    const Case cases[] = {
        {"the ring pulses beside a resting badge", {.pulse = 0.34f, .badge = grey}, {.pulse = 0.5f, .badge = grey},
         true, false},
        {"the badge changes beside a resting ring", {.badge = grey}, {.badge = green}, false, true},
        {"both change", {.pulse = 0.34f, .badge = grey}, {.pulse = 0.5f, .badge = green}, true, true},
    };
    const auto reaches = [](const toolkit::PixelBox& b, ImVec2 min, ImVec2 max) {
        return b.x0 < max.x && b.x1 > min.x && b.y0 < max.y && b.y1 > min.y;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit::KeptFrame over, whole;
        frame(c.before); // the first frame of the windows lays them out
        ASSERT_EQ(paint(over, frame(c.before)), toolkit::KeptFrame::Painted::whole);
        ImDrawData& next = frame(c.after);
        ASSERT_EQ(paint(over, next), toolkit::KeptFrame::Painted::partial);
        const toolkit::PixelBox redrawn = over.last_redrawn();
        EXPECT_EQ(reaches(redrawn, c.before.at, ImVec2(c.before.at.x + 80, c.before.at.y + 110)), c.ring_painted);
        EXPECT_EQ(reaches(redrawn, badge_min, badge_max), c.badge_painted);
        ASSERT_EQ(paint(whole, next), toolkit::KeptFrame::Painted::whole);
        EXPECT_EQ(differences(over.pixels(), whole.pixels()), "");
    }
}

// A pulse goes on frame after frame over one still page: the first partial paint draws what lies
// under the ring and keeps it, the later ones put it back and hand the renderer only the ring and
// what lies above it (the panel), none of the page's cards and texts, nor what the page's list
// draws after the ring far from it. Each frame equals the same frame painted whole, also after
// the page changed under the ring and a new part was kept.
TEST_F(KeptFrameTest, APulseFrameDrawsOnlyTheRingAndWhatLiesAboveItOverTheKeptPartUnderIt)
{
    if (IsSkipped()) return;
    using Painted = toolkit::KeptFrame::Painted;
    struct Step {
        const char* name;
        RingPage page;
        Painted painted;
        bool put_back;
    };
    const ImU32 other_card = IM_COL32(61, 70, 90, 255);
    const Step steps[] = {
        {"the first frame", {.pulse = 0.34f}, Painted::whole, false},
        {"the first pulse frame", {.pulse = 0.38f}, Painted::partial, false},
        {"the next pulse frame", {.pulse = 0.42f}, Painted::partial, true},
        {"and the next", {.pulse = 0.5f}, Painted::partial, true},
        {"the card under the ring changed", {.pulse = 0.5f, .card = other_card}, Painted::whole, false},
        {"a pulse frame over the changed card", {.pulse = 0.46f, .card = other_card}, Painted::partial, false},
        {"the next one", {.pulse = 0.4f, .card = other_card}, Painted::partial, true},
    };
    toolkit::KeptFrame over;
    frame(steps[0].page); // the first frame of the windows lays them out
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ImDrawData& data = frame(step.page);
        const toolkit::FrameDigest digest = toolkit::frame_digest(data);
        ASSERT_EQ(over.paint(data, digest, {width, height, {0.1f, 0.1f, 0.1f, 0.7f}, 0}), step.painted);
        const toolkit::KeptFrame::Work work = over.last_work();
        EXPECT_EQ(work.under_put_back, step.put_back);
        ASSERT_TRUE(digest.first_run);
        std::size_t total = 0, from_ring = 0, vertices = 0;
        for (int n = 0; n < data.CmdListsCount; ++n) {
            const auto size = static_cast<std::size_t>(data.CmdLists[n]->IdxBuffer.Size);
            total += size;
            vertices += static_cast<std::size_t>(data.CmdLists[n]->VtxBuffer.Size);
            if (n > digest.first_run->list) from_ring += size;
            if (n == digest.first_run->list) from_ring += size - static_cast<std::size_t>(digest.first_run->index);
        }
        ASSERT_GT(footer_indices, 0u);
        const toolkit::PixelBox box = over.last_redrawn();
        if (step.put_back) {
            EXPECT_EQ(work.under_pixels, static_cast<std::size_t>((box.x1 - box.x0) * (box.y1 - box.y0)))
                << "no picture covers any of it";
            EXPECT_LE(work.indices, from_ring - footer_indices)
                << "nothing under the ring is drawn again, nor the footer far from it";
            EXPECT_GT(work.indices, 0u);
            EXPECT_LT(work.vertices, vertices) << "the page's list goes from the ring on: its cards are not uploaded";
        } else if (step.painted == Painted::partial) {
            EXPECT_GT(work.indices, from_ring - footer_indices) << "what lies under the ring is drawn";
            EXPECT_LE(work.indices, total - footer_indices) << "the footer far from the ring is not";
        } else {
            EXPECT_EQ(work.indices, total);
            EXPECT_EQ(work.vertices, vertices);
        }
        toolkit::KeptFrame whole;
        ASSERT_EQ(paint(whole, data), Painted::whole);
        EXPECT_EQ(differences(over.pixels(), whole.pixels()), "");
    }
}

// An opaque picture sliding under the ring, as a banner's slides do: the frames that put back the
// part kept under the animated areas put back only what the picture leaves uncovered, and still
// equal the same frames painted whole; copied into the frame, it covers as much. A picture drawn
// with blending covers nothing.
TEST_F(KeptFrameTest, APictureSlidingOverTheKeptPartHasOnlyWhatItLeavesUncoveredPutBack)
{
    if (IsSkipped()) return;
    using Painted = toolkit::KeptFrame::Painted;
    struct Case {
        const char* name;
        float scale;
        bool unblended;
        bool copied = false;
    };
    for (const Case& c : {Case{"unblended", 1, true}, Case{"unblended under a zoom", 1.25f, true},
                          Case{"copied", 1, false, true}, Case{"blended", 1, false}}) {
        SCOPED_TRACE(c.name);
        toolkit::KeptFrame over;
        const auto page = [&](float x) {
            return RingPage{.picture = picture(), .picture_x = x, .unblended = c.unblended, .copied = c.copied};
        };
        frame(page(40), c.scale);
        ASSERT_EQ(paint(over, frame(page(40), c.scale)), Painted::whole);
        ASSERT_EQ(paint(over, frame(page(47), c.scale)), Painted::partial);
        EXPECT_FALSE(over.last_work().under_put_back) << "the first partial paint draws the part under and keeps it";
        for (const float x : {55.f, 64.f, 66.5f}) {
            SCOPED_TRACE(x);
            ImDrawData& data = frame(page(x), c.scale);
            const std::uint64_t copies = toolkit::paint_counts().pictures_copied;
            ASSERT_EQ(paint(over, data), Painted::partial);
            // Copied where it stands on whole pixels.
            EXPECT_EQ(toolkit::paint_counts().pictures_copied - copies, c.copied && x == std::floor(x) ? 1u : 0u);
            const toolkit::KeptFrame::Work work = over.last_work();
            ASSERT_TRUE(work.under_put_back);
            const toolkit::PixelBox box = over.last_redrawn();
            const auto area = static_cast<std::size_t>((box.x1 - box.x0) * (box.y1 - box.y0));
            if (c.unblended || c.copied) {
                // The picture's pixels inside the clip rectangle (from 84.25 points down) and
                // the box, a pixel short at each edge for the zoom's fractions.
                const int px0 = static_cast<int>(x * c.scale) + 1, px1 = static_cast<int>((x + picture_w) * c.scale) - 1;
                const int py0 = static_cast<int>(85 * c.scale) + 1, py1 = static_cast<int>((70 + picture_h) * c.scale) - 1;
                const auto covered = static_cast<std::size_t>(std::max(0, std::min(px1, box.x1) - std::max(px0, box.x0)) *
                                                              std::max(0, std::min(py1, box.y1) - std::max(py0, box.y0)));
                ASSERT_GT(covered, area / 4);
                EXPECT_LE(work.under_pixels, area - covered);
                EXPECT_GT(work.under_pixels, 0u) << "the ring reaches beyond the picture";
            } else {
                EXPECT_EQ(work.under_pixels, area);
            }
            toolkit::KeptFrame whole;
            ASSERT_EQ(paint(whole, data), Painted::whole);
            EXPECT_EQ(differences(over.pixels(), whole.pixels()), "");
        }
    }
}

// An opaque picture looks the same drawn without blending, or copied into the frame, as blended
// over it: the callbacks around it change only how it comes there, and the backend's state after
// them is its own again (the ring and the translucent panel drawn later still show and blend).
// It is copied only where its texels meet the frame's pixels one to one.
TEST_F(KeptFrameTest, AnOpaquePictureDrawnWithoutBlendingOrCopiedLooksAsBlended)
{
    if (IsSkipped()) return;
    struct Case {
        const char* name;
        float x, scale;
        bool copied;
        std::uint64_t copies;
    };
    const Case cases[] = {
        {"drawn without blending", 40, 1, false, 0},
        {"copied", 40, 1, true, 1},
        {"copied, half a pixel off its pixels: drawn", 40.5f, 1, true, 0},
        {"copied under a zoom that scales its texels: drawn", 40, 1.25f, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toolkit::KeptFrame unblended, blended;
        const RingPage page{.picture = picture(), .picture_x = c.x, .copied = c.copied};
        RingPage plain = page;
        plain.unblended = false, plain.copied = false;
        frame(page, c.scale);
        const std::uint64_t copies = toolkit::paint_counts().pictures_copied;
        ASSERT_EQ(paint(unblended, frame(page, c.scale)), toolkit::KeptFrame::Painted::whole);
        EXPECT_EQ(toolkit::paint_counts().pictures_copied - copies, c.copies);
        ASSERT_EQ(paint(blended, frame(plain, c.scale)), toolkit::KeptFrame::Painted::whole);
        EXPECT_EQ(differences(unblended.pixels(), blended.pixels()), "");
    }
}

// Presented in part, the frame on screen is the whole new frame: a picture of the window taken
// by another X client after partial presents equals the one taken after the same frame was
// painted and presented whole. Kept in the window's back buffer, the partial paints redraw their
// part there, with no framebuffer object between (the ring moves twice: the second paint must
// also clear where the first one drew; then it pulses over the part kept under it).
TEST_F(KeptFrameTest, AFramePresentedInPartShowsOnScreenAsTheWholeFrame)
{
    if (IsSkipped()) return;
    using Keep = toolkit::KeptFrame::Keep;
    using Painted = toolkit::KeptFrame::Painted;
    for (const Keep keep : {Keep::own_framebuffer, Keep::window}) {
        SCOPED_TRACE(keep == Keep::window ? "kept in the window" : "kept in a framebuffer object");
        toolkit::KeptFrame kept(keep);
        if (!kept.presents_in_part()) GTEST_SKIP() << "the window system copies no part of a back buffer here";
        frame(RingPage{});
        ASSERT_EQ(paint(kept, frame(RingPage{})), Painted::whole);
        EXPECT_EQ(kept.in_window(), keep == Keep::window);
        kept.present(window_, Painted::whole);
        // Two moves, then a pulse where the ring stands, which puts back the part kept under it.
        const RingPage moves[] = {RingPage{.at = {220.55f, 90.6f}}, RingPage{.at = {320.8f, 92.1f}},
                                  RingPage{.pulse = 0.45f, .at = {320.8f, 92.1f}}};
        for (const RingPage& move : moves) {
            ASSERT_EQ(paint(kept, frame(move)), Painted::partial);
            kept.present(window_, Painted::partial);
        }
        glFinish();
        const auto in_part = test::screen_now();
        ASSERT_TRUE(in_part);

        kept.forget();
        EXPECT_TRUE(kept.last_work().under_put_back);
        ASSERT_EQ(paint(kept, frame(moves[2])), Painted::whole);
        kept.present(window_, Painted::whole);
        glFinish();
        const auto whole = test::screen_now();
        ASSERT_TRUE(whole);

        std::size_t differing = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto at = static_cast<std::size_t>((y * static_cast<int>(whole->width) + x) * 4);
                const std::uint8_t* e = &whole->pixels[at];
                const std::uint8_t* g = &in_part->pixels[at];
                if (e[0] != g[0] || e[1] != g[1] || e[2] != g[2]) {
                    if (differing == 0)
                        ADD_FAILURE() << fmt::format("at {},{}: {} {} {} after the partial paints, {} {} {} whole", x,
                                                     y, g[0], g[1], g[2], e[0], e[1], e[2]);
                    ++differing;
                }
            }
        EXPECT_EQ(differing, 0u);
    }
}

// A window resized after frames that kept the part under an animation (copied out of its back
// buffer) and put it back: once it has painted at its new size, it holds one back buffer, of
// that size. Mesa's software rasteriser kept the old one for as long as the drawing it was last
// read for stayed unused, up to the process's end.
TEST_F(KeptFrameTest, AResizedWindowKeepsOneBackBuffer)
{
    if (IsSkipped()) return;
    using Painted = toolkit::KeptFrame::Painted;
    toolkit::KeptFrame kept(toolkit::KeptFrame::Keep::window);
    if (!kept.presents_in_part()) GTEST_SKIP() << "the window system copies no part of a back buffer here";
    const auto paint_at = [&](const RingPage& page, int w, int h) {
        ImDrawData& data = frame(page, 1, w, h);
        const Painted painted = kept.paint(data, toolkit::frame_digest(data), {w, h, {0.1f, 0.1f, 0.1f, 0.7f}, 0});
        kept.present(window_, painted);
        return painted;
    };
    const ImU32 cards[] = {IM_COL32(60, 70, 90, 255), IM_COL32(61, 70, 90, 255)};
    frame(RingPage{});
    // The card under the ring changes, and the ring pulses over it: a whole frame, then one that
    // keeps the part under the ring, then one that puts it back.
    for (int round = 0; round < 12; ++round) {
        const ImU32 card = cards[round % 2];
        ASSERT_EQ(paint_at({.pulse = 0.3f, .card = card}, width, height), Painted::whole);
        ASSERT_EQ(paint_at({.pulse = 0.35f, .card = card}, width, height), Painted::partial);
        ASSERT_EQ(paint_at({.pulse = 0.4f, .card = card}, width, height), Painted::partial);
        ASSERT_TRUE(kept.last_work().under_put_back);
    }
    const std::vector<std::string> before = shared_segments();
    if (before.empty()) GTEST_SKIP() << "the window's back buffer is not in shared memory here";

    const int new_w = width + 160, new_h = height + 120;
    SDL_SetWindowSize(window_, new_w, new_h);
    SDL_PumpEvents();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    ASSERT_EQ(w, new_w);
    ASSERT_EQ(h, new_h);
    kept.forget();
    ASSERT_EQ(paint_at({.pulse = 0.3f}, w, h), Painted::whole);
    for (const float pulse : {0.35f, 0.4f, 0.45f, 0.5f}) EXPECT_EQ(paint_at({.pulse = pulse}, w, h), Painted::partial);
    const std::vector<std::string> after = shared_segments();
    EXPECT_EQ(after.size(), before.size())
        << fmt::format("segments before the resize: {}; after: {}", fmt::join(before, " "), fmt::join(after, " "));
    for (const std::string& old : before)
        EXPECT_EQ(std::find(after.begin(), after.end(), old), after.end()) << old << " is still mapped";
}

} // namespace
