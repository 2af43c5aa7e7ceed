#pragma once
// What the game page reads: the core and the stores of its sections (the patch notes, the
// versions, the measured sizes, the changes between builds, the support address), and the
// window's choices it shows (the open uninstall confirmation, the leaderboards' choices).

#include <map>
#include <optional>
#include <string>

namespace launcher {
struct CoreView;
struct ServerInfo;
} // namespace launcher
namespace patchnotes {
struct PatchNotes;
}
namespace versions {
class VersionsState;
}
namespace disk {
class SizeCache;
}
namespace changelog {
class ChangelogCache;
}

namespace games {

struct BoardView;

struct View {
    const launcher::CoreView& core;
    const patchnotes::PatchNotes& patch_notes;
    const versions::VersionsState& versions;
    const disk::SizeCache& sizes;
    const changelog::ChangelogCache& changelog;
    const launcher::ServerInfo& server_info;            // the problem card's support address
    const std::optional<std::string>& uninstall_prompt; // the app whose uninstall confirmation is open
    const std::map<std::string, BoardView>& board_views; // app id → the leaderboards card's choices
};

} // namespace games
