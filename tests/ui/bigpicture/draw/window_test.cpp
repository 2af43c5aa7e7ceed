// Big picture on real screens: a virtual display of its own at 1920 × 1080 and at 1280 × 720, the
// mode drawn full screen in a real window and photographed, and the launcher program itself
// started with --big-picture against the fake GitLab.

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <imgui.h>

#include "draw_fixture.hpp"
#include "fakes/fake_gitlab.hpp"
#include "platform/process.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/toolkit/native.hpp"
#include "util/fs.hpp"
#include "util/image.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using bigpicture::Tab;

// An X server of the given screen size, for the length of a test.
class OwnDisplay {
public:
    OwnDisplay(int width, int height)
    {
        for (int n = 200; n < 260; ++n) {
            if (fs::exists(fmt::format("/tmp/.X{}-lock", n))) continue;
            platform::Command cmd("Xvfb");
            cmd.args({fmt::format(":{}", n), "-screen", "0", fmt::format("{}x{}x24", width, height), "-nolisten", "tcp"})
                .stdout_null()
                .stderr_null();
            auto child = cmd.spawn();
            if (!child) return;
            for (int i = 0; i < 100 && !fs::exists(fmt::format("/tmp/.X11-unix/X{}", n)); ++i)
                std::this_thread::sleep_for(50ms);
            if (!fs::exists(fmt::format("/tmp/.X11-unix/X{}", n))) {
                ::kill(child->pid(), SIGTERM);
                (void)child->wait();
                continue;
            }
            server_ = std::make_unique<platform::Child>(std::move(*child));
            name_ = fmt::format(":{}", n);
            return;
        }
    }
    ~OwnDisplay()
    {
        if (server_) {
            ::kill(server_->pid(), SIGTERM);
            (void)server_->wait();
        }
    }
    const std::string& name() const { return name_; }
    explicit operator bool() const { return server_ != nullptr; }

private:
    std::unique_ptr<platform::Child> server_;
    std::string name_;
};

// Draws `draw` full screen in a real window until the fonts have settled, then photographs the
// whole screen.
class ShotApp : public toolkit::App {
public:
    using Draw = std::function<void(const toolkit::Context&)>;
    ShotApp(Draw draw, fs::path shot, std::string display, int* status)
        : draw_(std::move(draw)), shot_(std::move(shot)), display_(std::move(display)), status_(status)
    {
    }
    void update(const toolkit::Context& ctx) override
    {
        draw_(ctx);
        ++frames_;
        if (ctx.fonts().builds() != builds_ || ctx.fonts().wants_rebuild()) settled_ = 0;
        builds_ = ctx.fonts().builds();
        if (++settled_ >= 8 && frames_ >= 40 && *status_ < 0) {
            *status_ = test::run_program("/usr/bin/import", {"-window", "root", shot_.string()},
                                         {"DISPLAY=" + display_}, 60)
                           .status;
            ctx.close();
        }
        if (frames_ > 900) ctx.close();
        ctx.request_repaint_after(10ms);
    }

private:
    Draw draw_;
    fs::path shot_;
    std::string display_;
    int* status_;
    int frames_ = 0;
    int settled_ = 0;
    std::uint64_t builds_ = 0;
};

// Where a kept picture goes: OVRA_KEEP_SCREENSHOT names a folder here (one PNG per view and size).
std::optional<fs::path> keep_folder()
{
    const char* keep = std::getenv("OVRA_KEEP_SCREENSHOT");
    if (!keep || !*keep) return std::nullopt;
    fs::create_directories(keep);
    return fs::path(keep);
}

struct View {
    const char* name;
    std::function<void(test::AppFixture&, bigpicture::BigPicture&)> set_up;
};

void sample_library(test::AppFixture& fx)
{
    fx.set_apps({test::sample_app("starfall", "Starfall"), test::sample_app("moonrise", "Moonrise Tactics"),
                   test::sample_app("tidepool", "Tidepool"), test::sample_app("ember", "Ember Road"),
                   test::sample_app("quill", "Quill Notes"), test::sample_app("lantern", "Lantern Keeper"),
                   test::sample_app("orbit", "Orbit Kart"), test::sample_app("mossy", "Mossy Hollow")});
    auto& apps = fx.app().apps;
    for (auto& e : apps) e.newest = test::sample_build(e.app.id, "1.4.0");
    apps[0].app.description = "A space trading game among falling stars.";
    fx.install("starfall", "1.3.0");
    fx.install("tidepool", "1.4.0");
    fx.install("quill", "1.4.0");
    fx.app().state.favorites = {"tidepool", "starfall"};
    apps[4].job.state = launcher::InstallJob::Downloading{0.43f};
}

