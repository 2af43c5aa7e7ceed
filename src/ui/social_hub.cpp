#include "ui/social_hub.hpp"

#include "main/app.hpp"

namespace ui {

hub::Hub* social_hub(const launcher::LauncherApp& app)
{
    return app.hub ? const_cast<hub::Hub*>(&*app.hub) : nullptr;
}

} // namespace ui
