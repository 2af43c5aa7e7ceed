// Big picture at rest in a real window: the focus ring pulses on, and the window paints only the
// part of itself the ring covers, frame after frame, handing the renderer little more than the
// ring's sixteen quads.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "draw_fixture.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/toolkit/kept_frame.hpp"
#include "ui/toolkit/native.hpp"
#include "ui/controllers/window_ui.hpp"

namespace {

using namespace std::chrono_literals;

// Draws the Home page full window; once the fonts have settled, counts how the window painted
// the frames that follow, then closes.
class RestingHome : public toolkit::App {
public:
    static constexpr int watched = 30;

    RestingHome(std::shared_ptr<test::CoreParts> core, toolkit::PaintCounts* counted,
                std::vector<std::uint64_t>* partial_indices, int* frames)
        : core_(std::move(core)), view_(*core_), counted_(counted), partial_indices_(partial_indices), frames_(frames)
    {
    }
    void update(const toolkit::Context& ctx) override
    {
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        if (*frames_ == 0) record_.entered_at = ctx.now() - 10s;
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::Begin("big picture", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        const auto layout = bigpicture::big_picture_pages(view_(), record_, size.x, size.y);
        (void)bigpicture::draw_big_picture(view_(), ctx, record_, layout);
        ImGui::End();
        ImGui::PopStyleVar(2);

        ++*frames_;
        // The frame before this one was painted by now: count from the first one drawn after the
        // fonts have settled for a while.
        if (ctx.fonts().builds() != builds_ || ctx.fonts().wants_rebuild()) settled_ = 0;
        builds_ = ctx.fonts().builds();
        const toolkit::PaintCounts now = toolkit::paint_counts();
        if (++settled_ == 20) start_ = now;
        // The indices the last frame's partial paint handed over.
        if (settled_ > 20 && now.partial == last_.partial + 1)
            partial_indices_->push_back(now.partial_indices - last_.partial_indices);
        last_ = now;
        if (settled_ == 20 + watched + 1) {
            *counted_ = {now.whole - start_.whole, now.partial - start_.partial};
            ctx.close();
        }
        if (*frames_ > 3000) ctx.close();
        // No repaint asked here: the frames come as the page asks for them.
    }

private:
    std::shared_ptr<test::CoreParts> core_;
    test::PartsView view_;
    bigpicture::BigPicture record_;
    toolkit::PaintCounts* counted_;
    std::vector<std::uint64_t>* partial_indices_;
    int* frames_;
    int settled_ = 0;
    std::uint64_t builds_ = 0;
    toolkit::PaintCounts start_, last_;
};

class BigPictureAtRest : public test::DisplayTest {};

TEST_F(BigPictureAtRest, ThePulsingRingRepaintsOnlyItsOwnPartOfTheWindow)
{
    if (IsSkipped()) return;
    test::ScopedEnv env("DISPLAY", test::virtual_display());
    toolkit::PaintCounts counted;
    std::vector<std::uint64_t> partial_indices;
    int frames = 0;
    auto result = toolkit::run_native("bp-rest", toolkit::NativeOptions{.title = "big picture at rest"},
                                      [&](const toolkit::Context& ctx) -> std::unique_ptr<toolkit::App> {
                                          ui::install_fonts(ctx);
                                          auto core = std::make_shared<test::CoreParts>();
                                          core->set_apps({test::sample_app("starfall", "Starfall"),
                                                          test::sample_app("moonrise", "Moonrise Tactics"),
                                                          test::sample_app("tidepool", "Tidepool")});
                                          core->install("starfall", "1.3.0");
                                          return std::make_unique<RestingHome>(core, &counted, &partial_indices,
                                                                               &frames);
                                      });
    ASSERT_TRUE(result) << result.error().to_string();
    ASSERT_LE(frames, 3000) << "the fonts never settled";
    // Every frame of the pulse is painted in part; the clock's minute may turn once meanwhile. A
    // frame woken by something else in the same instant as a pulse frame draws the same picture
    // and is not painted at all, which a busy machine makes likelier: most frames must still be
    // painted, so a ring that stopped pulsing fails.
    EXPECT_LE(counted.whole, 1u);
    EXPECT_GE(counted.partial + counted.whole, static_cast<std::uint64_t>(RestingHome::watched) * 2 / 3);
    // A pulse frame hands over the ring's 96 indices (stroked band by band, some 4,000); the
    // first one after a whole paint also draws what lies under the ring, once.
    std::size_t heavy = 0;
    for (const std::uint64_t n : partial_indices) heavy += n > 200;
    EXPECT_LE(heavy, 1u) << "pulse frames that handed the renderer more than the ring";
    EXPECT_GE(partial_indices.size(), static_cast<std::size_t>(RestingHome::watched) / 2);
}

} // namespace
