// Big picture on real screens: a virtual display of its own at 1920 × 1080 and at 1280 × 720, the
// mode drawn full screen in a real window and photographed, and the launcher program itself
// started with --big-picture against the fake GitLab.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <imgui.h>

#include "controllers/wizard.hpp"
#include "draw_fixture.hpp"
#include "ui/controllers/fake_pads.hpp"
#include "fakes/fake_gitlab.hpp"
#include "platform/process.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/toolkit/native.hpp"
#include "util/fs.hpp"
#include "util/image.hpp"
#include "ui/controllers/window_ui.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using bigpicture::Tab;

// One view of the mode: the record it is drawn from.
struct View {
    const char* name;
    std::function<void(test::PartsView&, bigpicture::BigPicture&)> set_up;
    bool menu = false;   // the overlay dims the screen
    bool wizard = false; // the setup wizard runs while it shows
};

const std::vector<View>& views();

// Draws each view full screen in one real window until the fonts have settled, photographs the
// whole screen into `folder`/<name>.png, then goes on to the next view.
class ShotApp : public toolkit::App {
public:
    ShotApp(std::shared_ptr<test::CoreParts> core, std::vector<bigpicture::BigPicture> records,
            std::vector<std::string> names, fs::path folder, std::string display, std::vector<int>* statuses,
            ImVec2* drawn)
        : core_(std::move(core)), view_(*core_, &controllers_), records_(std::move(records)), names_(std::move(names)),
          folder_(std::move(folder)), display_(std::move(display)), statuses_(statuses), drawn_(drawn)
    {
    }
    void update(const toolkit::Context& ctx) override
    {
        const ImVec2 size = ImGui::GetIO().DisplaySize;
        *drawn_ = size;
        bigpicture::BigPicture& record = records_[index_];
        if (frames_ == 0) {
            record.entered_at = ctx.now() - 10s;
            controllers_.wizard.reset();
            if (views()[index_].wizard) {
                pad::ConnectedPad pad;
                if (core_->pads)
                    if (auto pads = core_->pads->connected_pads(); !pads.empty()) pad = pads.front();
                if (pad.name.empty()) pad.name = "Xbox Wireless Controller";
                controllers_.wizard = controllers::new_wizard(pad, std::nullopt, ctx.now() - 3s);
                controllers_.wizard->capture.step = 4;
            }
        }
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(size);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
        ImGui::Begin("big picture", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        const auto layout = bigpicture::big_picture_pages(view_(), record, size.x, size.y);
        (void)bigpicture::draw_big_picture(view_(), ctx, record, layout);
        ImGui::End();
        ImGui::PopStyleVar(2);

        ++frames_;
        ++total_;
        // The screen shows the frame before this one: wait until a few frames drew with the last atlas.
        if (ctx.fonts().builds() != builds_ || ctx.fonts().wants_rebuild()) settled_ = 0;
        builds_ = ctx.fonts().builds();
        if (++settled_ >= 6 && frames_ >= 24) {
            const fs::path shot = folder_ / (names_[index_] + ".png");
            statuses_->push_back(
                test::run_program("/usr/bin/import", {"-window", "root", shot.string()}, {"DISPLAY=" + display_}, 60)
                    .status);
            frames_ = settled_ = 0;
            if (++index_ == records_.size()) ctx.close();
        }
        if (total_ > 3000) ctx.close();
        ctx.request_repaint_after(10ms);
    }

private:
    std::shared_ptr<test::CoreParts> core_;
    controllers::ControllersUi controllers_; // the controllers window's records (the setup wizard)
    test::PartsView view_;
    std::vector<bigpicture::BigPicture> records_;
    std::vector<std::string> names_;
    fs::path folder_;
    std::string display_;
    std::vector<int>* statuses_;
    ImVec2* drawn_;
    std::size_t index_ = 0;
    int frames_ = 0;
    int total_ = 0;
    int settled_ = 0;
    std::uint64_t builds_ = 0;
};

// Where kept pictures go: OVRA_KEEP_SCREENSHOT names a folder here (one PNG per view and size).
std::optional<fs::path> keep_folder()
{
    const char* keep = std::getenv("OVRA_KEEP_SCREENSHOT");
    if (!keep || !*keep) return std::nullopt;
    fs::create_directories(keep);
    return fs::path(keep);
}

// A picture that looks like art: a sky in two colours of its own, a sun and hills.
launcher::ArtImage sample_art(int w, int h, int seed)
{
    util::RgbaImage img{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4))};
    const float hue = static_cast<float>(seed) * 0.13f;
    const auto channel = [&](float phase, float t) {
        return static_cast<std::uint8_t>(std::clamp(127.5f + 110.f * std::cos(6.2832f * (hue + phase) + 2.2f * t), 0.f, 255.f));
    };
    const float sun_x = 0.7f * static_cast<float>(w), sun_y = 0.3f * static_cast<float>(h), sun_r = 0.12f * static_cast<float>(std::max(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float t = static_cast<float>(y) / static_cast<float>(h);
            std::uint8_t* p = &img.pixels[static_cast<std::size_t>((y * w + x) * 4)];
            p[0] = channel(0.0f, t), p[1] = channel(0.33f, t), p[2] = channel(0.67f, t), p[3] = 255;
            const float dx = static_cast<float>(x) - sun_x, dy = static_cast<float>(y) - sun_y;
            if (dx * dx + dy * dy < sun_r * sun_r) p[0] = 250, p[1] = 220, p[2] = 140;
            const float hill = 0.72f + 0.08f * std::sin(static_cast<float>(x) / static_cast<float>(w) * 9.f + hue * 5.f);
            if (t > hill) p[0] = static_cast<std::uint8_t>(p[0] / 4), p[1] = static_cast<std::uint8_t>(p[1] / 3),
                          p[2] = static_cast<std::uint8_t>(p[2] / 4);
        }
    return std::make_shared<const util::RgbaImage>(std::move(img));
}

