#pragma once
// The suspended-account screen: while the social server reports the signed-in account as
// suspended, it covers the whole window and nothing else of the interface is drawn. It always
// shows the built-in support address, never one announced by the server.

#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}

namespace safety {

// What the screen reads of the core: whether "Sign out" is offered (the launcher's own
// browser sign-in to GitLab is in use and its client is there).
struct ScreenView {
    bool offers_sign_out = false;
};
ScreenView screen_view(const launcher::CoreView& core);

// What the social hub holds of a suspension: its end in Unix seconds, none when indefinite.
struct Suspension {
    std::optional<std::int64_t> until;
};

// With a suspension: the panel over the whole window and its centred column; true. Without one it
// draws nothing and returns false.
bool draw_suspended_screen(const ScreenView& view, const toolkit::Context& ctx,
                           const std::optional<Suspension>& suspension, ui::Actions& actions);

// The column's content, `column` being the column's rectangle.
void suspended_page(ui::Rect column, const std::optional<std::int64_t>& until, const ScreenView& view,
                    const toolkit::Context& ctx, ui::Actions& actions);
void suspended_buttons(const toolkit::Context& ctx, float column_width, ui::Actions& actions);

// "until Mar 5, 2027 at 3:07 PM" in local time; "until further notice" without an end (or one the
// calendar cannot show).
std::string until_text(const std::optional<std::int64_t>& until);

void paint_lock_icon(ImDrawList* list, ImVec2 center, ImU32 color);

// The "Email support" link: the built-in address as it is, and the subject, no body.
std::string suspension_mail();

} // namespace safety
