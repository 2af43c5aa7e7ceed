#pragma once
// The real launcher as a child against the fake GitLab's sample (token "demo-token"), its
// configuration, data and home in a test's folder, with no social server, on the test display.

#include <string>

#include "fakes/fake_gitlab.hpp"
#include "platform/process.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"

namespace test {

// The configuration the launcher reads from `dir` / "config.toml".
inline std::string sample_config(const fakes::FakeGitlab& gitlab, const TempDir& dir)
{
    return "gitlab_url = \"" + gitlab.url() + "\"\ngroup = \"ovra\"\ntoken = \"demo-token\"\ninstall_dir = \"" +
           (dir / "games").string() + "\"\nsocial_url = \"\"\n";
}

// Writes that configuration and returns the command; the caller adds its own settings and spawns it.
inline platform::Command sample_launcher(const fakes::FakeGitlab& gitlab, const TempDir& dir)
{
    write_text(dir / "config.toml", sample_config(gitlab, dir));
    platform::Command cmd(launcher_exe().string());
    cmd.env("DISPLAY", virtual_display())
        .env("HOME", dir.path().string())
        .env("OVRA_LAUNCHER_CONFIG", (dir / "config.toml").string())
        .env("OVRA_LAUNCHER_DATA", (dir / "data").string())
        .env("OVRA_SOCIAL_URL", "");
    return cmd;
}

} // namespace test
