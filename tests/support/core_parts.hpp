#pragma once
// The records a page reads of the core, owned by the test, and the view of them the page takes:
// no application object, no threads, no folders.
//
//   test::CoreParts core;
//   core.set_apps({test::sample_app("alpha", "Alpha")});
//   ui.frame([&](const toolkit::Context& ctx) { stats::draw_page_at(core.view(), ctx, actions, now, utc); });

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "controllers/pad_reader.hpp"
#include "gitlab/records.hpp"
#include "main/core_view.hpp"
#include "main/launch.hpp"
#include "main/library_state.hpp"
#include "presence/presence.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "social/hub/hub.hpp"
#include "social/who.hpp"

namespace test {

// A catalogue record of a package-registry app in the group "ovra".
CatalogApp sample_app(std::string id, std::string name);
// A Linux x64 build of the app.
gitlab::Build sample_build(const std::string& id, std::string version);

// "gitlab_url" and "group" only: no token, so the library stays signed out.
std::string offline_config();
// A configuration with a token for the GitLab at `gitlab_url`.
std::string token_config(const std::string& gitlab_url, const std::string& group = "ovra");
// The configuration record of this text (a test's own text, which parses).
Config parsed_config(const std::string& text = offline_config());

struct CoreParts {
    std::vector<launcher::LibraryEntry> apps;
    launcher::State state;
    launcher::LibraryState library;
    std::set<std::string> missing_programs;
    launcher::Launching busy;
    // No LAN threads: a test marks games running through the record's own calls.
    presence::PresenceState presence =
        presence::PresenceState::start(util::Repaint{}, false, presence::LanOptions::off());
    std::set<std::string> unseen_updates;
    std::optional<Config> config;
    std::filesystem::path install_dir = "/nonexistent/games";
    std::uint64_t generation = 0;
    bool gitlab_access = false;
    std::optional<social::Who> server_user;
    bool signed_in_with_gitlab = false;
    std::optional<hub::Hub> hub;
    std::optional<pad::PadReader> pads; // none: no joystick reader

    launcher::CoreView view() const;
    // Fresh entries (placeholders made, nothing installed) and a ready library.
    void set_apps(const std::vector<CatalogApp>& list);
    // The app recorded installed at `version`, its program present at the last look.
    void install(const std::string& id, const std::string& version);
};

// The app recorded installed at `version` with its program file written under the core's
// install_dir, which the test points at a folder of its own: an update is only due over a program
// that is there (State::update_available looks at the file).
void install_program(CoreParts& core, const std::string& id, const std::string& version);

} // namespace test
