#pragma once
// The OPTIONS column of the controllers window: the seven settings games get when they start,
// global or one game's overrides, with the game's "Reset to default".

#include <cstddef>
#include <optional>
#include <string>

#include "ui/actions.hpp"
#include "ui/forward.hpp"

namespace launcher {
struct CoreView;
}

namespace controllers {

// `selected_pad`: the pad under TEST, whose family names the buttons.
void controller_options_panel(const launcher::CoreView& core, std::size_t selected_pad,
                              const std::optional<std::string>& app_id, const toolkit::Context& ctx,
                              ui::Actions& actions);

// The section heading of the controllers page: 14 px of space, the text, 4 px of space.
void section_heading(const toolkit::Context& ctx, std::string_view text);

} // namespace controllers