// The sample library's records, its installs in a folder that lives as long as they do.
std::shared_ptr<test::CoreParts> sample_library()
{
    struct Library {
        test::CoreParts core;
        test::Installs install{core};
    };
    const auto library = std::make_shared<Library>();
    test::CoreParts& core = library->core;
    core.set_apps({test::sample_app("starfall", "Starfall"), test::sample_app("moonrise", "Moonrise Tactics"),
                 test::sample_app("tidepool", "Tidepool"), test::sample_app("ember", "Ember Road"),
                 test::sample_app("quill", "Quill Notes"), test::sample_app("lantern", "Lantern Keeper"),
                 test::sample_app("orbit", "Orbit Kart"), test::sample_app("mossy", "Mossy Hollow")});
    auto& apps = core.apps;
    for (auto& e : apps) e.newest = test::sample_build(e.app.id, "1.4.0");
    apps[0].app.description = "A space trading game among falling stars.";
    library->install("starfall", "1.3.0");
    library->install("tidepool", "1.4.0");
    library->install("quill", "1.4.0");
    core.state.favorites = {"tidepool", "starfall"};
    apps[4].job.state = launcher::InstallJob::Downloading{0.43f};
    // Art for most of them (two keep their placeholders): covers, and heroes for the first three.
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (i == 3 || i == 6) continue;
        apps[i].art_images[art::index(art::ArtKind::Cover)] = sample_art(300, 400, static_cast<int>(i));
        if (i < 3) apps[i].art_images[art::index(art::ArtKind::Hero)] = sample_art(1600, 600, static_cast<int>(i));
    }
    return std::shared_ptr<test::CoreParts>(library, &library->core);
}

const std::vector<View>& views()
{
    static const std::vector<View> all = {
        {"home", [](test::PartsView&, bigpicture::BigPicture&) {}},
        {"library", [](test::PartsView&, bigpicture::BigPicture& r) { r.tab = Tab::Library; }},
        {"store",
         [](test::PartsView&, bigpicture::BigPicture& r) {
             r.tab = Tab::Store;
             r.tab_focus[2].col = 3;
         }},
        {"app-page",
         [](test::PartsView&, bigpicture::BigPicture& r) {
             r.tab = Tab::Store;
             r.details = bigpicture::AppDetails{"starfall", {}};
         }},
        {"quick-menu",
         [](test::PartsView&, bigpicture::BigPicture& r) {
             r.menu = bigpicture::big_picture_menu();
             r.menu->selected = 2;
         },
         true},
        {"controller-settings",
         [](test::PartsView& view, bigpicture::BigPicture& r) {
             r.tab = Tab::Library;
             r.menu = bigpicture::controller_menu(view(), bigpicture::SettingsScope::app("starfall"));
         },
         true},
        {"wizard",
         [](test::PartsView& view, bigpicture::BigPicture& r) {
             r.menu = bigpicture::controller_menu(view(), bigpicture::SettingsScope::global());
         },
         true, true},
    };
    return all;
}

