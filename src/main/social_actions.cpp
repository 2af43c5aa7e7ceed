/*
 * Carries out the social pages' requests in two visits of the same action. handle_social_action
 * first does the application's part and collects follow-up UiActions, then moves the action into
 * perform_on_hub, which turns it into a hub request. Since both visits see one action, the first
 * may move a string out only where the second doesn't read it, as with a friend's join. Without a
 * hub the second visit is skipped, while local changes such as the dock's state still happen.
 */
#include "main/social_actions.hpp"

#include <utility>

#include "main/app.hpp"
#include "main/party_actions.hpp"
#include "social/hub/hub.hpp"
#include "social/bodies.hpp"
#include "social/party.hpp"
#include "util/overload.hpp"

namespace launcher {

// Each visits every alternative of the social action variant: compiled here once.
SocialAction::SocialAction(const SocialAction&) = default;
// The noexcept counts: a growing std::vector moves its elements only if their move can't throw or
// they can't be copied; otherwise it copies them.
SocialAction::SocialAction(SocialAction&&) noexcept = default;
SocialAction& SocialAction::operator=(const SocialAction&) = default;
SocialAction& SocialAction::operator=(SocialAction&&) noexcept = default;
SocialAction::~SocialAction() = default;

} // namespace launcher

namespace friends {

namespace {

using launcher::LauncherApp;
using launcher::SocialAction;
using launcher::UiAction;
using Follow = std::vector<UiAction>;

using util::Overload;

// An installed game is launched, with the join if the invite carries one. Otherwise its page
// opens, and an install is queued behind that when one is needed and no job is in the way. Without
// a hub, or for an app that isn't in the list, nothing happens.
Follow accept_invite(LauncherApp& app, const social::Invite& invite)
{
    if (!app.hub) return {};
    const auto index = app.index_of(invite.app);
    if (!index) return {};
    if (launcher::installed_version(app, *index)) {
        app.hub->decline_invite(invite.id); // accepted: it leaves the server's list
        if (invite.join) return {UiAction::LaunchAndJoin{invite.app, *invite.join}};
        return {UiAction::Launch{invite.app}};
    }
    // The invite isn't declined on this path: the game can't start yet, so this function leaves it
    // in the server's list.
    Follow follow{UiAction::OpenApp{invite.app}};
    const auto& entry = app.apps[*index];
    // A failed job counts as idle, so accepting again retries the install; with another job under
    // way only the page opens.
    const bool idle = entry.job.is<launcher::InstallJob::None>() || entry.job.is<launcher::InstallJob::Failed>();
    if (launcher::needs_install(app, entry) && idle)
        follow.push_back(UiAction::InstallAndJoin{invite.app, invite.join.value_or("")});
    return follow;
}

// Unlike accept_invite this starts no install: an unknown or uninstalled app gives no follow-up.
Follow join_friend(LauncherApp& app, const std::string& id, std::string join)
{
    const auto index = app.index_of(id);
    if (!index || !launcher::installed_version(app, *index)) return {};
    return {UiAction::LaunchAndJoin{id, std::move(join)}};
}

} // namespace

std::vector<UiAction> handle_social_action(LauncherApp& app, SocialAction action)
{
    // The core's part first (an opened profile leaves the app page), then the hub's.
    Follow follow = std::visit(
        Overload{
            [&](SocialAction::OpenProfile&) -> Follow {
                // Both are cleared, so that neither an app's page nor its settings stays open. The
                // profile itself is requested in the hub's step.
                app.open_app.reset();
                app.settings_app.reset();
                return {};
            },
            [&](SocialAction::SetFriendsOpen& a) -> Follow {
                app.state.friends_open = a.open;
                app.state.save();
                return {};
            },
            [&](SocialAction::InviteToLobby& a) -> Follow {
                // The join is read now, when the action is performed, not when the page was drawn.
                auto join = app.presence.local_join(a.app);
                if (app.hub) app.hub->send_invite(a.friend_id, a.app, std::move(join));
                return {};
            },
            [&](SocialAction::AcceptInvite& a) -> Follow {
                if (!a.invite) return {};
                return accept_invite(app, *a.invite);
            },
            [&](SocialAction::JoinFriend& a) -> Follow { return join_friend(app, a.app, std::move(a.join)); },
            [&](SocialAction::Party& a) -> Follow {
                if (!a.action) return {};
                return party::handle_action(app, *a.action);
            },
            [](auto&) -> Follow { return {}; }, // the hub's alone
        },
        action.action);
    // Must come last, because the action is moved away here; the follow-ups already own what they
    // need.
    if (app.hub) perform_on_hub(*app.hub, std::move(action));
    return follow;
}

// Each alternative has its own handler and there is no catch-all, so a new one in
// SocialAction::Variant doesn't compile until its place is decided here. The empty handlers are
// that decision written down.
void perform_on_hub(hub::Hub& hub, SocialAction action)
{
    std::visit(Overload{
                   [&](SocialAction::OpenProfile& a) { hub.open_profile(a.user); },
                   // The field starts empty either way.
                   [&](SocialAction::ToggleFindPeople&) { hub.search({}); },
                   [&](SocialAction::Search& a) { hub.search(std::move(a.text)); },
                   [&](SocialAction::AddFriend& a) { hub.friend_action(a.user, true); },
                   [&](SocialAction::RemoveFriend& a) { hub.friend_action(a.user, false); },
                   [&](SocialAction::DeclineInvite& a) { hub.decline_invite(a.invite); },
                   // The new draft starts clean: the last save's outcome is forgotten.
                   [&](SocialAction::EditProfile&) { hub.clear_profile_save_status(); },
                   [&](SocialAction::SaveProfile& a) {
                       if (a.edit) hub.save_profile(*a.edit);
                   },
                   [&](SocialAction::PostComment& a) { hub.post_comment(a.user, std::move(a.body)); },
                   [&](SocialAction::DeleteComment& a) { hub.delete_comment(a.user, a.comment); },
                   [&](SocialAction::OlderComments& a) { hub.load_comments(a.user, true); },
                   [&](SocialAction::OlderFeed&) { hub.load_older_feed(); },
                   [&](SocialAction::RemoveBoardEntry& a) { hub.remove_board_entry(a.app, a.board, a.entry); },
                   [&](SocialAction::Fetch& a) { hub.fetch(a.want); },
                   [&](SocialAction::CommentPostedSeen& a) { hub.take_comment_posted(a.user); },
                   [&](SocialAction::ProfileSavedSeen&) { hub.clear_profile_save_status(); },
                   // The profile page's and the leaderboards' own records (the window's step keeps them).
                   [](SocialAction::CancelEdit&) {},
                   [](SocialAction::ConfirmDelete&) {},
                   [](SocialAction::SetBoardView&) {},
                   [](SocialAction::SetBoardRemoval&) {},
                   // The core's (handle_social_action).
                   [](SocialAction::SetFriendsOpen&) {},
                   [](SocialAction::InviteToLobby&) {},
                   [](SocialAction::AcceptInvite&) {},
                   [](SocialAction::JoinFriend&) {},
                   [](SocialAction::Party&) {},
               },
               action.action);
}

} // namespace friends
