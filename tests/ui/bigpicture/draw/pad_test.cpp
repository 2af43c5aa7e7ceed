// A pad drives big picture mode end to end: joystick records written into a FIFO that stands in
// for /dev/input/js0 go through the reader thread and the pad pump into the mode's frame, over an
// application whose catalogue and downloads come from the fake GitLab.

#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <imgui.h>

#include "controllers/pad_reader.hpp"
#include "controllers/wizard.hpp"
#include "fakes/fake_gitlab.hpp"
#include "../app_view.hpp"
#include "install/archive_fixtures.hpp"
#include "main/app.hpp"
#include "main/frame_view.hpp"
#include "main/interface.hpp"
#include "support/app_fixture.hpp"
#include "support/test_support.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/controller/mod/pump.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/window.hpp"
#include "util/fs.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One joystick device as a FIFO, with its name and vendor under a /sys/class/input of its own.
class FakePad {
public:
    explicit FakePad(const test::TempDir& dir) : paths{dir / "dev/input", dir / "sys/class/input"}
    {
        fs::create_directories(paths.dev);
        const fs::path device = paths.sys / "js0" / "device";
        fs::create_directories(device / "id");
        test::write_text(device / "name", "Xbox Wireless Controller\n");
        test::write_text(device / "id" / "vendor", "045e\n");
        const fs::path fifo = paths.dev / "js0";
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Read and write, so that the open never waits and the pad stays plugged in.
        writer_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(writer_, 0);
    }
    ~FakePad()
    {
        if (writer_ >= 0) ::close(writer_);
    }
    FakePad(const FakePad&) = delete;
    FakePad& operator=(const FakePad&) = delete;

    void record(std::uint8_t type, std::uint8_t number, std::int16_t value)
    {
        js_event e{};
        e.time = 1;
        e.value = value;
        e.type = type;
        e.number = number;
        ASSERT_EQ(::write(writer_, &e, sizeof e), static_cast<ssize_t>(sizeof e));
    }
    void press(std::uint8_t button)
    {
        record(JS_EVENT_BUTTON, button, 1);
        record(JS_EVENT_BUTTON, button, 0);
    }
    void dpad_right()
    {
        record(JS_EVENT_AXIS, 6, 32767);
        record(JS_EVENT_AXIS, 6, 0);
    }
    void dpad_left()
    {
        record(JS_EVENT_AXIS, 6, -32767);
        record(JS_EVENT_AXIS, 6, 0);
    }
    // Bytes written that the reader has not taken yet.
    int unread() const
    {
        int n = 0;
        return ::ioctl(writer_, FIONREAD, &n) == 0 ? n : -1;
    }

    pad::DevicePaths paths;

private:
    int writer_ = -1;
};

