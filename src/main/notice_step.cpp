#include "main/notice_step.hpp"

#include "main/app.hpp"
#include "toasts/stack.hpp"

namespace notices {

std::optional<std::chrono::steady_clock::time_point> age_stack(launcher::LauncherApp& app,
                                                               std::chrono::steady_clock::time_point now)
{
    // The stack is drawn over the library only; elsewhere its cards wait as they are.
    if (!app.library.is<ui::LibraryState::Ready>()) return std::nullopt;
    const bool focused = app.window.has_focus();
    // Without the social layer nothing can answer an invite or a request elsewhere, so the
    // answered check has no source here: only ageing.
    toasts::age_cards(app.notices, now, focused);
    const auto due = toasts::next_expiry(app.notices, focused);
    if (!due) return std::nullopt;
    return now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(*due);
}

} // namespace notices
