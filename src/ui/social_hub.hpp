#pragma once
// The social pages' way to the hub. Pages get the application object read-only, but the hub's
// cached views and page views start their own background fetches when their copy is old (the
// hub's design: nothing waits, the next frame sees the answer); those calls change only the
// hub's shared state behind its lock, never what the page reads of the application.

#include "main/app.hpp"

namespace ui {

inline hub::Hub* social_hub(const launcher::LauncherApp& app)
{
    return app.hub ? const_cast<hub::Hub*>(&*app.hub) : nullptr;
}

} // namespace ui
