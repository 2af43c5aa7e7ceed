#include "ui/cosmetics/avatar.hpp"

#include "ui/cosmetics/frames.hpp"
#include "ui/friends/avatar.hpp"

namespace cosmetics {

void draw_framed_avatar(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect, hub::Hub& hub,
                        const social::UserSummary& person, std::string_view frame_id, bool dimmed)
{
    // The face without a ring ("none" draws no frame), then exactly one ring over it.
    friends::draw_avatar(ctx, list, rect, hub, person, "none", dimmed);
    paint_avatar_frame(ctx, list, rect, frame_id, dimmed);
}

} // namespace cosmetics
