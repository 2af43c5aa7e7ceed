#include "support/app_fixture.hpp"

#include <fstream>

#include <fmt/format.h>

#include "ui/kit.hpp"
#include "ui/window.hpp"

namespace test {

CatalogApp sample_app(std::string id, std::string name)
{
    CatalogApp app;
    app.project = "ovra/" + id;
    app.package = id;
    app.id = std::move(id);
    app.name = std::move(name);
    app.ref = "main";
    app.topics = {"game"};
    return app;
}

gitlab::Build sample_build(const std::string& id, std::string version)
{
    gitlab::Build build;
    build.file_name = fmt::format("{}-{}-linux-x64.zip", id, version);
    build.url = fmt::format("http://127.0.0.1:9/{}", build.file_name);
    build.version = std::move(version);
    build.os = platform::Os::Linux;
    build.cpu = platform::Cpu::X64;
    return build;
}

std::string offline_config()
{
    return "gitlab_url = \"http://127.0.0.1:9\"\ngroup = \"ovra\"\n";
}

std::string token_config(const std::string& gitlab_url, const std::string& group)
{
    return fmt::format("gitlab_url = \"{}\"\ngroup = \"{}\"\ntoken = \"test-token\"\n", gitlab_url, group);
}

AppFixture::AppFixture(const toolkit::Context& ctx, const std::string& config_text)
{
    std::filesystem::create_directories(config_path().parent_path());
    std::filesystem::create_directories(data_dir());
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
    app_ = ui::make_app(ctx, false, std::move(options));
}

void AppFixture::restart(const toolkit::Context& ctx)
{
    app_->on_exit();
    app_.reset();
    start(ctx);
}

AppFixture::~AppFixture() = default;

void AppFixture::set_apps(const std::vector<CatalogApp>& apps)
{
    auto& app = *app_;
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
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    app_->state.installed[id] = launcher::Installed{version, program};
    app_->missing_programs.erase(id);
    ++app_->generation; // as the install's job event counts it
}

} // namespace test
