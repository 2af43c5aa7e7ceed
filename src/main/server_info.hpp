#pragma once
// The support address: the one the social server announces at GET {social_url}/v1/info, fetched
// once per run on a worker, else the built-in default; and the opening of the help window that
// starts that fetch.

#include <memory>
#include <string>
#include <string_view>

#include "main/server_info_slot.hpp"

namespace launcher {
class LauncherApp;
}

namespace help {

// The built-in support address (a build setting; OVRA_SUPPORT_EMAIL at configure time).
#ifdef OVRA_SUPPORT_EMAIL
inline constexpr std::string_view DEFAULT_SUPPORT_EMAIL = OVRA_SUPPORT_EMAIL;
#else
inline constexpr std::string_view DEFAULT_SUPPORT_EMAIL = "support@ovra.gg";
#endif

// The core's part of UiAction::ShowHelp (whether the help window is open is the window's own).
// Opening with a usable social server starts the run's one server-information request (a worker
// writing the support address slot).
void set_open(launcher::LauncherApp& app, bool open);

// The stored address, else the default.
std::string support_address(launcher::ServerInfoSlot& slot);

// The fetch thread's body: a 5 s client that follows no redirect and sends no token; any failure
// (network, status, body, a missing or implausible "support_email") fails the fetch, and the
// default address stays in use.
void fetch_server_info(const std::string& url, std::shared_ptr<launcher::ServerInfoSlot> slot);

bool is_plausible_email(std::string_view text);

// base without trailing "/", "/", path without leading "/".
std::string join_url(std::string_view base, std::string_view path);

} // namespace help
