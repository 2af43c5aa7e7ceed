/*
 * Draws a three-quarter arc whose angle comes from the frame time, so no state is kept between
 * frames.
 */
#include "ui/rollback/spinner.hpp"

#include <chrono>
#include <cmath>

#include "ui/toolkit/memory.hpp"

namespace rollback {

void spinner(const toolkit::Context& ctx, float size, ImU32 color)
{
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    const auto since = ctx.memory().frame_time().time_since_epoch();
    const double seconds = std::chrono::duration<double>(since).count();
    // Six radians a second is about one turn in 1.05 s. The remainder is taken in double because a
    // float cannot hold seconds since the epoch finely enough.
    const float start = static_cast<float>(std::fmod(seconds * 6.0, 2.0 * M_PI));
    const float radius = size / 2 - 2;
    ImVec2 centre(pos.x + size / 2, pos.y + size / 2);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PathArcTo(centre, radius, start, start + static_cast<float>(1.5 * M_PI), 24);
    list->PathStroke(color, 0, 2.5f);
    ctx.request_repaint_after(std::chrono::milliseconds(16));
}

} // namespace rollback
