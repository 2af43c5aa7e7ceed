#pragma once
// What a page reads of the core, and nothing it could change: the app list, the persisted state,
// how far the library is, the installs whose program is gone, the apps being launched or running,
// who is signed in, the hub and the configuration. The core builds one per frame from the
// application (core_view); a page test builds one from the few records it makes. A page that
// reads a store of its own (the size cache, the patch notes, the versions) gets that store beside
// this view, in its own view struct.
//
// Everything here is borrowed: a view lives for the frame that built it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct Config;

namespace hub {
class Hub;
}
namespace pad {
class PadReader;
}
namespace presence {
class PresenceState;
}
namespace social {
struct Who;
}

namespace launcher {

struct State;
struct LibraryEntry;
struct LibraryState;
class Launching;
class LauncherApp;

struct CoreView {
    const std::vector<LibraryEntry>& apps;
    const State& state;
    const LibraryState& library;
    // Recorded installs whose program was gone at the core's last look (drawing never looks).
    const std::set<std::string>& missing_programs;
    const Launching& busy;                   // apps whose launch runs
    const presence::PresenceState& presence; // the games started from the launcher that run
    const std::set<std::string>& unseen_updates; // updates found while their app page was not open
    const std::optional<Config>& config;     // the last configuration that loaded
    const std::filesystem::path& install_dir;
    std::uint64_t generation = 0;            // the core's count of changes to what pages list
    bool gitlab_access = false;              // the catalogue's client is there (configured, signed in)
    // Who is signed in: the social server's user while GitLab access runs through its proxy, and
    // whether the launcher's own browser sign-in to GitLab is in use.
    const social::Who* server_user = nullptr;
    bool signed_in_with_gitlab = false;
    const hub::Hub* hub = nullptr; // none while the social server is off or refused
    // The joystick reader (the connected pads, the last used family); none when it did not start.
    const pad::PadReader* pads = nullptr;

    // The index of the app with this id in the list.
    std::optional<std::size_t> index_of(const std::string& app) const;
    // The recorded version of the app while its program was there at the last look.
    std::optional<std::string> installed_version(const std::string& app) const;
    // The same for the app at `index`; none for an index outside the list.
    std::optional<std::string> installed_version(std::size_t index) const;
    bool is_busy(const std::string& app) const;
    // Installed, its program there at the last look, a newest build known, another version, not
    // pinned: State::update_available without looking at the disk.
    bool update_available(const LibraryEntry& entry) const;
};

// The view of the application's core for this frame.
CoreView core_view(const LauncherApp& app);

// The entry has a newest build and no usable install: not installed, or its program is gone.
bool needs_install(const CoreView& core, const LibraryEntry& entry);
// Ascending indices of the apps whose update is due (CoreView::update_available).
std::vector<std::size_t> apps_with_updates(const CoreView& core);

} // namespace launcher
