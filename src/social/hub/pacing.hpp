#pragma once
// When the hub's tick starts a refresh and a people search: the decisions as plain functions of
// what the tick reads (the in-flight flag, the back-off time, the hello flag, the activities) and
// the monotonic time, so they can be run on any clock.

#include <chrono>
#include <optional>
#include <string>

#include "social/checks.hpp"
#include "social/hub/fwd.hpp"
#include "social/people.hpp"

namespace hub {

using TimePoint = Clock::time_point;

// The period of the refresh cycle while nothing fails.
inline constexpr std::chrono::seconds refresh_period{30};
// The pause in typing after which the people search is sent.
inline constexpr std::chrono::milliseconds search_pause{350};

// The activity handed to the last refresh that started: the outer none means none started yet.
using SentActivity = std::optional<std::optional<social::Activity>>;

// What the decision reads of the shared state.
struct RefreshGate {
    bool refreshing = false;
    std::optional<TimePoint> retry_at;
    bool refresh_now = false;
};

struct RefreshPlan {
    bool start = false;
    // The hello flag is taken by this refresh (the caller clears it under the lock).
    bool takes_refresh_now = false;
    // When the next frame is wanted for the refresh (the caller moves it when it starts one).
    TimePoint wake{};
};

// Never while a refresh is in flight; at the back-off time and not before it; at once for a hello,
// for the first refresh and for a changed activity; else when the 30 s timer is due (which moves
// the timer on).
RefreshPlan plan_refresh(const RefreshGate& gate, const SentActivity& sent, const std::optional<social::Activity>& activity,
                         social::RearmTimer& timer, TimePoint now);

// The people-search box as the tick sees it.
struct SearchBox {
    std::string text;     // what the box holds now
    std::string searched; // the text the debounce last saw
    std::optional<TimePoint> changed_at;
};

struct SearchStep {
    std::optional<std::string> send;  // the trimmed text to search for now
    std::optional<TimePoint> wake;    // when the pause ends, while it runs
};

// A change restarts the pause; once it has lasted search_pause the trimmed text is sent, unless
// it is empty.
SearchStep debounce_search(SearchBox& box, TimePoint now);

// Whether an activity may go out with the heartbeat: the app, trimmed, 1 to 64 characters; the
// join text, when present, trimmed, 1 to 256; neither with a control character (below 32, or 127
// to 159). Characters are code points.
bool valid_activity(const social::Activity& activity);

} // namespace hub
