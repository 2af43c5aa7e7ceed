#include "ui/library/app_facts.hpp"

#include "main/app.hpp"

namespace library {

bool app_busy(const launcher::LauncherApp& app, std::size_t index)
{
    if (index >= app.apps.size()) return false;
    const auto& entry = app.apps[index];
    return entry.job.busy() || app.presence.is_running(entry.app.id) || app.is_busy(entry.app.id);
}

} // namespace library
