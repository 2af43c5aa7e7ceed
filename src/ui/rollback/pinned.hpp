#pragma once
// The card under the action row of a pinned app: which version it is held at and the way back to
// getting updates.

#include <cstddef>
#include <optional>
#include <string>

#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}

namespace rollback {

// Nothing unless the app is pinned and still installed (its folder there).
void draw_pinned_banner(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index,
                        const std::optional<std::string>& installed_version, ui::Actions& actions);

} // namespace rollback
