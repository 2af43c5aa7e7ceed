#pragma once
// The party panel inside the friends dock: a header with the member count and "Leave", a row of
// member faces and pending invites with a "+N" chip for those that do not fit and a slot for
// inviting friends, and the party's game with its launch state. Reads hub snapshots, pushes
// party actions; never calls the server.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace hub {
class Hub;
}
namespace social {
struct Party;
}

namespace party {

inline constexpr std::size_t max_members = 8;

// How the face row of a given width is shared out.
struct FaceSlots {
    int fit = 1;                    // faces the width holds
    int slots = 0;                  // faces drawn (members first, then invites)
    bool invite_slot = false;       // the "+" slot follows
    bool chip = false;              // the "+N" chip follows the faces
    std::size_t hidden = 0;         // people the chip stands for
    std::size_t shown_members = 0;
    std::size_t shown_invites = 0;
    bool operator==(const FaceSlots&) const = default;
};
// `can_invite`: fewer than 8 members and the server reachable.
FaceSlots face_slots(float width, std::size_t members, std::size_t invites, bool can_invite);

// The game row's second line.
struct StatusLine {
    std::string text;
    ImU32 colour = 0;
    bool operator==(const StatusLine&) const = default;
};
StatusLine status_line(const social::Party& party, bool leader, const std::optional<std::string>& launching);

// The launch's app, else the party's chosen one.
std::optional<std::string> target_game(const social::Party& party);
// The leader's display name; `fallback` when no member is the leader.
std::string leader_name(const social::Party& party, const std::string& fallback);

// The panel's body; `width` is measured before the frame that holds it.
void draw_panel(float width, const social::Party& party, ui::Actions& actions, const launcher::CoreView& core,
                const hub::Hub& hub, std::int64_t me, bool leader, const toolkit::Context& ctx);

// The crown mark: a closed path over the base line at `base_y`, `size` wide.
void paint_crown(ImDrawList* list, float centre_x, float base_y, float size);

// Wraps a party action as UiAction::Social and appends it.
struct PartyAction;
void push_action(ui::Actions& actions, PartyAction action);

} // namespace party
