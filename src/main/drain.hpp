#pragma once
// The drain of the interface's actions: the one place where what the pages asked for while they
// drew changes the application.

#include <functional>

#include "main/actions.hpp"

namespace launcher {

class LauncherApp;
struct CoreView;

// The interface's part of an action (what its pages keep of their own: an open profile, a dialog),
// done just before the core performs the action; it reads the core's view as the action finds it
// (what the actions before it did included).
using InterfaceStep = std::function<void(const CoreView&, const UiAction&)>;

// Performs the frame's actions in push order on the UI thread, then ends. Handlers of nested
// payloads may return further actions, which join the back of the queue; `interface`, when given,
// sees every action, those that join too, right before it is performed.
void apply_actions(LauncherApp& app, Actions actions, const InterfaceStep& interface = {});

} // namespace launcher
