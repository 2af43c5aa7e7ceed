#pragma once
// The party in the friends dock: cards for the first two party invites received and the framed
// party panel (the dock's party section), and the strip of member faces in the dock's header.
// Also the party entry of a friend's menu and the "Launch with party" control of a game page.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace hub {
class Hub;
}

namespace party {

// The dock's party section, below the people search and above the friend list.
void draw_dock_section(const launcher::CoreView& core, const hub::Hub& hub, const toolkit::Context& ctx,
                       ui::Actions& actions);

// The face strip right-aligned at `right_x` on the line through `centre_y`; the strip's left edge
// minus 12, or `right_x` when there is no party.
float draw_party_line(const toolkit::Context& ctx, const hub::Hub& hub, std::string_view hover_id, float right_x,
                      float centre_y, ui::Actions& actions);

// A 24 px round button centred at `centre`.
ui::Response round_button(const toolkit::Context& ctx, std::string_view glyph, ImU32 fill, std::string_view salt,
                          ImVec2 centre);

// The party entry of a friend row's menu (only while the server is reachable).
void draw_invite_button(const hub::Hub& hub, const toolkit::Context& ctx, std::int64_t friend_id, ui::Actions& actions);

// Beside an installed app's Play control, for the leader of a party of two or more; true when
// something was drawn.
bool draw_launch_button(const launcher::CoreView& core, std::size_t index, const toolkit::Context& ctx,
                        ui::Actions& actions);

} // namespace party