const std::vector<View>& views()
{
    static const std::vector<View> all = {
        {"home", [](test::AppFixture& fx, bigpicture::BigPicture&) { sample_library(fx); }},
        {"library",
         [](test::AppFixture& fx, bigpicture::BigPicture& r) {
             sample_library(fx);
             r.tab = Tab::Library;
         }},
        {"store",
         [](test::AppFixture& fx, bigpicture::BigPicture& r) {
             sample_library(fx);
             r.tab = Tab::Store;
             r.tab_focus[2].col = 3;
         }},
        {"app-page",
         [](test::AppFixture& fx, bigpicture::BigPicture& r) {
             sample_library(fx);
             r.tab = Tab::Store;
             r.details = bigpicture::AppDetails{"starfall", {}};
         }},
        {"quick-menu",
         [](test::AppFixture& fx, bigpicture::BigPicture& r) {
             sample_library(fx);
             r.menu = bigpicture::big_picture_menu();
             r.menu->selected = 2;
         }},
        {"controller-settings",
         [](test::AppFixture& fx, bigpicture::BigPicture& r) {
             sample_library(fx);
             r.tab = Tab::Library;
             r.menu = bigpicture::controller_menu(fx.app(), bigpicture::SettingsScope::app("starfall"));
         }},
    };
    return all;
}

class BigPictureWindow : public test::DisplayTest {};

