#pragma once
// The editor's "Profile picture" block: the card of the sign-in account's picture and a
// scrolling grid of the server's gamerpic packs, locked packs dimmed with how to unlock them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "social/avatars.hpp"
#include "social/hub/profile_draft.hpp"
#include "ui/toolkit/context.hpp"

namespace hub {
class Hub;
}
namespace social {
struct Profile;
}

// "Unlock: {how}" for a locked pack whose availability is "unlock:{how}" ("-" and "_" as
// spaces), "Locked" for any other locked pack; none for an available one.
std::optional<std::string> gamerpic_unlock_label(const social::AvatarPack& pack);

namespace gamerpics {

// "GitLab" for ids 1 to 999,999,999,999, "Discord" from 10^12 on, "account" below 1.
std::string_view account_word(std::int64_t user_id);

// The grid's columns, cell side and the rows the scroll area shows, for a width.
struct GridGeometry {
    int columns = 1;
    float cell = 1;
    float rows_shown = 0;
};
GridGeometry grid_geometry(float width, const std::vector<social::AvatarPack>& packs);
// The height of one pack's grid of `count` pictures.
float grid_height(std::size_t count, const GridGeometry& grid);

// What is selected: the account card (none) or a gamerpic id.
std::optional<std::string> selected_gamerpic(const hub::ProfileDraft& draft, const social::Profile& saved,
                                             const social::AvatarPacks& packs);

// The scroll area's body: every pack's header and grid; a click changes the draft's picture.
void draw_grid(const toolkit::Context& ctx, float width, const std::vector<social::AvatarPack>& packs, const hub::Hub& hub,
               const std::optional<std::string>& selected, const GridGeometry& grid, hub::AvatarChoice& avatar, launcher::Actions& actions);

} // namespace gamerpics

namespace profile {

void draw_picture_picker(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& saved,
                         hub::ProfileDraft& draft, launcher::Actions& actions);
void draw_pictures_loading(const toolkit::Context& ctx);

} // namespace profile
