#pragma once
// The three safety dialogs (block confirmation, report, blocked users), the short "Report sent"
// notice, and the suspended screen's link to the hub. Drawn late in every frame from the dialogs'
// own record (ui/safety/dialogs_state.hpp); every choice is pushed as a safety action.

#include <chrono>
#include <optional>

#include "ui/actions.hpp"
#include "ui/safety/suspended.hpp"
#include "ui/toolkit/context.hpp"

namespace hub {
class Hub;
}
namespace safety {
struct Dialogs;

// Which dialog is drawn: the block confirmation hides the others, the report the blocked list.
enum class OpenDialog { None, ConfirmBlock, Report, BlockedList };
OpenDialog open_dialog(const Dialogs& dialogs);

// The notice's opacity at `elapsed` since the report was sent: fades in over 0.2 s and out over
// the last 0.3 s of 4 s; none once it is over.
std::optional<float> report_sent_opacity(std::chrono::nanoseconds elapsed);

// The blocked list's scroll height for a window height and the list's own height.
float blocked_list_height(float window_height, float content_height);

// Draws at most one dialog and the "Report sent" notice; nothing without a hub.
void draw_dialogs(const Dialogs& dialogs, const launcher::CoreView& core, const toolkit::Context& ctx,
                  ui::Actions& actions);

// The suspension the hub holds (the server answered "banned"), if any.
std::optional<Suspension> suspension_of(const hub::Hub& hub);
// The suspended screen from the core and its hub: true when it covers the window.
bool draw_suspended_screen(const launcher::CoreView& core, const toolkit::Context& ctx, ui::Actions& actions);

} // namespace safety
