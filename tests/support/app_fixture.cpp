/*
 * Runs a real LauncherApp for tests on top of a temporary folder. The constructor lays down
 * folders, configuration file and environment variables first, and start then creates the
 * application over them; restart repeats only that second half, so what lies on disk carries over.
 * set_apps and install write straight into the application's records and raise its generation,
 * with no job run. The two free functions drive a frame, or its drain alone, with the window's
 * part joined in.
 */
#include "support/app_fixture.hpp"

#include <fstream>

#include <fmt/format.h>

#include "main/drain.hpp"
#include "main/interface.hpp"
#include "ui/frame.hpp"
#include "ui/kit.hpp"
#include "ui/window.hpp"

namespace test {

void run_frame(launcher::LauncherApp& app, ui::FrameUi& own, const toolkit::Context& ctx)
{
    // Made anew for each frame, so nothing kept in the Window object itself reaches the next one;
    // lasting interface state belongs in `own`.
    ui::Window window(own, ctx);
    launcher::run_frame(app, window);
}

void apply_actions(launcher::LauncherApp& app, ui::FrameUi& own, ui::Actions actions)
{
    launcher::apply_actions(app, std::move(actions), [&](const launcher::CoreView& now, const ui::UiAction& action) {
        ui::interface_step(own, now, action, app.window);
    });
}

AppFixture::AppFixture(const toolkit::Context& ctx, const std::string& config_text)
{
    std::filesystem::create_directories(config_path().parent_path());
    std::filesystem::create_directories(data_dir());
    // install_dir is appended straight after the caller's text, so that text must end with a
    // newline and must not leave a TOML table open, or the key would land inside that table.
    write_text(config_path(), config_text + fmt::format("install_dir = \"{}\"\n", install_dir().string()));
    env_.push_back(std::make_unique<ScopedEnv>("OVRA_LAUNCHER_CONFIG", config_path().string()));
    env_.push_back(std::make_unique<ScopedEnv>("OVRA_LAUNCHER_DATA", data_dir().string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", (dir_ / "xdg-data").string()));
    env_.push_back(std::make_unique<ScopedEnv>("GITLAB_TOKEN", std::nullopt));
    env_.push_back(std::make_unique<ScopedEnv>("OVRA_SOCIAL_URL", ""));
    env_.push_back(std::make_unique<ScopedEnv>("OVRA_DEV_USER", std::nullopt));
    start(ctx);
}

void AppFixture::start(const toolkit::Context& ctx)
{
    launcher::LauncherApp::StartOptions options;
    options.lan = presence::LanOptions::off();
    options.program = std::optional<std::filesystem::path>();
    ui::start_interface(ctx);
    app_ = launcher::LauncherApp::create(ui::window_link(ctx), std::move(options));
}

void AppFixture::restart(const toolkit::Context& ctx)
{
    // The old object must be gone before start runs: the assignment there creates the new
    // application before it drops the old one, so without the reset two would be alive on the same
    // folders.
    app_->on_exit();
    app_.reset();
    start(ctx);
}

// Members go in reverse order of declaration: the application first, then the environment guards,
// then the folder it worked in.
AppFixture::~AppFixture() = default;

void AppFixture::set_apps(const std::vector<CatalogApp>& apps)
{
    auto& app = *app_;
    // state.installed is left alone, so install may come before or after this call.
    app.apps.clear();
    for (const CatalogApp& record : apps) app.apps.emplace_back(record);
    app.library.state = ui::LibraryState::Ready{};
    ++app.generation; // as the catalogue's job event counts it
}

void AppFixture::install(const std::string& id, const std::string& version)
{
    const auto program = install_dir() / id / "game";
    std::filesystem::create_directories(program.parent_path());
    write_text(program, "#!/bin/sh\n");
    // Replaces the mode with owner read, write and execute (0700); a freshly written file would
    // normally lack the execute bit.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    app_->state.installed[id] = launcher::Installed{version, program};
    app_->missing_programs.erase(id);
    ++app_->generation; // as the install's job event counts it
}

} // namespace test
