// The fonts a window bakes while it opens, in a window of the virtual display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <imgui.h>

#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/native.hpp"

namespace {

using WindowFonts = test::DisplayTest;

struct Seen {
    std::uint64_t builds_at_start = 0;
    std::vector<float> bold_at_start;
    bool default_font_ours = false;
    std::uint64_t builds_at_end = 0;
    int frames = 0;
};

// Draws in the sizes the options set up, for three frames, then closes the window.
class SizedText : public toolkit::App {
public:
    explicit SizedText(Seen* seen) : seen_(seen) {}
    void update(const toolkit::Context& ctx) override
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("sized", nullptr, ImGuiWindowFlags_NoDecoration);
        {
            toolkit::FontScope big(ctx, ui::bold_font(30));
            ImGui::TextUnformatted("Thirty points of bold");
        }
        ImGui::TextUnformatted("Body text");
        ImGui::End();
        if (++seen_->frames >= 3) {
            seen_->builds_at_end = ctx.fonts().builds();
            ctx.close();
        }
        // The loop takes the close at its next turn.
        ctx.request_repaint_after({});
    }

private:
    Seen* seen_;
};

// The options' fonts are in the atlas when the application starts (baked once, while the window
// opened), Dear ImGui draws with the application's default font, and frames that draw those
// sizes rebuild nothing.
TEST_F(WindowFonts, AreBakedBeforeTheApplicationStarts)
{
    test::ScopedEnv env("DISPLAY", test::virtual_display());
    Seen seen;
    toolkit::NativeOptions options{.title = "window fonts"};
    options.fonts = [](toolkit::Fonts& fonts) {
        ui::set_up_fonts(fonts);
        fonts.add_size(ui::bold_font(30));
    };
    auto result = toolkit::run_native("window-fonts", options, [&](const toolkit::Context& ctx) {
        seen.builds_at_start = ctx.fonts().builds();
        seen.bold_at_start = ctx.fonts().baked_sizes(ui::bold);
        const ImFont* body = ctx.fonts().resolve(ui::style::font(ui::style::TextStyle::body)).font;
        seen.default_font_ours = body && ImGui::GetIO().FontDefault == body && ImGui::GetIO().Fonts->IsBuilt();
        ui::install_style(ctx);
        return std::make_unique<SizedText>(&seen);
    });
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(seen.builds_at_start, 1u);
    EXPECT_NE(std::find(seen.bold_at_start.begin(), seen.bold_at_start.end(), 30.f), seen.bold_at_start.end());
    EXPECT_TRUE(seen.default_font_ours);
    EXPECT_EQ(seen.frames, 3);
    EXPECT_EQ(seen.builds_at_end, 1u);
}

} // namespace
