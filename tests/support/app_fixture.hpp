#pragma once
// A launcher application object in a folder of its own, for page and frame tests: the data folder,
// config.toml and the install folder live in a temporary folder, the LAN threads stay off and the
// program counts as a development build (no self-update). With the default configuration there is
// no GitLab access (the welcome page); set_apps fills a ready library without any server.
//
//   toolkit::Headless ui(ui::install_fonts);
//   test::AppFixture fx(ui.ctx());
//   fx.set_apps({test::sample_app("alpha", "Alpha")});
//   ui.frame([&](const toolkit::Context& ctx) { stats::draw_page(launcher::core_view(fx.app()), ctx, actions); });
//
// A test of the whole window drives its frames as the program does: test::run_frame(fx.app(), own,
// ctx) runs the interface over `own` (ui::Window) through the core's launcher::run_frame, which
// draws from the core's view and drains what the frame pushed; test::apply_actions(fx.app(), own,
// actions) is that drain alone, with the window's part of each action.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "main/app.hpp"
#include "main/frame_view.hpp"
#include "support/core_parts.hpp"
#include "support/test_support.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/actions.hpp"

namespace ui {
struct FrameUi;
}

namespace test {

// One frame of the whole window over the application, as the program's window runs it (without
// the application's frame step, which a test calls when it wants it).
void run_frame(launcher::LauncherApp& app, ui::FrameUi& own, const toolkit::Context& ctx);
// The core's drain of `actions` with the window's part of each, as in a frame.
void apply_actions(launcher::LauncherApp& app, ui::FrameUi& own, ui::Actions actions);

class AppFixture {
public:
    explicit AppFixture(const toolkit::Context& ctx, const std::string& config_text = offline_config());
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    launcher::LauncherApp& app() { return *app_; }
    const TempDir& dir() const { return dir_; }
    std::filesystem::path config_path() const { return dir_ / "config" / "config.toml"; }
    std::filesystem::path data_dir() const { return dir_ / "data"; }
    std::filesystem::path install_dir() const { return dir_ / "games"; }

    // Replaces the list with fresh entries (placeholders made, nothing installed) and makes the
    // library ready.
    void set_apps(const std::vector<CatalogApp>& apps);
    // Marks the app installed at `version` with a program file in the install folder.
    void install(const std::string& id, const std::string& version);
    // Closes the application object as the window's end does (on_exit, then its end) and starts a
    // new one on the same folders and environment: the program's next start.
    void restart(const toolkit::Context& ctx);
    // Applies job events as they arrive until `done` holds or the time is up; false on time-out.
    // The limit only catches what never happens: a busy 2-core machine running the whole suite
    // took 18 s for work that takes 4 s alone.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(45));

private:
    void start(const toolkit::Context& ctx);

    TempDir dir_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::unique_ptr<launcher::LauncherApp> app_;
};

} // namespace test