class BigPictureWindow : public test::DisplayTest {
protected:
    // Every view on a screen of this size, photographed in one full-screen window.
    void screens(ImVec2 size)
    {
        test::OwnDisplay display(static_cast<int>(size.x), static_cast<int>(size.y));
        ASSERT_TRUE(display) << "no X server of our own";
        test::TempDir dir;
        std::vector<int> statuses;
        std::vector<std::string> names;
        for (const View& view : views()) names.push_back(view.name);
        test::ScopedEnv env("DISPLAY", display.name());
        // One pad, its left stick pushed up and right, so the controller column shows it live.
        test::FakePads pads;
        pads.plug(0, "Xbox Wireless Controller");
        ImVec2 drawn;
        auto result = toolkit::run_native(
            "bp-shot", toolkit::NativeOptions{.title = "big picture", .fullscreen = true},
            [&](const toolkit::Context& ctx) -> std::unique_ptr<toolkit::App> {
                ui::install_fonts(ctx);
                const std::shared_ptr<test::CoreParts> core = sample_library();
                core->pads.emplace(pads.reader());
                test::eventually([&] { return !core->pads->connected_pads().empty(); });
                pads.axis(0, 0, 20000);
                pads.axis(0, 1, -20000);
                pads.button(0, 0, true);
                std::vector<bigpicture::BigPicture> records;
                test::PartsView parts(*core);
                for (const View& view : views()) view.set_up(parts, records.emplace_back());
                return std::make_unique<ShotApp>(core, std::move(records), names, dir.path(), display.name(), &statuses,
                                                 &drawn);
            });
        ASSERT_TRUE(result) << result.error().to_string();
        // The window covered the whole screen.
        EXPECT_EQ(drawn.x, size.x);
        EXPECT_EQ(drawn.y, size.y);
        ASSERT_EQ(statuses.size(), views().size());
        for (std::size_t i = 0; i < views().size(); ++i) {
            const View& view = views()[i];
            SCOPED_TRACE(view.name);
            EXPECT_EQ(statuses[i], 0);
            const fs::path shot = dir / (std::string(view.name) + ".png");
            auto bytes = util::read_file(shot);
            ASSERT_TRUE(bytes);
            auto image =
                util::decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
            ASSERT_TRUE(image);
            EXPECT_EQ(image->width, static_cast<std::uint32_t>(size.x));
            EXPECT_EQ(image->height, static_cast<std::uint32_t>(size.y));
            const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
            // The bottom bar along the whole width: (16, 16, 17), under the dim (× 85 / 255) with a menu.
            for (int x : {2, w / 2, w - 3})
                EXPECT_NEAR(static_cast<int>(test::pixel_at(*image, x, h - 3) & 0xff), view.menu ? 5 : 16, 3) << x;
            // A menu's panel sits in the middle of the screen.
            if (view.menu) {
                const auto middle = test::pixel_at(*image, w / 2 + 40, h / 2 + 200 > h - 60 ? h / 2 : h / 2 + 100);
                EXPECT_EQ(middle & 0x00ffffff, IM_COL32(0x1c, 0x1e, 0x25, 0) & 0x00ffffff) << std::hex << middle;
            }
            if (auto keep = keep_folder())
                fs::copy_file(shot, *keep / fmt::format("{}-{}x{}.png", view.name, w, h),
                              fs::copy_options::overwrite_existing);
        }
    }
};

TEST_F(BigPictureWindow, ScreensAt1920x1080) { screens(ImVec2(1920, 1080)); }
TEST_F(BigPictureWindow, ScreensAt1280x720) { screens(ImVec2(1280, 720)); }

std::string xdotool(const std::string& display, const std::vector<std::string>& args)
{
    auto out = platform::Command("/usr/bin/xdotool").args(args).env("DISPLAY", display).stderr_null().output();
    return out ? out->out : std::string();
}

// Looks every 50 ms until `done` holds; false after `limit`, which only catches what never
// happens: on a loaded 2-core machine the program's start and its first software-drawn frames
// take many seconds.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 60s)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(50ms);
    }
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
        test::OwnDisplay display(static_cast<int>(size.x), static_cast<int>(size.y));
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
        EXPECT_TRUE(eventually([&] {
            window = xdotool(display.name(), {"search", "--onlyvisible", "--pid", pid});
            return !window.empty();
        }));
        if (window.empty()) ::kill(child->pid(), SIGTERM);
        ASSERT_FALSE(window.empty());
        window = window.substr(0, window.find('\n'));
        EXPECT_TRUE(eventually([&] {
            for (const auto& r : gitlab.requests())
                if (r.path.find("/groups/") != std::string::npos) return true;
            return false;
        })) << "the catalogue was never listed";
        // The bottom bar along the whole width, and the current tab's pill lighter than the bar.
        const int bar_xs[] = {2, static_cast<int>(size.x) / 2, static_cast<int>(size.x) - 3};
        auto bar_blue = [&](const util::RgbaImage& image, int x) {
            return static_cast<int>(test::pixel_at(image, x, static_cast<int>(size.y) - 3) & 0xff);
        };
        // The entry fade and the first frames with the catalogue take a while: the screen is
        // photographed until they are over (or the wait gives up), then looked at.
        const fs::path shot = dir / "screen.png";
        const std::string full = fmt::format("Geometry: {}x{}", size.x, size.y);
        std::string geometry;
        std::optional<util::RgbaImage> image;
        int import_status = -1;
        eventually([&] {
            geometry = xdotool(display.name(), {"getwindowgeometry", window});
            import_status = test::run_program("/usr/bin/import", {"-window", "root", shot.string()},
                                              {"DISPLAY=" + display.name()}, 60)
                                .status;
            if (import_status != 0) return false;
            auto bytes = util::read_file(shot);
            if (!bytes) return false;
            auto decoded =
                util::decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size()));
            if (!decoded) return false;
            image = std::move(*decoded);
            if (geometry.find(full) == std::string::npos) return false;
            return std::all_of(std::begin(bar_xs), std::end(bar_xs),
                               [&](int x) { return std::abs(bar_blue(*image, x) - 16) <= 4; });
        });
        ::kill(child->pid(), SIGTERM);
        (void)child->wait();
        EXPECT_NE(geometry.find(full), std::string::npos) << geometry;
        EXPECT_EQ(import_status, 0);
        ASSERT_TRUE(image);
        for (int x : bar_xs) EXPECT_NEAR(bar_blue(*image, x), 16, 4) << x;
        if (auto keep = keep_folder())
            fs::copy_file(shot, *keep / fmt::format("program-{}x{}.png", size.x, size.y),
                          fs::copy_options::overwrite_existing);
    }
}

