#pragma once
// The pad navigation state of the main window, kept while the program runs (nothing is saved),
// and the small records the pump and the focus ring share.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "controllers/pad_nav.hpp"
#include "main/library_state.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/raw_input.hpp"

namespace controller {

using Clock = std::chrono::steady_clock;
using WidgetId = toolkit::Id;

// What the pump queues for the interface frame.
enum class PadAction : std::uint8_t { Back = 0, Primary = 1, BigPicture = 2 };

struct PadUi {
    std::vector<toolkit::InputEvent> deferred_events; // for the next frame (the release of a click)
    std::vector<std::pair<std::uint64_t, WidgetId>> focus_history; // activated widgets by UI state, oldest first
    std::optional<Clock::time_point> last_pump;
    std::optional<Clock::time_point> pointer_hide_at;
    float scroll_velocity[2] = {0, 0};
    std::optional<WidgetId> had_focus;
    std::optional<WidgetId> remembered;
    std::optional<WidgetId> return_focus;
    std::optional<WidgetId> last_focused;
    std::optional<toolkit::Point> last_pointer;
    bool pad_mode = false; // driven by pad or keys: the focus ring shows
    std::vector<pad::NavEvent> big_picture_events;
    std::vector<PadAction> pad_actions;
    std::optional<Clock::time_point> last_guide;
};

inline constexpr std::size_t focus_history_limit = 32;

// The UI state navigation depends on.
struct UiStateKey {
    std::optional<std::string> primary_action; // the open app's main action's label
    std::uint64_t hash = 0;
    bool can_go_back = false;
    bool panel_open = false;
};

} // namespace controller
