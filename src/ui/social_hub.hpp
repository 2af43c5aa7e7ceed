#pragma once
// The social pages' way to the hub. Pages read the hub through its const accessors; a cached
// view hands back its copy and the fetch it wants, which the page pushes with the frame's actions
// so the drain starts it after the frame (nothing starts a request while drawing).

#include <optional>
#include <utility>
#include <vector>

#include "social/hub/want.hpp"
#include "ui/forward.hpp"

namespace hub {
class Hub;
}
namespace launcher {
struct UiAction;
struct CoreView;
}

namespace ui {

// The core's social hub for the drawing code; null without a hub.
const hub::Hub* social_hub(const launcher::CoreView& core);

// Pushes the fetch a cached view wants (nothing when none).
void want(std::vector<launcher::UiAction>& actions, std::optional<hub::Want> wanted);

// A cached view's copy, its wanted fetch pushed.
template <class V>
V take(std::vector<launcher::UiAction>& actions, hub::Cached<V> cached)
{
    want(actions, std::move(cached.wanted));
    return std::move(cached.value);
}

} // namespace ui
