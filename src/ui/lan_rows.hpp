#pragma once
// "On your network": the other launchers on the local network that announce an app (who plays
// it, who hosts it) with a Join button for a host's join string, and the heading row the game
// page puts above its list of open lobbies.

#include <cstddef>

#include "presence/presence.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
} // namespace launcher

namespace ui {

// The app is installed and no job is running for it (none or failed).
bool lan_joinable(const launcher::CoreView& core, std::size_t index);

// The section for the app at `index`; nothing at all when no peer announces it.
void lan_lobbies(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index, Actions& actions);

void lan_lobby_row(const toolkit::Context& ctx, const presence::LanLobby& lobby, bool joinable,
                   const launcher::CoreView& core, std::size_t index, Actions& actions);

// "Open lobbies" and the count, in one row.
void open_lobbies_header(const toolkit::Context& ctx, std::size_t count);

} // namespace ui
