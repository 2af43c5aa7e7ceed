/*
 * Runs a frame of the interface in stages that share one list: the actions the window performs
 * itself. Drawing fills that list, each drained action is then stepped against the interface's own
 * state, and the end of the drain performs the list and empties it.
 */
#include "ui/window.hpp"

#include <string>
#include <utility>

#include "main/frame_view.hpp"
#include "main/window_link.hpp"
#include "ui/art_cache.hpp"
#include "ui/bigpicture/view.hpp"
#include "ui/controller/mod/pump.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/raw_input.hpp"
#include "ui/tour.hpp"

namespace ui {

Window::Window(FrameUi& own, const toolkit::Context& ctx, Tour* tour) : own_(own), ctx_(ctx), tour_(tour) {}

Actions Window::draw(const launcher::FrameView& view)
{
    Actions first;
    if (tour_) tour_->step(view.core, ctx_, first);
    Actions actions = ui_frame(view, own_, ctx_, std::move(first));
    // Emptied here as well, so actions of a frame that was never drained are not performed with
    // this one's.
    window_own_.clear();
    // These are copies: the full list, with the window's own actions still in it, goes back to the
    // caller.
    for (const UiAction& action : actions)
        if (window_action(action)) window_own_.push_back(action);
    return actions;
}

void Window::step(const launcher::CoreView& now, const UiAction& action, const launcher::WindowLink& window)
{
    interface_step(own_, now, action, window);
}

void Window::drained(const launcher::CoreView& now)
{
    window_actions(own_, now, ctx_, window_own_);
    window_own_.clear();
}

void Window::input(const launcher::FrameView& view)
{
    toolkit::with_raw_input(ctx_, [&](toolkit::RawInput& raw) {
        if (tour_) tour_->raw_input(raw);
        controller::pump_pad_events(pad_view(view.core, own_), big_picture_view(view, own_), own_.pad,
                                    own_.controllers, own_.big_picture, ctx_, raw);
    });
}

void start_interface(const toolkit::Context& ctx)
{
    // The window bakes its fonts while it opens; a context without them sets them up here.
    if (ctx.fonts().builds() == 0) set_up_fonts(ctx.fonts());
    install_style(ctx);
    (void)platform_icon_textures(ctx); // a broken bundled icon stops the start-up here
}

launcher::WindowLink window_link(const toolkit::Context& ctx)
{
    launcher::WindowLink link;
    link.repaint = ctx.repaint();
    // Each lambda holds its own copy of the context, so the link does not depend on the caller's
    // reference staying alive.
    link.now = [ctx] { return ctx.now(); };
    link.has_focus = [ctx] { return ctx.has_focus(); };
    link.set_title = [ctx](std::string title) { ctx.set_title(std::move(title)); };
    return link;
}

} // namespace ui
