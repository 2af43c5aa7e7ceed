#pragma once
// Starting, watching and stopping game processes, and bringing a game's window to the front.
//
// A game starts as the leader of its own process group, so stopping it reaches whatever it
// started too. It never inherits the launcher's secrets or any game variable the launch did
// not set itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "presence/presence.hpp"
#include "util/error.hpp"

namespace launcher {

// The command a game is started with.
struct LaunchSpec {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env; // set in this order
    std::optional<std::filesystem::path> working_dir;
    bool operator==(const LaunchSpec&) const = default;
};

// The variables a game only ever gets from its own launch.
inline constexpr const char* game_variables[] = {
    "OVRA_TOKEN", "OVRA_LOBBY", "OVRA_UDP", "OVRA_API", "OVRA_DEV_USER", "OVRA_FULLSCREEN",
    "OVRA_CONTROLLER", "OVRA_PAD_FAMILY", "OVRA_INPUT", "SDL_GAMECONTROLLERCONFIG",
};

platform::Command game_command(const LaunchSpec& spec);

// For "open -W {bundle}" (a macOS app bundle), the bundle; none otherwise.
std::optional<std::string> bundle_path(const LaunchSpec& spec);

// Starts the game, records its open session and process, wakes the announcer and starts the
// watcher. On failure (the system's error of the start) nothing is recorded.
util::Status launch_game(const presence::PresenceState& presence, const std::string& app, const LaunchSpec& spec);

// xdotool, else wmctrl; false when neither brings a window of the process to the front.
bool focus_game_window(std::int32_t pid);

} // namespace launcher

namespace presence {

// Waits for the game to end and turns its open session into a finished one.
void watch_game(const PresenceState& state, std::string app, std::uint64_t session, platform::Child child);

} // namespace presence
