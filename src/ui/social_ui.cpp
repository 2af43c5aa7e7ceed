/*
 * Applies UI actions to the state the social pages keep: the open profile, the dock, the review
 * editors and the safety dialogs. social_step first lets follow_hub drop state that belongs to
 * another hub, then passes the action to the step for its kind. The steps read the hub through a
 * const reference and change local state only; kinds they don't handle end in an empty catch-all
 * lambda. shows_profile then tells whether the open profile may be drawn.
 */
#include "ui/social_ui.hpp"

#include "main/actions.hpp"
#include "main/core_view.hpp"
#include "main/safety_actions.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/profile_draft.hpp"
#include "social/hub/review_state.hpp"
#include "util/overload.hpp"

namespace ui {

namespace {

using launcher::ReviewAction;
using launcher::SocialAction;
using launcher::UiAction;
using safety::SafetyAction;
using util::Overload;

void profile_step(SocialUi& own, const hub::Hub& hub, const SocialAction& action)
{
    std::optional<profile::PageState>& page = own.profile;
    std::visit(Overload{
                   [&](const SocialAction::OpenProfile& a) {
                       // Opening the same user again keeps the page with its draft and wall state;
                       // another user starts from a fresh one.
                       if (!page || page->user != a.user) page = profile::PageState{.user = a.user};
                       // One's own profile with new comments waiting opens at the wall (read
                       // before the hub marks them seen).
                       const auto me = hub.me();
                       // jump_to_wall is only ever set here, so opening without new comments
                       // leaves an earlier value alone.
                       if (me && me->user.id == a.user && hub.new_comment_count() >= 1) page->jump_to_wall = true;
                   },
                   [&](const SocialAction::ToggleFindPeople&) {
                       own.dock.people_search = !own.dock.people_search;
                       // Cleared on opening and closing alike, so the search starts empty each
                       // time.
                       own.dock.search_text.clear();
                   },
                   // A fresh draft of the signed-in profile, replacing one being edited.
                   [&](const SocialAction::EditProfile&) {
                       if (!page) return;
                       // With nobody signed in the editor stays as it was.
                       if (auto me = hub.me()) page->editor = hub::profile_draft(*me);
                   },
                   [&](const SocialAction::CancelEdit&) {
                       if (page) page->editor.reset();
                   },
                   [&](const SocialAction::ConfirmDelete& a) {
                       if (page) page->wall.confirm_delete = a.comment;
                   },
                   [&](const SocialAction::DeleteComment&) {
                       // Only closes the question; the comment itself isn't touched here.
                       if (page) page->wall.confirm_delete.reset();
                   },
                   [&](const auto&) {},
               },
               action.action);
}

// Keeps one editor state per app id. Delete rebuilds that state from the defaults but moves the
// expanded authors across, so reviews the user unfolded stay unfolded.
void review_step(reviews::SectionStates& own, const hub::Hub& hub, const ReviewAction& action)
{
    using Recommend = reviews::ReviewUi::Recommend;
    const std::string& id = action.app;
    reviews::ReviewUi& ui = own[id]; // made with the defaults when missing
    std::visit(Overload{
                   [&](const ReviewAction::SetRecommend& a) { ui.recommend = a.recommended ? Recommend::Yes : Recommend::No; },
                   [&](const ReviewAction::SetText& a) { ui.text = a.text; },
                   [&](const ReviewAction::Edit& a) {
                       // Opening and closing both withdraw a pending delete question. Closing
                       // returns before the fields are touched, so the typed text survives.
                       // Opening loads the user's saved review over it, but with no saved review
                       // the earlier text stays.
                       ui.editing = a.open;
                       ui.confirm_delete = false;
                       if (!a.open) return;
                       if (const auto state = hub.my_review(id); state && state->mine) {
                           ui.recommend = state->mine->recommended ? Recommend::Yes : Recommend::No;
                           ui.text = state->mine->body;
                       }
                   },
                   // The editor closes once the save went out; otherwise it stays with what was typed.
                   [&](const ReviewAction::Sent&) { ui.editing = false; },
                   [&](const ReviewAction::AskDelete& a) { ui.confirm_delete = a.open; },
                   [&](const ReviewAction::Delete&) { ui = reviews::ReviewUi{.expanded = std::move(ui.expanded)}; },
                   [&](const ReviewAction::ToggleExpanded& a) {
                       if (a.expanded)
                           ui.expanded.insert(a.author);
                       else
                           ui.expanded.erase(a.author);
                   },
                   [&](const auto&) {},
               },
               action.action);
}

// Block and CancelBlock have the same effect here: both close the question. The three Set actions
// edit the open report form and are ignored once it has closed, since there is nothing left to
// write to.
void safety_step(safety::Dialogs& dialogs, const SafetyAction& action)
{
    std::visit(Overload{
                   [&](const SafetyAction::ConfirmBlock& a) { dialogs.confirm_block = a.user; },
                   [&](const SafetyAction::CancelBlock&) { dialogs.confirm_block.reset(); },
                   [&](const SafetyAction::Block&) { dialogs.confirm_block.reset(); },
                   [&](const SafetyAction::OpenReport& a) { dialogs.report_form = a.form; },
                   [&](const SafetyAction::SetReason& a) {
                       if (dialogs.report_form) dialogs.report_form->reason = a.reason;
                   },
                   [&](const SafetyAction::SetDetails& a) {
                       if (dialogs.report_form) dialogs.report_form->details = a.details;
                   },
                   [&](const SafetyAction::SetAlsoBlock& a) {
                       if (dialogs.report_form) dialogs.report_form->also_block = a.on;
                   },
                   [&](const SafetyAction::CloseReport&) { dialogs.report_form.reset(); },
                   [&](const SafetyAction::ShowBlockedList& a) { dialogs.blocked_list_open = a.open; },
                   [&](const auto&) {},
               },
               action.action);
}

} // namespace

void follow_hub(SocialUi& own, reviews::SectionStates& reviews, const launcher::CoreView& core)
{
    // Zero stands for no hub, so losing the hub also counts as a change and resets the state.
    const std::uint64_t serial = core.hub ? core.hub->serial() : 0;
    if (own.hub == serial) return;
    // Whether the dock shows the people search is the user's choice beyond one hub; its text is not.
    own = SocialUi{.hub = serial, .dock = friends::DockState{.people_search = own.dock.people_search}};
    // Review states live outside SocialUi, so they have to be cleared along with it or drafts
    // would carry over to the next hub.
    reviews.clear();
}

void social_step(SocialUi& own, reviews::SectionStates& reviews, const launcher::CoreView& core,
                 const UiAction& action)
{
    // Must come before the action is applied; a reset afterwards would wipe out what the action
    // had just set.
    follow_hub(own, reviews, core);
    // Handled ahead of the hub check, so it works without a hub too. An empty app means the pages
    // and closes the profile, a known id does the same, and an unknown id leaves it open.
    if (const auto* open = action.get<UiAction::OpenApp>()) {
        // An app page, or the pages, take the central area from an open profile (a stale app
        // id changes nothing).
        if (!open->app || core.index_of(*open->app)) own.profile.reset();
        return;
    }
    if (!core.hub) return; // the social actions change nothing without a hub
    if (const auto* social = action.get<UiAction::Social>()) profile_step(own, *core.hub, social->social);
    if (const auto* review = action.get<UiAction::Review>()) review_step(reviews, *core.hub, review->review);
    // The inner action may be empty, so it is tested before it is dereferenced.
    if (const auto* safety = action.get<UiAction::Safety>(); safety && safety->action)
        safety_step(own.safety, *safety->action);
}

bool shows_profile(const SocialUi& own, const launcher::CoreView& core)
{
    // The serial check covers the time between a hub change and the next social_step, when own
    // still holds the previous hub's profile.
    if (!own.profile || !core.hub || own.hub != core.hub->serial()) return false;
    return core.hub->is_active();
}

} // namespace ui
