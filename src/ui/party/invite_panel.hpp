#pragma once
// The two invite popups: online friends with an invite control per row, into the user's party or
// into a game's lobby. Both only push actions.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace hub {
class Hub;
}
namespace social {
struct Friends;
struct Party;
} // namespace social

namespace party {

// The "+" slot's popup: online friends outside the party, at most 10.
void party_invite_panel(const social::Friends& friends, const social::Party& party, const hub::Hub& hub,
                        ui::Actions& actions, const toolkit::Context& ctx);

// A game page's "Invite friend…" popup: every online friend (`online`: their places in the
// friends list, in order), and a note on what they will join.
void lobby_invite_panel(const launcher::CoreView& core, const std::string& app_id, const social::Friends& friends,
                        const std::vector<std::uint32_t>& online, const hub::Hub& hub, ui::Actions& actions,
                        const toolkit::Context& ctx);

} // namespace party