TEST(BigPicturePad, MoveToATileOpenItInstallAndSeeTheProgress)
{
    test::TempDir dir;
    test::ScopedEnv tmpdir{"TMPDIR", (dir / "tmp").string()};
    fs::create_directories(dir / "tmp");
    fakes::FakeGitlab gitlab;
    gitlab.add_project(gitlab.make_project("ovra/alpha", {{"name", "Alpha"}, {"topics", {"game"}}}));
    gitlab.add_project(gitlab.make_project("ovra/beta", {{"name", "Beta"}, {"topics", {"game"}}}));
    fixture::write_archive(dir / "beta.zip", fixture::Format::Zip, {fixture::Entry::exe("bin/game", "game 1.0")});
    for (const char* id : {"alpha", "beta"})
        gitlab.add_package_file(fmt::format("ovra/{}", id), id, "1.0", fmt::format("{}-linux-x64.zip", id),
                                util::read_file(dir / "beta.zip").value());
    // A slow download, so the progress is there to be seen.
    const std::string download = "/api/v4/projects/ovra%2Fbeta/packages/generic/beta/1.0/beta-linux-x64.zip";
    gitlab.script("GET", download, {.body = util::read_file(dir / "beta.zip").value(),
                                    .content_type = "application/zip",
                                    .byte_interval = 15ms});

    toolkit::Headless ui(toolkit::Headless::Options{.display = ImVec2(1280, 720), .setup = ui::install_fonts});
    test::AppFixture fx(ui.ctx(), test::token_config(gitlab.url()));
    auto& app = fx.app();
    ASSERT_TRUE(fx.pump_until([&] {
        return app.apps.size() == 2 && app.apps[0].builds_loaded && app.apps[1].builds_loaded;
    }));
    std::size_t beta = app.apps[0].app.id == "beta" ? 0 : 1;

    FakePad pad(dir);
    app.pads.emplace(pad::start_pad_reader(ui.ctx().repaint(), "", pad::ReaderOptions{pad.paths, {}}));
    ui::FrameUi frame_ui;
    bigpicture::enter(frame_ui.big_picture, ui.ctx(), false);
    ASSERT_TRUE(frame_ui.big_picture);

    // The window's callbacks as the program's are: the pads' input before the frame, the core's
    // frame step, then the interface's frame over the application.
    ui::Window window(frame_ui, ui.ctx());
    ui.set_raw_input_hook([&](const toolkit::Context&) { window.input(launcher::frame_view(app)); });
    auto frame = [&] {
        ui.frame([&](const toolkit::Context& ctx) {
            app.frame_step(ctx.now(), frame_ui.big_picture != nullptr);
            launcher::run_frame(app, window);
        });
    };
    // Frames until the condition holds (the reader thread delivers on its own time).
    // Generous: the whole suite may be running beside it.
    auto until = [&](const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            frame();
            if (done()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    ASSERT_TRUE(until([&] { return !app.pads->connected_pads().empty(); }));
    // The pad is in use: the chips and hints switch to its buttons.
    ASSERT_TRUE(until([&] { return ui.find_text("LB") && ui.find_text("RB"); }));

    // RB twice: Library, then Store, where both apps are tiles (by name: Alpha, Beta).
    pad.press(pad::button::RightBumper);
    ASSERT_TRUE(until([&] { return frame_ui.big_picture->tab == bigpicture::Tab::Library; }));
    pad.press(pad::button::RightBumper);
    ASSERT_TRUE(until([&] { return frame_ui.big_picture->tab == bigpicture::Tab::Store; }));
    ASSERT_TRUE(frame_ui.big_picture->focus_in_page);

    // Right to Beta's tile: the highlight glides onto it.
    pad.dpad_right();
    ASSERT_TRUE(until([&] { return frame_ui.big_picture->tab_focus[2].col == 1; }));
    const float beta_left = 64 + 196.8f;
    ASSERT_TRUE(until([&] {
        return frame_ui.big_picture->highlight && std::abs(frame_ui.big_picture->highlight->min_x - (beta_left - 168 * 0.03f)) < 1;
    }));

    // A setup wizard left running: the pad moves nothing until it ends (the wizard's overlay shows).
    frame_ui.controllers.wizard = controllers::new_wizard(app.pads->connected_pads().front(), std::nullopt, ui.now());
    pad.dpad_left();
    pad.press(0);
    ASSERT_TRUE(until([&] { return pad.unread() == 0; }));
    for (int i = 0; i < 10; ++i) {
        frame();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(ui.find_text_containing("SET UP XBOX WIRELESS CONTROLLER"));
    EXPECT_EQ(frame_ui.big_picture->tab_focus[2].col, 1u);
    EXPECT_FALSE(frame_ui.big_picture->details);
    ui.key(ImGuiKey_Escape, true);
    frame();
    ui.key(ImGuiKey_Escape, false);
    ASSERT_FALSE(frame_ui.controllers.wizard);
    EXPECT_EQ(frame_ui.big_picture->tab, bigpicture::Tab::Store) << "the Escape that ended it went nowhere else";
    EXPECT_TRUE(frame_ui.big_picture->focus_in_page);
    pad.dpad_left();
    ASSERT_TRUE(until([&] { return frame_ui.big_picture->tab_focus[2].col == 0; }));
    pad.dpad_right();
    ASSERT_TRUE(until([&] { return frame_ui.big_picture->tab_focus[2].col == 1; }));

    // A opens its page, whose first button installs.
    pad.press(0);
    ASSERT_TRUE(until([&] { return frame_ui.big_picture->details && frame_ui.big_picture->details->app_id == "beta"; }));
    ASSERT_TRUE(until([&] { return ui.find_text("↓  Install") != nullptr; }));
    pad.press(0);
    ASSERT_TRUE(until([&] { return app.apps[beta].job.is<launcher::InstallJob::Downloading>(); }));
    // The progress on screen: the chip reads "Downloading n%" with the job's own fraction.
    ASSERT_TRUE(until([&] {
        const auto* chip = ui.find_text_containing("Downloading ");
        const auto* job = std::get_if<launcher::InstallJob::Downloading>(&app.apps[beta].job.state);
        return chip && job && chip->text == bigpicture::pages::tile_action_label(launcher::core_view(app), beta).text;
    }));

    // The controller settings list the pad by family and name.
    frame_ui.big_picture->menu = bigpicture::controller_menu(test::AppView(app)(), bigpicture::SettingsScope::global());
    ASSERT_TRUE(until([&] { return ui.find_text_containing("Xbox  ·  Xbox Wireless Controller") != nullptr; }));
    EXPECT_FALSE(ui.find_text("No controller connected"));
    // With a pad in use the hints show round button glyphs, not key chips.
    EXPECT_TRUE(ui.find_text("A"));
    EXPECT_FALSE(ui.find_text("Enter"));
    // The column's figure is live: painting it makes the pump ask the reader for fast polls, so a
    // stick that moves reaches the figure at once.
    pad.record(JS_EVENT_AXIS, 3, 32767);
    ASSERT_TRUE(until([&] { return app.pads->connected_pads().front().right_x == 1; }));
    EXPECT_TRUE(frame_ui.controllers.pad_view_requested);
    pad.record(JS_EVENT_AXIS, 3, 0);
    frame_ui.big_picture->menu.reset();
    frame();
    frame();
    EXPECT_FALSE(frame_ui.controllers.pad_view_requested) << "no column, no fast polls";

    app.cancel_install(beta);
    ASSERT_TRUE(until([&] { return app.apps[beta].job.is<launcher::InstallJob::None>(); }));
}

} // namespace
