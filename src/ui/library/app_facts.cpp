/*
 * Combines the app's install job, its running game and the core's own busy check; an index past
 * the list counts as not busy.
 */
#include "ui/library/app_facts.hpp"

#include "main/core_view.hpp"
#include "presence/presence.hpp"
#include "records/jobs.hpp"

namespace library {

bool app_busy(const launcher::CoreView& core, std::size_t index)
{
    if (index >= core.apps.size()) return false;
    const auto& entry = core.apps[index];
    return entry.job.busy() || core.presence.is_running(entry.app.id) || core.is_busy(entry.app.id);
}

} // namespace library