// Big picture entered from the normal window where no window manager carries out the switch to
// full screen (as on this virtual display): the frame lays out in the window it draws in, which
// covers the monitor, and leaving gives the normal window back at its own size.
TEST_F(BigPictureWindow, EnteredFromAWindowItLaysOutInTheWindowItDrawsIn)
{
    test::OwnDisplay display(1600, 1000);
    ASSERT_TRUE(display) << "no X server of our own";
    test::ScopedEnv env("DISPLAY", display.name());
    struct Seen {
        ImVec2 laid_out;      // the frame's display size in window units
        std::string geometry; // the window's own, as the X server has it
    };
    std::vector<Seen> seen; // in big picture, then back in the normal window

    class EnterApp : public toolkit::App {
    public:
        EnterApp(std::shared_ptr<test::CoreParts> core, std::string display, std::vector<Seen>* seen)
            : core_(std::move(core)), view_(*core_, &controllers_), display_(std::move(display)), seen_(seen)
        {
        }
        void update(const toolkit::Context& ctx) override
        {
            ++frames_;
            if (frames_ == 2) bigpicture::enter(big_picture_, ctx, true);
            std::vector<pad::NavEvent> queued;
            if (big_picture_) (void)view_.frame(big_picture_, ctx, queued);
            if (frames_ == 30 || frames_ == 60) {
                const ImGuiIO& io = ImGui::GetIO();
                seen_->push_back({ImVec2(io.DisplaySize.x * io.DisplayFramebufferScale.x,
                                         io.DisplaySize.y * io.DisplayFramebufferScale.y),
                                  xdotool(display_, {"search", "--name", "bp-windowed", "getwindowgeometry"})});
                if (frames_ == 30) bigpicture::exit(big_picture_, ctx);
            }
            if (frames_ >= 60) ctx.close();
            ctx.request_repaint_after(10ms);
        }

    private:
        std::shared_ptr<test::CoreParts> core_;
        controllers::ControllersUi controllers_;
        test::PartsView view_;
        bigpicture::Record big_picture_;
        std::string display_;
        std::vector<Seen>* seen_;
        int frames_ = 0;
    };

    auto result = toolkit::run_native(
        "bp-windowed", toolkit::NativeOptions{.title = "bp-windowed", .width = 1180, .height = 720},
        [&](const toolkit::Context& ctx) -> std::unique_ptr<toolkit::App> {
            ui::install_fonts(ctx);
            return std::make_unique<EnterApp>(sample_library(), display.name(), &seen);
        });
    ASSERT_TRUE(result) << result.error().to_string();
    ASSERT_EQ(seen.size(), 2u);
    // Points times the zoom (1000 / 720) give window units again, up to the float's rounding.
    EXPECT_NEAR(seen[0].laid_out.x, 1600, 0.01);
    EXPECT_NEAR(seen[0].laid_out.y, 1000, 0.01);
    EXPECT_NE(seen[0].geometry.find("Geometry: 1600x1000"), std::string::npos) << seen[0].geometry;
    EXPECT_NEAR(seen[1].laid_out.x, 1180, 0.01);
    EXPECT_NEAR(seen[1].laid_out.y, 720, 0.01);
    EXPECT_NE(seen[1].geometry.find("Geometry: 1180x720"), std::string::npos) << seen[1].geometry;
}

} // namespace
