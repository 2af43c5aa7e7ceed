/*
 * Splits the page's actions in two: what the hub performs goes through perform_on_hub, and the one
 * kind it turns down, MarkSeen, is written into the saved state.
 */
#include "main/hq_action.hpp"

#include "main/app.hpp"
#include "social/hub/hq_state.hpp"

namespace hq {

bool perform_on_hub(hub::Hub& hub, const HqAction& action)
{
    if (auto* v = std::get_if<HqAction::Vote>(&action.action)) hub.vote(v->poll, v->option);
    else if (auto* h = std::get_if<HqAction::Heart>(&action.action)) hub.set_heart(h->post, h->hearted);
    else if (std::holds_alternative<HqAction::LoadMore>(action.action)) hub.load_more_devlog();
    else return false;
    return true;
}

void handle_action(launcher::LauncherApp& app, HqAction action)
{
    if (!app.hub) return;
    hub::Hub& hub = *app.hub;
    if (perform_on_hub(hub, action)) return;
    // Only MarkSeen gets here. The state is saved only when mark_hq returns true.
    if (hub::mark_hq(app.state.hq, hub.hq_seen_marks())) app.state.save();
}

} // namespace hq
