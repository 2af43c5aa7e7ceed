#pragma once
// The central area: one thing at a time, chosen by how far the launcher is from having a library
// and, once it has one, by the open app page or the page chosen in the side panel.

#include <optional>
#include <string>
#include <string_view>

#include "ui/actions.hpp"
#include "ui/toolkit/rect.hpp"

#include "ui/forward.hpp"

namespace launcher {
struct CoreView;
struct FrameView;
}

namespace ui {

struct FrameUi;

// The pages it draws read the frame's view and keep their own records in `own` (the open profile
// page among them).
void page_router(FrameUi& own, const launcher::FrameView& view, const toolkit::Context& ctx, Actions& actions);

// The card of the library's error and empty states; the button, when given, reloads the configuration.
// A request's failure shows its sentence, with the error's own words when hovered.
void message_card(const toolkit::Context& ctx, std::string_view title, std::string_view message,
                  const std::optional<std::string>& button, Actions& actions, bool request_failure = false);

// "Check for updates" and "Update all" in a strip along the top of a page.
void page_update_controls(const launcher::CoreView& core, const toolkit::Context& ctx, toolkit::Rect page,
                          Actions& actions);

} // namespace ui
