#pragma once
// The safety items of people's menus: "Report…" and "Block {}" (or "Unblock"), the "⋯" button
// that holds them under comments and reviews, and the profile header's block state and menu.

#include <string>

#include "ui/actions.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace hub {
class Hub;
}
namespace social {
struct UserSummary;
}
namespace safety {
struct ReportForm;
struct SafetyAction;

// Wraps a safety action as UiAction::Safety and appends it.
void push_action(ui::Actions& actions, SafetyAction action);

// "Block {}" with the display name's first word, unless that word is longer than 16 characters.
std::string block_item_label(const std::string& display_name);

// The report and block items of an open popup menu (callers make it at least 200 wide).
void draw_report_menu(const hub::Hub& hub, const toolkit::Context& ctx, const social::UserSummary& target,
                      const ReportForm& form, ui::Actions& actions);

// A small "⋯" button that toggles a popup with the report and block items.
void more_menu_button(const hub::Hub& hub, const toolkit::Context& ctx, const social::UserSummary& author,
                      const ReportForm& form, ui::Actions& actions);

// The profile header's block state ("Unblock" and the "Blocked" pill) and its "⋯" menu.
void draw_user_menu(const hub::Hub& hub, const social::UserSummary& user, const toolkit::Context& ctx, ui::Actions& actions);

} // namespace safety
