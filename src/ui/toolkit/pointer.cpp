/*
 * Remembers where window events last put the pointer and feeds that to Dear ImGui each frame.
 */
#include "ui/toolkit/pointer.hpp"

#include <cfloat>

#include "ui/toolkit/context.hpp"

namespace toolkit {

void WindowPointer::moved(ImVec2 pos)
{
    pos_ = pos;
    where_ = Where::Inside;
}

void WindowPointer::left(const Context& ctx)
{
    where_ = Where::Outside;
    ctx.request_repaint();
}

void WindowPointer::entered()
{
    // After a leave pos_ is stale, so apply() adds nothing until moved() brings a fresh place.
    if (where_ == Where::Outside) where_ = Where::Unknown;
}

void WindowPointer::apply(ImGuiIO& io, bool has_pointer, bool buttons_down) const
{
    if (where_ == Where::Inside && has_pointer) io.AddMousePosEvent(pos_.x, pos_.y);
    else if (where_ == Where::Outside && !buttons_down) io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
}

} // namespace toolkit
