/*
 * Decides when a refresh starts, when a typed search is sent and whether an activity may go out.
 * The time comes in as an argument, and the results tell the caller what to start and when to
 * wake. The timer and the search box are changed in place, so the caller must pass the same ones
 * on the next tick.
 */
#include "social/hub/pacing.hpp"

#include "util/text.hpp"

namespace hub {

RefreshPlan plan_refresh(const RefreshGate& gate, const SentActivity& sent, const std::optional<social::Activity>& activity,
                         social::RearmTimer& timer, TimePoint now)
{
    RefreshPlan plan;
    plan.takes_refresh_now = !gate.refreshing && !gate.retry_at && gate.refresh_now;
    if (gate.refreshing) {
        // The worker asks for a frame when it has stored; a deadline it outlived wakes nothing.
        plan.wake = gate.retry_at.value_or(timer.deadline);
        // A deadline at 100 s seen at 110 s gives a wake at 140 s, so the wake always lies ahead
        // of now.
        if (plan.wake <= now) plan.wake = now + refresh_period;
        return plan;
    }
    if (gate.retry_at) {
        plan.start = now >= *gate.retry_at;
        plan.wake = *gate.retry_at;
        return plan;
    }
    // Both sides may hold no activity, so clearing one counts as a change too.
    if (plan.takes_refresh_now || !sent || *sent != activity) {
        plan.start = true;
        return plan;
    }
    plan.start = rearm_if_due(timer, now);
    plan.wake = timer.deadline;
    return plan;
}

SearchStep debounce_search(SearchBox& box, TimePoint now)
{
    SearchStep step;
    if (box.text != box.searched) {
        box.searched = box.text;
        box.changed_at = now;
    }
    if (!box.changed_at) return step;
    const TimePoint due = *box.changed_at + search_pause;
    if (now < due) {
        step.wake = due;
        return step;
    }
    // Without this reset the same text would be sent again on every later tick; searched still
    // holds it, so only an edit restarts the pause.
    box.changed_at.reset();
    const std::string_view trimmed = util::trim(box.searched);
    if (!trimmed.empty()) step.send = std::string(trimmed);
    return step;
}

namespace {

bool fits(std::string_view text, std::size_t max_chars)
{
    const std::string_view trimmed = util::trim(text);
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const char32_t c = util::decode_utf8(trimmed, pos);
        if (c < 32 || (c >= 127 && c <= 159)) return false;
        ++count;
    }
    return count >= 1 && count <= max_chars;
}

} // namespace

bool valid_activity(const social::Activity& activity)
{
    if (!fits(activity.app, 64)) return false;
    return !activity.join || fits(*activity.join, 256);
}

} // namespace hub
