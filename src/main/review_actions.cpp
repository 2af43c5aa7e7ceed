#include "main/review_actions.hpp"

#include "main/app.hpp"
#include "social/checks.hpp"
#include "social/hub/review_state.hpp"
#include "util/overload.hpp"

namespace reviews {

namespace {

using util::Overload;

using launcher::ReviewAction;
using Recommend = hub::ReviewUi::Recommend;

} // namespace

void apply_review_action(launcher::LauncherApp& app, ReviewAction action)
{
    if (!app.hub) return;
    hub::Hub& hub = *app.hub;
    const std::string& id = action.app;
    hub::ReviewUi& ui = hub.review_ui(id);
    std::visit(Overload{
                   [&](ReviewAction::SetRecommend& a) {
                       hub.clear_review_error(id);
                       ui.recommend = a.recommended ? Recommend::Yes : Recommend::No;
                   },
                   [&](ReviewAction::SetText& a) { ui.text = std::move(a.text); },
                   [&](ReviewAction::Edit& a) {
                       const auto state = hub.my_review(id);
                       hub.clear_review_error(id);
                       ui.editing = a.open;
                       ui.confirm_delete = false;
                       if (a.open && state && state->mine) {
                           ui.recommend = state->mine->recommended ? Recommend::Yes : Recommend::No;
                           ui.text = state->mine->body;
                       }
                   },
                   [&](ReviewAction::Post&) {
                       if (ui.recommend == Recommend::Unset) return;
                       auto checked = social::check_text(social::review_rule, ui.text);
                       if (!checked) return;
                       const bool was_editing = ui.editing;
                       ui.editing = false;
                       if (hub.save_review(id, ui.recommend == Recommend::Yes, std::move(*checked))) return;
                       // Nothing was sent: the editor stays with what was typed, and says why when
                       // the user is not known yet (a save on its way just ignores the second press).
                       ui.editing = was_editing;
                       if (!hub.me()) hub.fail_review_save(id, profile_unknown_text);
                   },
                   [&](ReviewAction::AskDelete& a) { ui.confirm_delete = a.open; },
                   [&](ReviewAction::Delete&) {
                       ui.text.clear();
                       ui.editing = false;
                       ui.confirm_delete = false;
                       ui.recommend = Recommend::Unset;
                       hub.delete_review(id);
                   },
                   [&](ReviewAction::LoadMore&) { hub.load_more_reviews(id); },
                   [&](ReviewAction::ToggleExpanded& a) {
                       if (a.expanded) ui.expanded.insert(a.author);
                       else ui.expanded.erase(a.author);
                   },
               },
               action.action);
}

} // namespace reviews
