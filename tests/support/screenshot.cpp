#include "support/screenshot.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>

#include <imgui.h>

#include "platform/process.hpp"
#include "support/test_support.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/native.hpp"
#include "util/fs.hpp"

namespace test {

namespace {

class ShotApp : public toolkit::App {
public:
    ShotApp(std::function<void(const toolkit::Context&)> draw, std::filesystem::path shot, std::string display,
            int* status, bool in_window)
        : draw_(std::move(draw)), shot_(std::move(shot)), display_(std::move(display)), status_(status),
          in_window_(in_window)
    {
    }

    void update(const toolkit::Context& ctx) override
    {
        if (in_window_) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("screenshot", nullptr, ImGuiWindowFlags_NoDecoration);
        }
        draw_(ctx);
        if (in_window_) ImGui::End();

        ++frames_;
        // The screen shows the frame before this one: wait until a few frames drew with the last atlas,
        // and with nothing moving (a card sliding in, a fade asks for its next frame at once, or within
        // a frame at 60 a second). A page that never rests is taken as it moves after a few seconds'
        // worth of frames.
        if (ctx.fonts().builds() != builds_ || ctx.fonts().wants_rebuild()) settled_ = 0;
        const auto due = ctx.repaint_deadline();
        const bool moving = ctx.memory().animating() || (due && *due <= ctx.now() + std::chrono::milliseconds(20));
        if (moving && frames_ < max_waited_frames) settled_ = 0;
        builds_ = ctx.fonts().builds();
        if (++settled_ >= 5 && frames_ >= 10 && *status_ < 0) {
            *status_ = run_program("/usr/bin/import", {"-window", "root", shot_.string()}, {"DISPLAY=" + display_}, 60)
                           .status;
            ctx.close();
        }
        if (frames_ > 600) ctx.close();
        ctx.request_repaint_after(std::chrono::milliseconds(10));
    }

private:
    std::function<void(const toolkit::Context&)> draw_;
    std::filesystem::path shot_;
    std::string display_;
    int* status_;
    bool in_window_ = true;
    static constexpr int max_waited_frames = 300;
    int frames_ = 0;
    int settled_ = 0;
    std::uint64_t builds_ = 0;
};

util::Result<util::RgbaImage> take(const std::string& title, const DrawSetup& setup, bool in_window)
{
    const char* display = virtual_display();
    if (!display) return util::failf("no virtual display (run through scripts/test)");
    TempDir dir;
    auto shot = dir / "screen.png";
    ScopedEnv env("DISPLAY", display);
    int status = -1;
    auto result = toolkit::run_native(title, toolkit::NativeOptions{.title = title}, [&](const toolkit::Context& ctx) {
        return std::make_unique<ShotApp>(setup(ctx), shot, display, &status, in_window);
    });
    if (!result) return std::unexpected(result.error());
    if (status != 0) return util::failf("the screenshot was not taken (import status {})", status);
    if (const char* keep = std::getenv("OVRA_KEEP_SCREENSHOT"))
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
    auto bytes = util::read_file(shot);
    if (!bytes) return std::unexpected(bytes.error());
    return util::decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
}

} // namespace

OwnDisplay::OwnDisplay(int width, int height)
{
    // -displayfd 1: the server writes the number it took to its standard output once it is ready.
    // Abstract socket names belong to the network namespace, the files in /tmp/.X11-unix to every
    // namespace: a server of the same number in another namespace (a test run beside this one)
    // took our file over and removed it as it ended. The reset after our last client left then
    // made the file anew, and the next client waited for its setup reply forever. So the server
    // listens on its abstract socket only and never resets.
    platform::Command cmd("Xvfb");
    cmd.args({"-displayfd", "1", "-screen", "0", fmt::format("{}x{}x24", width, height), "-nolisten", "tcp",
              "-nolisten", "unix", "-noreset"})
        .stdout_pipe()
        .stderr_null()
        .stdin_null();
    auto child = cmd.spawn();
    if (!child) return;
    pid_ = child->pid();
    const int fd = child->take_stdout_fd();
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buffer[32];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (const auto end = number.find('\n'); end != std::string::npos && end > 0)
        name_ = ":" + number.substr(0, end);
}

OwnDisplay::~OwnDisplay()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
}

const char* virtual_display()
{
    const char* wanted = std::getenv("OVRA_TEST_DISPLAY");
    if (!wanted || !*wanted) return nullptr;
    static OwnDisplay own(1600, 1000);
    if (own) return own.name().c_str();
    // No server of our own: the shared one scripts/test started, said once.
    static std::once_flag said;
    std::call_once(said, [wanted] { std::fprintf(stderr, "no X server of our own; using %s\n", wanted); });
    return wanted;
}

void DisplayTest::SetUp()
{
    if (!virtual_display()) GTEST_SKIP() << "no virtual display (run through scripts/test)";
}

std::optional<util::RgbaImage> screen_now()
{
    const char* display = virtual_display();
    if (!display) return std::nullopt;
    TempDir dir;
    const auto shot = dir / "screen.png";
    if (run_program("/usr/bin/import", {"-window", "root", shot.string()}, {std::string("DISPLAY=") + display}, 60)
            .status != 0)
        return std::nullopt;
    const auto bytes = util::read_file(shot);
    if (!bytes) return std::nullopt;
    auto image = util::decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
    if (!image) return std::nullopt;
    return std::move(*image);
}

util::Result<util::RgbaImage> screenshot(const std::string& title, const DrawSetup& setup)
{
    return take(title, setup, true);
}

util::Result<util::RgbaImage> screenshot_frames(const std::string& title, const DrawSetup& setup)
{
    return take(title, setup, false);
}

std::uint32_t pixel_at(const util::RgbaImage& image, int x, int y)
{
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4];
    return IM_COL32(p[0], p[1], p[2], 255);
}

std::size_t count_pixels_if(const util::RgbaImage& image,
                            const std::function<bool(std::uint8_t r, std::uint8_t g, std::uint8_t b)>& test)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        const std::uint8_t* p = &image.pixels[i];
        n += test(p[0], p[1], p[2]);
    }
    return n;
}

std::size_t count_pixels(const util::RgbaImage& image, std::uint32_t color)
{
    return count_pixels_if(image, [color](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return IM_COL32(r, g, b, 255) == color;
    });
}

std::size_t count_pixels_near(const util::RgbaImage& image, int r, int g, int b, int tolerance)
{
    return count_pixels_if(image, [&](std::uint8_t pr, std::uint8_t pg, std::uint8_t pb) {
        return std::abs(pr - r) <= tolerance && std::abs(pg - g) <= tolerance && std::abs(pb - b) <= tolerance;
    });
}

} // namespace test
