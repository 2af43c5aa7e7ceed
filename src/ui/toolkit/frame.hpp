#pragma once
// The steps every frame loop runs around the pages' drawing, in the window and headless alike.

namespace toolkit {

class Context;

// Between frames, before ImGui::NewFrame: the frame's time, and a font atlas rebuild when
// something new was asked. True when the atlas was rebuilt (its texture must be uploaded again).
bool before_frame(const Context& ctx);
// After the pages drew, before ImGui::Render: popup shadows, the pointer shape, and repaint
// requests for animations still moving and fonts still to bake.
void after_update(const Context& ctx);
// After the frame was rendered: textures whose last handle went away are deleted.
void after_render(const Context& ctx);

} // namespace toolkit
