#pragma once
// The one way the controllers window, its options and wizard push an action.

#include "main/controller_action.hpp"
#include "ui/actions.hpp"

namespace controllers::look {

inline void push(ui::Actions& actions, ControllerAction::Variant action)
{
    actions.push_back(ui::UiAction::Controllers{ControllerAction{std::move(action)}});
}

} // namespace controllers::look
