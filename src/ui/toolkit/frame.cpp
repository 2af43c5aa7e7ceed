#include "ui/toolkit/frame.hpp"

#include <chrono>
#include <cmath>
#include <malloc.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint_internal.hpp"
#include "ui/toolkit/picture.hpp"
#include "ui/toolkit/texture.hpp"

namespace toolkit {

namespace {

// Whether the frame took a press, a release, a key, typed text or a wheel turn, or left input
// queued: Dear ImGui hands fast input over one change a frame, so a quick click's release waits
// for the frame after its press. Moving the pointer alone does not count: hover answers at once.
bool input_answered_next_frame()
{
    const ImGuiContext& g = *GImGui;
    if (!g.InputEventsQueue.empty()) return true;
    for (const ImGuiInputEvent& event : g.InputEventsTrail)
        if (event.Type == ImGuiInputEventType_MouseButton || event.Type == ImGuiInputEventType_MouseWheel ||
            event.Type == ImGuiInputEventType_Key || event.Type == ImGuiInputEventType_Text)
            return true;
    return false;
}

} // namespace

bool before_frame(const Context& ctx, bool shown)
{
    auto now = ctx.now();
    detail::forget_animated_areas();
    ctx.memory().begin_frame(now);
    auto prepared = ctx.fonts().prepare(*ImGui::GetIO().Fonts, now, shown ? Fonts::Pace::spaced : Fonts::Pace::at_once);
    if (prepared.retry_after) ctx.request_repaint_after(*prepared.retry_after);
    return prepared.rebuilt;
}

bool draw_unseen_frames(const Context& ctx, const std::function<void()>& frame)
{
    bool rebuilt = false;
    for (int drawn = 0; drawn < max_unseen_frames; ++drawn) {
        rebuilt = before_frame(ctx, false) || rebuilt;
        frame();
        if (!ctx.fonts().wants_rebuild()) return rebuilt;
    }
    return ctx.fonts().prepare(*ImGui::GetIO().Fonts, ctx.now(), Fonts::Pace::at_once).rebuilt || rebuilt;
}

void after_update(const Context& ctx)
{
    if (const Shadow* shadow = ctx.popup_shadow()) detail::paint_popup_shadows(*shadow);
    ImGuiContext& g = *GImGui;
    if (ctx.hand_over_widgets() && g.HoveredId != 0 && !g.HoveredIdDisabled &&
        ImGui::GetMouseCursor() == ImGuiMouseCursor_Arrow)
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ctx.memory().animating()) ctx.request_repaint_after(std::chrono::milliseconds(0));
    // Dear ImGui fades a modal's backdrop in over the frames that follow its opening; an idle window
    // would stop the fade at its first steps.
    if (ImGui::GetTopMostPopupModal() && g.DimBgRatio < 1.0f) ctx.request_repaint_after(std::chrono::milliseconds(0));
    if (ctx.fonts().wants_rebuild()) ctx.request_repaint_after(std::chrono::milliseconds(0));
    // A click changes what the pages keep for themselves (an expander's flag, a chosen tab, a
    // popup opened) while they draw, and only the next frame shows it. Such a change pushes no
    // action that would wake the loop, and the frame of the click can look like the one before it
    // (a link has no pressed look), so the loop could go to sleep one frame short.
    if (input_answered_next_frame()) ctx.request_repaint();
}

void after_render(const Context& ctx)
{
    collect_pictures(ctx);
    ctx.textures().collect();
    ctx.clear_dropped_files();
}

void apply_zoom(ImGuiIO& io, float zoom, int drawable_width, int drawable_height)
{
    if (!(zoom > 0) || zoom == 1) return;
    io.DisplaySize = ImVec2(io.DisplaySize.x / zoom, io.DisplaySize.y / zoom);
    io.DisplayFramebufferScale = ImVec2(io.DisplayFramebufferScale.x * zoom, io.DisplayFramebufferScale.y * zoom);
    const auto fit = [](float size, float& scale, int pixels) {
        for (int step = 0; step < 16 && static_cast<int>(size * scale) < pixels; ++step)
            scale = std::nextafter(scale, 2 * scale);
    };
    fit(io.DisplaySize.x, io.DisplayFramebufferScale.x, drawable_width);
    fit(io.DisplaySize.y, io.DisplayFramebufferScale.y, drawable_height);
}

bool windows_appearing()
{
    for (const ImGuiWindow* window : GImGui->Windows)
        if (window->Active && (window->Hidden || window->HiddenFramesCanSkipItems > 0 ||
                               window->HiddenFramesCannotSkipItems > 0))
            return true;
    return false;
}

void Settle::drawn(std::uint64_t digest, bool appearing)
{
    const bool same = has_last_ && digest == last_ && !appearing;
    last_ = digest;
    has_last_ = true;
    if (!active_) return;
    ++frames_;
    if (frames_ >= max_frames || (frames_ >= min_frames && same)) active_ = false;
}

void release_free_memory() { malloc_trim(0); }

} // namespace toolkit
