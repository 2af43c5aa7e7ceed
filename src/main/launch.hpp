#pragma once
// Starting a game: the launch thread asks the social server for a short-lived app token,
// writes the per-game input file, builds the game's command (arguments, environment, working
// folder) and hands it to launch_game, which starts and watches the process.
//
// Everything slow happens on the launch thread; the UI thread only fills the request.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "json/read.hpp"
#include "presence/games.hpp"
#include "presence/join.hpp"
#include "presence/presence.hpp"
#include "util/repaint.hpp"

namespace social {
class SocialClient;
}

namespace launcher {

// The social server's answer to a token request.
struct AppToken {
    std::string token;
    std::int64_t expires_at = 0;
    std::string app;
    std::optional<std::string> udp;
    bool operator==(const AppToken&) const = default;
};
const json::Record<AppToken>& app_token_reader();

// Tokens the launcher passes on start with this ("ovra1.").
inline constexpr std::string_view app_token_prefix = "ovra1.";

// What a launch needs of the social client: its base URL, whether tokens may go to it (https,
// or http to this machine), the hub's development identity and the two token requests on the
// quick (2 s) client. A failed request gives the social error in its debug form.
struct LaunchSocial {
    std::string base_url; // without a trailing "/"
    bool send_token = false;
    std::optional<std::string> dev_user;
    std::function<std::expected<AppToken, std::string>(const std::string& app)> app_token;
    std::function<std::expected<AppToken, std::string>(const std::string& user, const std::string& app)> dev_token;
};

// The launch's view of a copy of the hub's client (with the hub's development identity, if any):
// the two token requests go through that copy on its quick client.
LaunchSocial launch_social(const social::SocialClient& client, std::optional<std::string> dev_user);

// Filled by LauncherApp::launch on the UI thread.
struct LaunchRequest {
    std::string app;
    std::filesystem::path program;      // Installed::path
    std::string version;                // Installed::version
    std::vector<std::string> mappings;  // the saved SDL mapping lines, in order
    std::optional<std::string> pad_family; // "xbox", "playstation" or "nintendo": the pad in use
    std::optional<std::string> glyphs;  // the effective glyph style; none for auto
    std::uint32_t v = 1;
    float deadzone = 0.15f;
    float rumble = 1.0f;
    bool controller = false;            // big picture mode, else the app's setting
    bool swap_confirm = false;          // unset follows the pad: on for Nintendo pads
    bool invert_y = false;
    std::optional<JoinTarget> join;     // already parsed
    bool dev = false;                   // the hub runs with a development identity
    bool fullscreen = false;            // big picture mode, else the app's setting
    std::optional<LaunchSocial> social; // only while the hub exists and is not stopped
};

// The app ids whose launch thread runs (a second launch of one of them is refused).
class Launching {
public:
    // False when the app is already being launched.
    bool try_insert(const std::string& app);
    void remove(const std::string& app);
    bool contains(const std::string& app) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> apps_;
};

// The app id as a file name: ASCII letters, digits, "_", "-" and "." kept, every other
// character one "_", leading dots removed, "app" when nothing is left; then ".json".
std::string input_file_name(std::string_view app);
// The per-game input file's JSON text (pretty, keys in the games' order).
std::string input_file_text(const LaunchRequest& request);

// Builds the game's command. Never fails: a token that cannot be had or an input file that
// cannot be written is a warning on stderr and the game starts without that variable.
LaunchSpec game_environment(const LaunchRequest& request);

// The launch thread's body: builds the command, starts the game ("couldn't launch {}: {}" on
// failure), then takes the app out of `launching` and asks for a repaint, in every case.
void launch_thread(LaunchRequest request, presence::PresenceState presence, std::shared_ptr<Launching> launching,
                   util::Repaint gui);

// What LauncherApp::launch does with a filled request: an unusable join string is refused
// ("not launching {}: unusable join string {}" on stderr); an app whose launch runs is left
// alone; otherwise the app joins `launching` and the launch thread starts. True when it did.
bool start_launch(LaunchRequest request, const std::optional<std::string>& join, const presence::PresenceState& presence,
                  const std::shared_ptr<Launching>& launching, const util::Repaint& gui);

} // namespace launcher
