#pragma once
// The social pages' way to the hub. Pages get the application object read-only, but the hub's
// cached views and page views start their own background fetches when their copy is old (the
// hub's design: nothing waits, the next frame sees the answer); those calls change only the
// hub's shared state behind its lock, never what the page reads of the application.

#include "ui/forward.hpp"

namespace hub {
class Hub;
}

namespace ui {

// The application's social hub for the drawing code; null without a hub.
hub::Hub* social_hub(const launcher::LauncherApp& app);

} // namespace ui
