// The program: the core's entry, which opens the window for a windowed run. The window's frames
// join the application (the core) and the interface (ui::Window over what the window keeps of its
// own); this file is the one place that holds both.

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "assets/embedded.hpp"
#include "main/app.hpp"
#include "main/dev_user.hpp"
#include "main/entry.hpp"
#include "main/frame_view.hpp"
#include "main/interface.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/native.hpp"
#include "ui/tour.hpp"
#include "ui/window.hpp"
#include "util/heap.hpp"
#include "util/image.hpp"

namespace {

// The window's callbacks: the core's frame step, then the interface's frame over the application.
class Program final : public toolkit::App {
public:
    Program(const toolkit::Context& ctx, bool big_picture)
        : app_(launcher::LauncherApp::create(ui::start_interface(ctx))), tour_(ui::Tour::from_environment()),
          interface_(frame_, ctx, tour_.get())
    {
        if (big_picture) {
            // The window opened full screen for the mode, so leaving the mode gives the normal
            // window back.
            ctx.note_fullscreen(false);
            bigpicture::enter(frame_.big_picture, ctx, true);
        }
    }
    void update(const toolkit::Context& ctx) override
    {
        app_->frame_step(ctx.now(), frame_.big_picture != nullptr);
        launcher::run_frame(*app_, interface_);
    }
    void raw_input_hook(const toolkit::Context&) override { interface_.input(launcher::frame_view(*app_)); }
    void on_exit() override { app_->on_exit(); }
    std::array<float, 4> background_color() const override { return app_->background_color(); }

private:
    std::unique_ptr<launcher::LauncherApp> app_;
    ui::FrameUi frame_;
    std::unique_ptr<ui::Tour> tour_;
    ui::Window interface_;
};

// Opens the window and runs it until it closes; returns the process exit status.
int run_window(bool big_picture)
{
    toolkit::NativeOptions options;
    options.title = launcher::window_title(launcher::dev_user());
    if (auto icon = util::decode_image(assets::window_icon_png())) options.icon = std::move(*icon);
    options.fullscreen = big_picture;
    options.fonts = ui::set_up_window_fonts;
    auto result = toolkit::run_native("Ovra Launcher", options, [big_picture](const toolkit::Context& ctx) {
        return std::make_unique<Program>(ctx, big_picture);
    });
    if (!result) {
        fmt::print(stderr, "Error: {}\n", result.error().to_string());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    util::share_one_heap();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return launcher::run(args, run_window);
}
