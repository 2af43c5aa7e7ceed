#pragma once
// The game page's failure card, and the texts of an app that has nothing for this machine.

#include <string>
#include <string_view>
#include <vector>

#include "gitlab/records.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct LibraryEntry;
struct ServerInfo;
} // namespace launcher

namespace games {

// A failed install or update on a dark red panel as wide as the body's column (760 at most): its
// sentence in red, the error's own words when hovered, and "Contact support" with a mail that
// carries those words.
void problem_card(const toolkit::Context& ctx, std::string_view message, const launcher::LibraryEntry& entry,
                  const launcher::ServerInfo& server_info, ui::Actions& actions);

// "There are builds for macOS and Windows." from the operating systems that have builds (macOS,
// Windows, Linux order). Linux builds that are all for other CPUs than this machine's are named
// with their CPUs ("Linux ARM64"): "builds for Linux" would read as if this machine had one.
std::string builds_elsewhere_text(const std::vector<gitlab::Build>& builds);
// "Not available for Linux yet", or with this machine's CPU when Linux builds exist for others.
std::string not_available_heading(const std::vector<gitlab::Build>& builds);

} // namespace games
