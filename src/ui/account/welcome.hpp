#pragma once
// The pre-library screens of the account: the welcome page (signed out) with the Discord and
// GitLab sign-ins, and the page that waits while the browser sign-in runs. Both push actions only;
// reopening the browser and the support mail are opened directly.

#include <optional>
#include <string>
#include <string_view>

#include "ui/actions.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
struct ServerInfo;
} // namespace launcher

namespace account {

// The whole card page for LibraryState::SignedOut; `message` is why the last sign-in failed.
void draw_signed_out(const launcher::CoreView& core, const launcher::ServerInfo& server_info, const toolkit::Context& ctx,
                     const std::optional<std::string>& message, ui::Actions& actions);
// The whole card page for LibraryState::SigningIn; `url` is the browser page once known.
void draw_signing_in(const toolkit::Context& ctx, const std::optional<std::string>& url, ui::Actions& actions);

// The configuration's gitlab_url without any "https://"; empty without a configuration.
std::string gitlab_host_text(const launcher::CoreView& core);
// The configuration's social_url when social::is_secure_url accepts it.
std::optional<std::string> usable_social_server(const launcher::CoreView& core);
// Why there is none: social_url is off, or it was refused and for what.
std::string no_social_server_text(const launcher::CoreView& core);

void welcome_page(const std::string& host_text, const std::optional<std::string>& social_server, ui::Actions& actions,
                  const std::optional<std::string>& message, const launcher::CoreView& core,
                  const launcher::ServerInfo& server_info, const toolkit::Context& ctx);
void signing_in_page(const std::optional<std::string>& url, ui::Actions& actions, const toolkit::Context& ctx);
void signing_in_buttons(const std::optional<std::string>& url, ui::Actions& actions, const toolkit::Context& ctx);

ui::Response discord_button(const toolkit::Context& ctx, bool enabled, float width, float height);
ui::Response text_link(const toolkit::Context& ctx, std::string_view text, ImU32 color);
void or_divider(const toolkit::Context& ctx, float width);

// mix(a, b, t) per channel: (1 − t)·a + t·b + 0.5, truncated and clamped (alpha too).
ImU32 mix(ImU32 a, ImU32 b, float t);

} // namespace account
