#pragma once
// A person's round avatar: their picture cropped to a disc, or their initials on a disc of their
// colour until the picture is there (or when they have none).

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "main/actions.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/rect.hpp"

namespace hub {
class Hub;
}
namespace social {
struct UserSummary;
}

namespace friends {

// The initials disc's colour in ImGui's straight alpha: the person's accent × 0.7 (the default
// accent when theirs is malformed), else a hue from the user name; × 0.6 more when dimmed.
ImU32 avatar_background(const social::UserSummary& person, bool dimmed);
// The colour of the user-name hue, opaque, as (r, g, b).
struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
Rgb name_hue_colour(std::string_view username);
// The first character of each of the first two words of the name, upper-cased.
std::string initials(std::string_view display_name);

// Draws the avatar into the square `rect`; `frame` is the avatar frame to wear.
void draw_avatar(const toolkit::Context& ctx, ImDrawList* painter, toolkit::Rect rect, const hub::Hub& hub,
                 const social::UserSummary& person, std::string_view frame, bool dimmed, ui::Actions& actions);

} // namespace friends
