/*
 * Gives drawing code the core's hub pointer and wraps a wanted fetch as a Social action on the
 * frame's list.
 */
#include "ui/social_hub.hpp"

#include "main/actions.hpp"
#include "main/core_view.hpp"

namespace ui {

const hub::Hub* social_hub(const launcher::CoreView& core) { return core.hub; }

void want(std::vector<launcher::UiAction>& actions, std::optional<hub::Want> wanted)
{
    if (wanted) actions.push_back(launcher::UiAction::Social{launcher::SocialAction::Fetch{std::move(*wanted)}});
}

} // namespace ui
