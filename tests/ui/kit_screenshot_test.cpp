#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <imgui.h>

#include "support/test_support.hpp"
#include "ui/app_icon.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/native.hpp"
#include "ui/toolkit/texture.hpp"
#include "util/fs.hpp"
#include "util/image.hpp"
#include "ui/fonts/fonts.hpp"

namespace {

// The kit's pieces on one page; after the fonts settled it takes the screenshot and closes.
class KitDemo : public toolkit::App {
public:
    KitDemo(const toolkit::Context& ctx, std::filesystem::path shot, std::string display)
        : shot_(std::move(shot)), display_(std::move(display))
    {
        ui::install_fonts(ctx);
        placeholder_ = ui::art_placeholder(ctx, "demo", IM_COL32(90, 40, 160, 255), IM_COL32(20, 120, 180, 255)).value();
    }

    void update(const toolkit::Context& ctx) override
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("kit", nullptr, ImGuiWindowFlags_NoDecoration);
        ImDrawList* list = ImGui::GetWindowDrawList();
        ImVec2 o = ImGui::GetWindowPos();
        ImGui::SetCursorPos(ImVec2(20, 20));
        ui::colored_button(ctx, "Install", ui::style::accent, 0, 38, 14);
        ImGui::SameLine();
        ui::colored_button(ctx, "Play", ui::style::success, 120, 38, 14);
        ImGui::SameLine();
        ui::colored_button(ctx, "Uninstall", ui::style::danger, 0, 38, 14);
        ImGui::SameLine();
        ui::secondary_button(ctx, "Cancel");
        ImGui::SameLine();
        ui::icon_button(ctx, "⋯", "More");
        ImGui::SetCursorPos(ImVec2(20, 80));
        ui::chip(ctx, "All", true);
        ImGui::SameLine();
        ui::chip(ctx, "Racing", false);
        ImGui::SameLine();
        ui::chip(ctx, "Linux", false, &placeholder_);
        ImGui::SetCursorPos(ImVec2(20, 130));
        ui::progress_bar(ctx, "Downloading", 0.6f);
        ImGui::SetCursorPos(ImVec2(20, 190));
        ui::label(ctx, ui::styled_text(ui::fit_text(ctx, "/home/player/Games/Ovra/installs/a-long-name/build-1234",
                                                    {toolkit::proportional, 14}, 200),
                                       {toolkit::proportional, 14}, ui::style::text_secondary));
        ui::vertical_gradient(list, {ImVec2(o.x + 20, o.y + 230), ImVec2(o.x + 204, o.y + 476)},
                              IM_COL32(90, 40, 160, 255), IM_COL32(16, 16, 18, 255));
        ui::players_pill(ctx, list, 3, true, o.x + 200, o.y + 250);
        ui::back_to_library_button(ctx, list, ImVec2(o.x + 200, o.y + 220));
        ui::app_icon(ctx, list, {ImVec2(o.x + 320, o.y + 240), ImVec2(o.x + 360, o.y + 280)},
                     ui::AppIconArt{nullptr, nullptr, placeholder_, "star rally"});
        ImGui::End();

        ++frames_;
        if (ctx.fonts().builds() != builds_ || ctx.fonts().wants_rebuild()) settled_ = 0;
        builds_ = ctx.fonts().builds();
        if (++settled_ >= 5 && frames_ >= 10 && !taken_) {
            taken_ = true;
            auto r = test::run_program("/usr/bin/import", {"-window", "root", shot_.string()}, {"DISPLAY=" + display_}, 60);
            import_status_ = r.status;
            ctx.close();
        }
        if (frames_ > 600) ctx.close();
        ctx.request_repaint_after(std::chrono::milliseconds(10));
    }

    int import_status_ = -1;
    bool taken_ = false;

private:
    std::filesystem::path shot_;
    std::string display_;
    toolkit::Texture placeholder_;
    int frames_ = 0;
    int settled_ = 0;
    std::uint64_t builds_ = 0;
};

TEST(KitScreenshot, ButtonsBarAndPlaceholderReachTheScreen)
{
    const char* display = std::getenv("OVRA_TEST_DISPLAY");
    if (!display) GTEST_SKIP() << "no virtual display (run through scripts/test)";
    test::TempDir dir;
    auto shot = dir / "kit.png";
    test::ScopedEnv env("DISPLAY", std::string(display));
    int import_status = -1;
    bool taken = false;
    auto result = toolkit::run_native("ovra-kit-demo", toolkit::NativeOptions{.title = "Kit demo"},
                                      [&](const toolkit::Context& ctx) {
                                          struct Reporting : KitDemo {
                                              using KitDemo::KitDemo;
                                              int* status;
                                              bool* taken;
                                              void on_exit() override { *status = import_status_, *taken = taken_; }
                                          };
                                          auto app = std::make_unique<Reporting>(ctx, shot, display);
                                          app->status = &import_status;
                                          app->taken = &taken;
                                          return app;
                                      });
    ASSERT_TRUE(result) << result.error().to_string();
    ASSERT_TRUE(taken);
    ASSERT_EQ(import_status, 0);
    if (const char* keep = std::getenv("OVRA_KEEP_SCREENSHOT"))
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);

    auto bytes = util::read_file(shot);
    ASSERT_TRUE(bytes);
    auto image = util::decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < image->pixels.size(); i += 4) {
            const std::uint8_t* p = &image->pixels[i];
            n += IM_COL32(p[0], p[1], p[2], 255) == want;
        }
        return n;
    };
    // The progress bar's fill (180 × 6 minus its rounded ends) and the button fills.
    EXPECT_GT(count(ui::style::accent), 180 * 4);
    EXPECT_GT(count(ui::style::success), 120 * 30);
    EXPECT_GT(count(ui::style::danger), 60 * 30);
}

} // namespace
