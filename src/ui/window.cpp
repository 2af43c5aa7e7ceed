#include "ui/window.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "assets/embedded.hpp"
#include "main/app.hpp"
#include "main/dev_user.hpp"
#include "main/drain.hpp"
#include "main/frame_view.hpp"
#include "ui/art_cache.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/bigpicture/view.hpp"
#include "ui/controller/mod/pump.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/native.hpp"
#include "ui/tour.hpp"
#include "util/image.hpp"

namespace ui {

namespace {

// The window's callbacks: the core's frame step, then the interface drawn from the application.
class Window : public toolkit::App {
public:
    Window(std::unique_ptr<launcher::LauncherApp> app, const toolkit::Context& ctx, bool big_picture)
        : app_(std::move(app)), tour_(Tour::from_environment())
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
        Actions first;
        if (tour_) tour_->step(launcher::core_view(*app_), ctx, first);
        window_frame(*app_, frame_, ctx, std::move(first));
    }
    void raw_input_hook(const toolkit::Context& ctx) override
    {
        toolkit::with_raw_input(ctx, [&](toolkit::RawInput& raw) {
            if (tour_) tour_->raw_input(raw);
            pump_pads(*app_, frame_, ctx, raw);
        });
    }
    void on_exit() override { app_->on_exit(); }
    std::array<float, 4> background_color() const override { return app_->background_color(); }

private:
    std::unique_ptr<launcher::LauncherApp> app_;
    FrameUi frame_;
    std::unique_ptr<Tour> tour_;
};

} // namespace

void window_frame(launcher::LauncherApp& app, FrameUi& own, const toolkit::Context& ctx, Actions first)
{
    Actions actions = ui_frame(launcher::frame_view(app), own, ctx, std::move(first));
    Actions window_own;
    for (const UiAction& action : actions)
        if (window_action(action)) window_own.push_back(action);
    apply_actions(app, own, std::move(actions));
    window_actions(own, launcher::core_view(app), ctx, window_own);
}

void apply_actions(launcher::LauncherApp& app, FrameUi& own, Actions actions)
{
    launcher::apply_actions(app, std::move(actions), [&](const launcher::CoreView& now, const UiAction& action) {
        interface_step(own, now, action, app.window);
    });
}

void pump_pads(launcher::LauncherApp& app, FrameUi& own, const toolkit::Context& ctx, toolkit::RawInput& raw)
{
    const launcher::FrameView view = launcher::frame_view(app);
    controller::pump_pad_events(pad_view(view.core, own), big_picture_view(view, own), own.pad, own.controllers,
                                own.big_picture, ctx, raw);
}

std::unique_ptr<launcher::LauncherApp> make_app(const toolkit::Context& ctx, launcher::LauncherApp::StartOptions options)
{
    install_fonts(ctx);
    launcher::WindowLink link;
    link.repaint = ctx.repaint();
    link.now = [ctx] { return ctx.now(); };
    link.has_focus = [ctx] { return ctx.has_focus(); };
    link.set_title = [ctx](std::string title) { ctx.set_title(std::move(title)); };
    auto app = launcher::LauncherApp::create(std::move(link), std::move(options));
    (void)platform_icon_textures(ctx); // a broken bundled icon stops the start-up here
    return app;
}

int run_window(bool big_picture)
{
    toolkit::NativeOptions options;
    options.title = launcher::window_title(launcher::dev_user());
    if (auto icon = util::decode_image(assets::window_icon_png())) options.icon = std::move(*icon);
    options.fullscreen = big_picture;
    auto result = toolkit::run_native("Ovra Launcher", options, [big_picture](const toolkit::Context& ctx) {
        return std::make_unique<Window>(make_app(ctx, {}), ctx, big_picture);
    });
    if (!result) {
        fmt::print(stderr, "Error: {}\n", result.error().to_string());
        return 1;
    }
    return 0;
}

} // namespace ui