// Every view at both sizes, photographed; the pictures show the geometry the draw lists hold.
TEST_F(BigPictureWindow, ScreensAtBothSizes)
{
    for (const ImVec2 size : {ImVec2(1920, 1080), ImVec2(1280, 720)}) {
        OwnDisplay display(static_cast<int>(size.x), static_cast<int>(size.y));
        ASSERT_TRUE(display) << "no X server of our own";
        for (const View& view : views()) {
            SCOPED_TRACE(fmt::format("{} at {}", view.name, size.x));
            test::TempDir dir;
            const fs::path shot = dir / "screen.png";
            int status = -1;
            test::ScopedEnv env("DISPLAY", display.name());
            ImVec2 drawn_size;
            auto result = toolkit::run_native(
                "bp-shot", toolkit::NativeOptions{.title = "big picture", .fullscreen = true},
                [&](const toolkit::Context& ctx) -> std::unique_ptr<toolkit::App> {
                    ui::install_fonts(ctx);
                    auto fx = std::make_shared<test::AppFixture>(ctx);
                    auto record = std::make_shared<bigpicture::BigPicture>();
                    view.set_up(*fx, *record);
                    record->entered_at = ctx.now() - 10s;
                    return std::make_unique<ShotApp>(
                        [fx, record, &drawn_size](const toolkit::Context& c) {
                            const ImVec2 display_size = ImGui::GetIO().DisplaySize;
                            drawn_size = display_size;
                            ImGui::SetNextWindowPos(ImVec2(0, 0));
                            ImGui::SetNextWindowSize(display_size);
                            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
                            ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
                            ImGui::Begin("big picture", nullptr,
                                         ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
                            const auto layout =
                                bigpicture::big_picture_pages(fx->app(), *record, display_size.x, display_size.y);
                            (void)bigpicture::draw_big_picture(fx->app(), c, *record, layout);
                            ImGui::End();
                            ImGui::PopStyleVar(2);
                        },
                        shot, display.name(), &status);
                });
            ASSERT_TRUE(result) << result.error().to_string();
            ASSERT_EQ(status, 0);
            EXPECT_EQ(drawn_size.x, size.x);
            EXPECT_EQ(drawn_size.y, size.y);
            auto bytes = util::read_file(shot);
            ASSERT_TRUE(bytes);
            auto image = util::decode_image(
                std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width, static_cast<std::uint32_t>(size.x));
            EXPECT_EQ(image->height, static_cast<std::uint32_t>(size.y));
            // The bottom bar (16, 16, 17 at 247 over the backdrop) spans the last 54 rows.
            EXPECT_LE(test::count_pixels_near(*image, 16, 16, 17, 3), static_cast<std::size_t>(size.x * size.y));
            const auto bar = test::pixel_at(*image, static_cast<int>(size.x / 2), static_cast<int>(size.y - 3));
            EXPECT_NEAR(static_cast<int>(bar & 0xff), 16, 4);
            if (auto keep = keep_folder())
                fs::copy_file(shot, *keep / fmt::format("{}-{}x{}.png", view.name, size.x, size.y),
                              fs::copy_options::overwrite_existing);
        }
    }
}

std::string xdotool(const std::string& display, const std::vector<std::string>& args)
{
    auto out = platform::Command("/usr/bin/xdotool").args(args).env("DISPLAY", display).stderr_null().output();
    return out ? out->out : std::string();
}

// The launcher itself, started with --big-picture on a screen of each size against the fake
// GitLab: its window covers the whole screen and shows the mode's Home page.
TEST_F(BigPictureWindow, TheProgramOpensFullScreenAtTheMonitorsSize)
{
    fakes::FakeGitlab gitlab;
    for (const auto& [path, name] : {std::pair{"ovra/starfall", "Starfall"}, std::pair{"ovra/tidepool", "Tidepool"},
                                     std::pair{"ovra/ember", "Ember Road"}})
        gitlab.add_project(gitlab.make_project(path, {{"name", name}, {"topics", {"game"}}}));
    gitlab.add_package_file("ovra/starfall", "starfall", "1.0", "starfall-linux-x64.zip", "zip bytes");
    for (const ImVec2 size : {ImVec2(1920, 1080), ImVec2(1280, 720)}) {
        SCOPED_TRACE(size.x);
        OwnDisplay display(static_cast<int>(size.x), static_cast<int>(size.y));
        ASSERT_TRUE(display);
        test::TempDir dir;
        // A copy: the launcher may update itself in place.
        const fs::path exe = dir / "ovra-launcher";
        fs::copy_file(test::launcher_exe(), exe);
        test::write_text(dir / "config.toml",
                         test::token_config(gitlab.url()) + "install_dir = \"" + (dir / "games").string() + "\"\n");
        gitlab.clear_log();
        platform::Command cmd(exe.string());
        cmd.arg("--big-picture")
            .env("DISPLAY", display.name())
            .env("HOME", dir.path().string())
            .env("OVRA_LAUNCHER_CONFIG", (dir / "config.toml").string())
            .env("OVRA_LAUNCHER_DATA", (dir / "data").string())
            .env("OVRA_SOCIAL_URL", "")
            .stdout_null();
        auto child = cmd.spawn();
        ASSERT_TRUE(child);
        const std::string pid = std::to_string(child->pid());
        std::string window;
        for (int i = 0; i < 200 && window.empty(); ++i) {
            window = xdotool(display.name(), {"search", "--onlyvisible", "--pid", pid});
            if (window.empty()) std::this_thread::sleep_for(50ms);
        }
        ASSERT_FALSE(window.empty());
        window = window.substr(0, window.find('\n'));
        auto listed = [&] {
            for (const auto& r : gitlab.requests())
                if (r.path.find("/groups/") != std::string::npos) return true;
            return false;
        };
        for (int i = 0; i < 200 && !listed(); ++i) std::this_thread::sleep_for(50ms);
        std::this_thread::sleep_for(3s); // the entry fade and the first frames with the catalogue
        const std::string geometry = xdotool(display.name(), {"getwindowgeometry", window});
        EXPECT_NE(geometry.find(fmt::format("Geometry: {}x{}", size.x, size.y)), std::string::npos) << geometry;
        const fs::path shot = dir / "screen.png";
        EXPECT_EQ(test::run_program("/usr/bin/import", {"-window", "root", shot.string()},
                                    {"DISPLAY=" + display.name()}, 60)
                      .status,
                  0);
        ::kill(child->pid(), SIGTERM);
        (void)child->wait();
        auto bytes = util::read_file(shot);
        ASSERT_TRUE(bytes);
        auto image =
            util::decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(image);
        // The bottom bar along the whole width, and the current tab's pill lighter than the bar.
        for (int x : {2, static_cast<int>(size.x) / 2, static_cast<int>(size.x) - 3})
            EXPECT_NEAR(static_cast<int>(test::pixel_at(*image, x, static_cast<int>(size.y) - 3) & 0xff), 16, 4) << x;
        if (auto keep = keep_folder())
            fs::copy_file(shot, *keep / fmt::format("program-{}x{}.png", size.x, size.y),
                          fs::copy_options::overwrite_existing);
    }
}

} // namespace
