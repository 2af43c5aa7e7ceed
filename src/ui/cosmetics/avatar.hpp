#pragma once
// A person's round avatar wearing an avatar frame: the social pages' one way to show a face with
// its cosmetic ring.

#include <string_view>

#include <imgui.h>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/rect.hpp"

namespace hub {
class Hub;
}
namespace social {
struct UserSummary;
}

namespace cosmetics {

// friends::draw_avatar into the square, then the frame of `frame_id` around it (none for an
// unknown id or "none"); dimmed greys both.
void draw_framed_avatar(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect, hub::Hub& hub,
                        const social::UserSummary& person, std::string_view frame_id, bool dimmed);

} // namespace cosmetics
