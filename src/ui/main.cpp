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
#include "util/job.hpp"

namespace {

// The process's job lanes held from the core's start until the window's first frame is on screen
// (util::JobSet::hold_lanes): that frame shows the loading state or the catalogue, none of the
// art, update checks or pictures the lanes fetch, and their threads took the two cores from it.
class LaneHold {
public:
    LaneHold() { util::process_jobs().hold_lanes(); }
    ~LaneHold() { release(); }
    LaneHold(const LaneHold&) = delete;
    LaneHold& operator=(const LaneHold&) = delete;
    void release()
    {
        if (!held_) return;
        held_ = false;
        util::process_jobs().release_lanes();
    }

private:
    bool held_ = true;
};

// The window's callbacks: the core's frame step, then the interface's frame over the application.
class Program final : public toolkit::App {
public:
    // `app`: the core, made before the window opened, with the lanes held since.
    Program(const toolkit::Context& ctx, std::unique_ptr<LaneHold> lanes, std::unique_ptr<launcher::LauncherApp> app,
            bool big_picture)
        : lanes_(std::move(lanes)), app_(std::move(app)), tour_(ui::Tour::from_environment()),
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
    void first_frame_shown(const toolkit::Context&) override { lanes_->release(); }
    void on_exit() override { app_->on_exit(); }
    std::array<float, 4> background_color() const override { return app_->background_color(); }

private:
    std::unique_ptr<LaneHold> lanes_; // released after the core is gone at the latest
    std::unique_ptr<launcher::LauncherApp> app_;
    ui::FrameUi frame_;
    std::unique_ptr<ui::Tour> tour_;
    ui::Window interface_;
};

// The core starts before the window: its catalogue and presence requests go out while SDL makes
// the window and its GL context and the fonts bake, and from a near server the catalogue is in by
// the window's first frame. The social server's refresh starts with the core's first frame step,
// in the window's first (unseen) frame, as before: started beside the window as well, its work
// delayed the first frame more than it brought the friends' replies forward (two cores). The
// interface starts once the window is there.
class Started final : public toolkit::Start {
public:
    Started(const toolkit::Context& ctx, bool big_picture)
        : lanes_(std::make_unique<LaneHold>()), app_(launcher::LauncherApp::create(ui::window_link(ctx))),
          big_picture_(big_picture)
    {
    }
    // A window that never opened ends the core as a closed one does (what it holds is saved);
    // its destructor joins its jobs.
    ~Started() override
    {
        if (app_) app_->on_exit();
    }
    std::unique_ptr<toolkit::App> open(const toolkit::Context& ctx) override
    {
        ui::start_interface(ctx);
        return std::make_unique<Program>(ctx, std::move(lanes_), std::move(app_), big_picture_);
    }

private:
    // A window that never opened drops the lanes' queued jobs with the core, then the hold.
    std::unique_ptr<LaneHold> lanes_;
    std::unique_ptr<launcher::LauncherApp> app_;
    bool big_picture_;
};

// Opens the window and runs it until it closes; returns the process exit status.
int run_window(bool big_picture)
{
    toolkit::NativeOptions options;
    options.title = launcher::window_title(launcher::dev_user());
    if (auto icon = util::decode_image(assets::window_icon_png())) options.icon = std::move(*icon);
    options.fullscreen = big_picture;
    options.fonts = ui::set_up_window_fonts;
    const toolkit::Starter starter = [big_picture](const toolkit::Context& ctx) {
        return std::make_unique<Started>(ctx, big_picture);
    };
    auto result = toolkit::run_native("Ovra Launcher", options, starter);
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
