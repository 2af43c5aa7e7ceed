#include "main/social_actions.hpp"

#include <utility>

#include "main/app.hpp"
#include "main/party_actions.hpp"
#include "social/bodies.hpp"
#include "social/party.hpp"
#include "util/overload.hpp"

namespace launcher {

// Each visits every alternative of the social action variant: compiled here once.
SocialAction::SocialAction(const SocialAction&) = default;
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
    Follow follow{UiAction::OpenApp{invite.app}};
    const auto& entry = app.apps[*index];
    const bool idle = entry.job.is<launcher::InstallJob::None>() || entry.job.is<launcher::InstallJob::Failed>();
    if (launcher::needs_install(app, entry) && idle)
        follow.push_back(UiAction::InstallAndJoin{invite.app, invite.join.value_or("")});
    return follow;
}

// Leaves the app page for the profile page (the interface opened its page record).
void open_profile(LauncherApp& app, std::int64_t user)
{
    app.open_app.reset();
    app.settings_app.reset();
    if (app.hub) app.hub->open_profile(user);
}

Follow join_friend(LauncherApp& app, const std::string& id, std::string join)
{
    const auto index = app.index_of(id);
    if (!index || !launcher::installed_version(app, *index)) return {};
    return {UiAction::LaunchAndJoin{id, std::move(join)}};
}

} // namespace

std::vector<UiAction> handle_social_action(LauncherApp& app, SocialAction action)
{
    auto* hub = app.hub ? &*app.hub : nullptr;
    return std::visit(
        Overload{
            [&](SocialAction::OpenProfile& a) -> Follow {
                open_profile(app, a.user);
                return {};
            },
            [&](SocialAction::SetFriendsOpen& a) -> Follow {
                app.state.friends_open = a.open;
                app.state.save();
                return {};
            },
            [&](SocialAction::ToggleFindPeople&) -> Follow {
                if (hub) hub->search({}); // the field starts empty either way
                return {};
            },
            [&](SocialAction::Search& a) -> Follow {
                if (hub) hub->search(std::move(a.text));
                return {};
            },
            [&](SocialAction::AddFriend& a) -> Follow {
                if (hub) hub->friend_action(a.user, true);
                return {};
            },
            [&](SocialAction::RemoveFriend& a) -> Follow {
                if (hub) hub->friend_action(a.user, false);
                return {};
            },
            [&](SocialAction::InviteToLobby& a) -> Follow {
                auto join = app.presence.local_join(a.app);
                if (hub) hub->send_invite(a.friend_id, a.app, std::move(join));
                return {};
            },
            [&](SocialAction::AcceptInvite& a) -> Follow {
                if (!a.invite) return {};
                return accept_invite(app, *a.invite);
            },
            [&](SocialAction::DeclineInvite& a) -> Follow {
                if (hub) hub->decline_invite(a.invite);
                return {};
            },
            [&](SocialAction::JoinFriend& a) -> Follow { return join_friend(app, a.app, std::move(a.join)); },
            [&](SocialAction::EditProfile&) -> Follow {
                // The new draft starts clean: the last save's outcome is forgotten.
                if (hub) hub->clear_profile_save_status();
                return {};
            },
            // The profile page's own.
            [&](SocialAction::CancelEdit&) -> Follow { return {}; },
            [&](SocialAction::SaveProfile& a) -> Follow {
                if (hub && a.edit) hub->save_profile(*a.edit);
                return {};
            },
            [&](SocialAction::PostComment& a) -> Follow {
                if (hub) hub->post_comment(a.user, std::move(a.body));
                return {};
            },
            [&](SocialAction::ConfirmDelete&) -> Follow { return {}; }, // the profile page's own
            [&](SocialAction::DeleteComment& a) -> Follow {
                if (hub) hub->delete_comment(a.user, a.comment);
                return {};
            },
            [&](SocialAction::OlderComments& a) -> Follow {
                if (hub) hub->load_comments(a.user, true);
                return {};
            },
            [&](SocialAction::OlderFeed&) -> Follow {
                if (hub) hub->load_older_feed();
                return {};
            },
            // The leaderboards' choices are the window's own (its step keeps them).
            [](SocialAction::SetBoardView&) -> Follow { return {}; },
            [](SocialAction::SetBoardRemoval&) -> Follow { return {}; },
            [&](SocialAction::RemoveBoardEntry& a) -> Follow {
                if (!hub) return {};
                hub->remove_board_entry(a.app, a.board, a.entry);
                return {};
            },
            [&](SocialAction::Fetch& a) -> Follow {
                if (hub) hub->fetch(a.want);
                return {};
            },
            [&](SocialAction::CommentPostedSeen& a) -> Follow {
                if (hub) hub->take_comment_posted(a.user);
                return {};
            },
            [&](SocialAction::ProfileSavedSeen&) -> Follow {
                if (hub) hub->clear_profile_save_status();
                return {};
            },
            [&](SocialAction::Party& a) -> Follow {
                if (!a.action) return {};
                return party::handle_action(app, *a.action);
            },
        },
        action.action);
}

} // namespace friends
