#pragma once
// The help & support window: a modal with mail links to support, a bug-report mail, the terms and
// privacy pages, the support address with a copy button and the version line. Also the "Contact
// support" link other pages show under an error.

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

namespace help {

// Draws the window while it is open (the window's own record, `open`); every way of closing pushes UiAction::ShowHelp{false}.
void show_help_window(const launcher::CoreView& core, const launcher::ServerInfo& server_info, bool open,
                      const toolkit::Context& ctx, ui::Actions& actions);

// The window's content, `width` wide.
void help_page(float width, ui::Actions& actions, const std::string& address, const std::string& site_text,
               const std::string& base_url, const toolkit::Context& ctx);

// A 56-point row of the window; true when clicked.
bool support_row(const toolkit::Context& ctx, std::string_view icon, std::string_view title,
                 std::string_view subtitle, bool is_link);

// "Contact support": pushes the opening of a support mail to the current address.
void contact_support_button(const launcher::ServerInfo& server_info, const toolkit::Context& ctx,
                            const std::optional<std::string>& subject, const std::optional<std::string>& detail,
                            ui::Actions& actions);

// The links' base: the loaded configuration's social_url (even when empty), else the built-in
// social server; the site text is that base without its leading "https://" and "http://".
std::string links_base_url(const launcher::CoreView& core);
std::string site_text(std::string_view base_url);

} // namespace help
