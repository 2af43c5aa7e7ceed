#pragma once
// The notice stack's part of the frame step: before anything is drawn (only while the library is
// shown, where the stack is drawn) the cards whose invite or request the hub no longer holds start
// leaving and the rest age, and the window wakes when the soonest one runs out. What drawing the stack reports comes back through the action drain (UiAction::Notices).

#include <chrono>
#include <optional>

namespace hub {
class Hub;
}
namespace launcher {
class LauncherApp;
struct LibraryState;
}
namespace toasts {
struct NoticeStack;
}

namespace notices {

// Drops the answered cards and ages the application's stack at `now` and the window's focus; when the window has to wake for
// the soonest card to run out.
std::optional<std::chrono::steady_clock::time_point> age_stack(launcher::LauncherApp& app,
                                                               std::chrono::steady_clock::time_point now);
// The same over the records it reads: the stack, the library (only a ready one's cards age), the
// hub whose pending invites and requests keep their cards (none: nothing is dropped) and the
// window's focus.
std::optional<std::chrono::steady_clock::time_point> age_stack(toasts::NoticeStack& stack,
                                                               const launcher::LibraryState& library,
                                                               const hub::Hub* hub, bool focused,
                                                               std::chrono::steady_clock::time_point now);

} // namespace notices
