#include "main/busy.hpp"

#include <utility>
#include <vector>

#include "main/app.hpp"
#include "playtime/playtime.hpp"
#include "dnd/mode.hpp"
#include "toasts/stack.hpp"

namespace notices {

namespace {

// Held notices come back as they were when there is one, else as one card that sums them up.
void show_held(launcher::LauncherApp& app)
{
    std::vector<toasts::Notice> held = std::move(app.dnd_state.held);
    app.dnd_state.held.clear();
    if (held.empty()) return;
    if (held.size() == 1) {
        toasts::show(app.notices, std::move(held.front()));
        return;
    }
    toasts::Notice busy;
    busy.kind = toasts::Notice::Kind::Busy;
    busy.held = std::move(held);
    toasts::show(app.notices, std::move(busy));
}

} // namespace

bool is_busy(const launcher::LauncherApp& app, std::int64_t unix_now)
{
    return dnd::is_on(app.state.dnd, app.presence.any_running(), unix_now);
}

std::optional<Clock::time_point> update_busy(launcher::LauncherApp& app, Clock::time_point now)
{
    return update_busy(app, now, playtime::now_secs());
}

std::optional<Clock::time_point> update_busy(launcher::LauncherApp& app, Clock::time_point now,
                                             std::int64_t unix_now)
{
    const bool playing = app.presence.any_running();
    if (dnd::expire(app.state.dnd, playing, unix_now)) app.state.save();

    const bool busy = dnd::is_on(app.state.dnd, playing, unix_now);
    if (app.dnd_state.was_busy && !busy) show_held(app);
    app.dnd_state.was_busy = busy;

    const dnd::Manual& manual = app.state.dnd.manual;
    if (manual.kind == dnd::Manual::Kind::On && manual.until && *manual.until > unix_now)
        return now + std::chrono::seconds(*manual.until - unix_now);
    return std::nullopt;
}

} // namespace notices
