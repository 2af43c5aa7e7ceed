#pragma once
// The profile page: one person's social profile in the main area, one's own or somebody else's.
// Drawn afresh every frame from the hub's shared state and the app list; what the user asks for
// is pushed as UiActions (social requests inside UiAction::Social).

#include <cstdint>
#include <optional>
#include <vector>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
struct SocialAction;
} // namespace launcher
namespace social {
struct Profile;
enum class Relation;
} // namespace social
namespace patchnotes {
struct PatchNotes;
}

namespace profile {

struct PageState;

// What the page reads: the core, and the patch notes its showcase's cover cards show over their
// UPDATE badges.
struct View {
    const launcher::CoreView& core;
    const patchnotes::PatchNotes& patch_notes;
};

// The whole page of the open profile `view` for one frame: nothing without a hub.
void draw_page(PageState& view, const View& reads, const toolkit::Context& ctx, ui::Actions& actions);

// Appends UiAction::Social with the payload.
void push_social(ui::Actions& actions, launcher::SocialAction action);

// The profile's accent colour: its #rrggbb accent_color, else the standard accent.
ImU32 accent_of(const social::Profile& profile);
// Every channel of the colour (premultiplied, alpha included) times k, plus 0.5, truncated and
// held to 0–255.
ImU32 scaled(ImU32 colour, double k);

// The controls of the header's button row, right to left.
enum class Control {
    EditProfile,
    NewComments,
    Spinner,
    AddFriend,
    Requested,
    Decline,
    Accept,
    FriendsMenu,
    InviteTo,
    Join,
    SafetyMenu,
};
struct HeaderFacts {
    social::Relation relation;
    bool editing = false;     // an editor draft exists (own profile)
    bool blocked = false;     // the viewer blocked this user
    bool busy = false;        // a friend request for this user is in flight
    std::int64_t new_comments = 0;
    bool online = false;
    bool joinable = false;    // online, with a join string for an installed app
};
std::vector<Control> header_controls(const HeaderFacts& facts);

// "1 new comment" or "{} new comments".
std::string new_comments_text(std::int64_t count);

} // namespace profile
