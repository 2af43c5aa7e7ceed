// A window whose application starts before it opens (toolkit::Starter), in a window of the
// virtual display: what the start finds and may do, and how it ends when no window opens.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <SDL.h>
#include <imgui.h>

#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/toolkit/native.hpp"

namespace {

using NativeStart = test::DisplayTest;

struct Seen {
    // At the start.
    bool gl_window_at_start = true;
    bool imgui_at_start = true;
    bool repaint_queued_at_start = false;
    // Later.
    bool opened = false;
    std::string title_in_first_frame;
    bool start_ended = false;
    bool sdl_up_when_start_ended = false;
    bool worker_joined = false;
};

// Closes the window after its first frame, noting the title the window has then.
class FirstFrame : public toolkit::App {
public:
    explicit FirstFrame(Seen* seen) : seen_(seen) {}
    void update(const toolkit::Context& ctx) override
    {
        if (seen_->title_in_first_frame.empty())
            if (SDL_Window* window = SDL_GL_GetCurrentWindow()) seen_->title_in_first_frame = SDL_GetWindowTitle(window);
        ctx.close();
        ctx.request_repaint_after({});
    }

private:
    Seen* seen_;
};

// Looks at what there is when it starts, sets the title, and keeps a worker running (as the
// launcher's core keeps its requests) until it ends.
class RecordingStart : public toolkit::Start {
public:
    RecordingStart(const toolkit::Context& ctx, Seen* seen) : seen_(seen)
    {
        seen_->gl_window_at_start = SDL_GL_GetCurrentWindow() != nullptr;
        seen_->imgui_at_start = ImGui::GetCurrentContext() != nullptr;
        SDL_FlushEvents(SDL_USEREVENT, SDL_LASTEVENT);
        ctx.request_repaint();
        SDL_Event event;
        seen_->repaint_queued_at_start = SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_USEREVENT, SDL_LASTEVENT) == 1;
        ctx.set_title("Set before the window");
        worker_ = std::thread([this] {
            while (!stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    }
    ~RecordingStart() override
    {
        stop_.store(true);
        worker_.join();
        seen_->worker_joined = true;
        seen_->start_ended = true;
        seen_->sdl_up_when_start_ended = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    }
    std::unique_ptr<toolkit::App> open(const toolkit::Context&) override
    {
        seen_->opened = true;
        return std::make_unique<FirstFrame>(seen_);
    }

private:
    Seen* seen_;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

toolkit::Starter recording(Seen* seen)
{
    return [seen](const toolkit::Context& ctx) { return std::make_unique<RecordingStart>(ctx, seen); };
}

// The start runs once SDL is up and before the window and GL exist; a repaint it asks for is
// already an event of the loop's, and the title it set is the window's from its first frame.
TEST_F(NativeStart, RunsBeforeTheWindowAndTheTitleItSetsIsTheWindowsTitle)
{
    test::ScopedEnv env("DISPLAY", test::virtual_display());
    Seen seen;
    auto result = toolkit::run_native("native-start", toolkit::NativeOptions{.title = "The options' title"},
                                      recording(&seen));
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_FALSE(seen.gl_window_at_start);
    EXPECT_FALSE(seen.imgui_at_start);
    EXPECT_TRUE(seen.repaint_queued_at_start);
    EXPECT_TRUE(seen.opened);
    EXPECT_EQ(seen.title_in_first_frame, "Set before the window");
    EXPECT_TRUE(seen.start_ended);
}

// A window that cannot be made (SDL refuses one this large) never opens the application: the
// start, and the worker it kept, end before run_native returns and while SDL is still up.
TEST_F(NativeStart, AWindowThatFailsToOpenEndsTheStartWhileSdlIsUp)
{
    test::ScopedEnv env("DISPLAY", test::virtual_display());
    Seen seen;
    auto result = toolkit::run_native("native-start", toolkit::NativeOptions{.title = "too large", .width = 40000},
                                      recording(&seen));
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().to_string().empty());
    EXPECT_FALSE(seen.opened);
    EXPECT_TRUE(seen.start_ended);
    EXPECT_TRUE(seen.worker_joined);
    EXPECT_TRUE(seen.sdl_up_when_start_ended);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

struct Shown {
    int frames = 0;
    int calls = 0;       // of first_frame_shown
    int frames_then = 0; // frames drawn by its first call
    bool window_shown_then = false;
};

// Counts its frames and hears of the first one on screen; ends in the frame after it.
class ShownApp : public toolkit::App {
public:
    explicit ShownApp(Shown* seen) : seen_(seen) {}
    void update(const toolkit::Context& ctx) override
    {
        ++seen_->frames;
        if (seen_->calls > 0) ctx.close();
        ctx.request_repaint_after({});
    }
    void first_frame_shown(const toolkit::Context& ctx) override
    {
        if (seen_->calls++ == 0) {
            seen_->frames_then = seen_->frames;
            SDL_Window* window = SDL_GL_GetCurrentWindow();
            seen_->window_shown_then = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
        }
        ctx.request_repaint();
    }

private:
    Shown* seen_;
};

// The application hears once that its first frame is on screen: after the window showed, after
// the frames drawn unseen and the first one drawn on screen, and not again for the frames after.
TEST_F(NativeStart, TheApplicationHearsOnceOfItsFirstFrameOnScreen)
{
    test::ScopedEnv env("DISPLAY", test::virtual_display());
    Shown seen;
    auto result = toolkit::run_native("native-start", toolkit::NativeOptions{.title = "shown"},
                                      toolkit::Creator([&](const toolkit::Context&) {
                                          return std::make_unique<ShownApp>(&seen);
                                      }));
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_TRUE(seen.window_shown_then);
    EXPECT_GE(seen.frames_then, 2) << "an unseen frame and the first one on screen come before it";
    EXPECT_GT(seen.frames, seen.frames_then) << "the frame after it still ran";
}

// A start that makes nothing fails the run, and no application is opened.
TEST_F(NativeStart, AStartThatMakesNothingFailsTheRun)
{
    test::ScopedEnv env("DISPLAY", test::virtual_display());
    bool asked = false;
    auto result = toolkit::run_native("native-start", toolkit::NativeOptions{.title = "nothing"},
                                      toolkit::Starter([&](const toolkit::Context&) {
                                          asked = true;
                                          return std::unique_ptr<toolkit::Start>();
                                      }));
    ASSERT_FALSE(result);
    EXPECT_TRUE(asked);
    EXPECT_EQ(result.error().to_string(), "the application could not be created");
}

} // namespace
