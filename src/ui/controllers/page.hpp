#pragma once
// The page part of the controllers window: CONNECTED (the pads there now), SAVED LAYOUTS (of pads
// that are not) and TEST (the live figure of one pad).

#include <optional>
#include <string>

#include "ui/actions.hpp"
#include "ui/forward.hpp"

namespace launcher {
struct CoreView;
}

namespace controllers {

struct ControllersUi;

void controllers_page(const launcher::CoreView& core, const ControllersUi& own, const std::optional<std::string>& app_id,
                      const toolkit::Context& ctx, ui::Actions& actions);

} // namespace controllers
