#pragma once
// The friends dock's list and the friend menus: people search results, requests, friends online
// and offline, the friend entry with its join pill and context menu, the "INVITE TO" section and
// the game page's "Invite friend…" button. Drawing only pushes social actions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "main/actions.hpp"
#include "ui/friends/dock_state.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
struct LibraryEntry;
} // namespace launcher
namespace hub {
class Hub;
}
namespace social {
struct Friends;
struct UserSummary;
} // namespace social

namespace friends {

struct FriendGroups;

// The lists of the open dock's scroll area; `groups` are the friends of `lists` online and
// offline. `shown` is the user whose profile page is open.
void draw_list(const launcher::CoreView& core, const toolkit::Context& ctx, const DockState& dock, const hub::Hub& hub,
               launcher::Actions& actions, const social::Friends& lists, const FriendGroups& groups,
               std::optional<std::int64_t> shown);

// A friend's row with its join pill and context menu.
void draw_friend_entry(const launcher::CoreView& core, const hub::Hub& hub, const toolkit::Context& ctx,
                       const social::UserSummary& person, std::optional<std::int64_t> shown,
                       launcher::Actions& actions);
// The friend row's context menu body.
void draw_friend_menu(const launcher::CoreView& core, const hub::Hub& hub, const toolkit::Context& ctx,
                      const social::UserSummary& person, launcher::Actions& actions);
// The "INVITE TO" section of a friend's menus; nothing without candidates.
void draw_invite_to_menu(const launcher::CoreView& core, const hub::Hub& hub, const toolkit::Context& ctx,
                         std::int64_t friend_id, launcher::Actions& actions);
// The apps one may invite a friend to: the one this machine announces first, then every
// installed app in list order; at most 8.
std::vector<std::string> invite_candidates(const launcher::CoreView& core);

// A game page's "Invite friend…" button and its popup of online friends; only while the server is
// reachable and the user has friends; true when it was drawn.
bool draw_invite_friend_button(const launcher::CoreView& core, const std::string& app_id,
                               const toolkit::Context& ctx, launcher::Actions& actions);

// What the join pill of a friend in `app_id` does and says.
struct JoinPill {
    bool enabled = false;
    std::string hover;
};
JoinPill join_pill(const launcher::CoreView& core, const std::string& app_id, const std::string& join);

} // namespace friends
