#pragma once
// The account block at the end of the settings menu: who is signed in and how, the GitLab
// sign-in for people signed in through the social server, and signing out. Drawn only while the
// GitLab access is the launcher's own sign-in or the social server's proxy.

#include <optional>
#include <string>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}

namespace account {

struct AccountLines {
    std::string kind;                // "Signed in with Discord" / "Signed in with GitLab"
    std::optional<std::string> name; // the display name, when one is known
};

// None when the section is not drawn (a personal token, or not signed in).
std::optional<AccountLines> account_lines(const launcher::CoreView& core);

// The upper-case form of the name's first character (every character of it); "?" without a name.
std::string avatar_initial(const std::optional<std::string>& name);

void draw_account_section(const launcher::CoreView& core, const toolkit::Context& ctx, ui::Actions& actions);

} // namespace account
