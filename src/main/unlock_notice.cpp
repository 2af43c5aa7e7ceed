/*
 * Builds the title and body of the desktop notice for one unlocked achievement, looking up the
 * app's display name in the library.
 */
#include "main/unlock_notice.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>

#include "records/jobs.hpp"
#include "social/achievements.hpp"

namespace achievements {

notices::DesktopItem unlock_notice_text(const std::vector<launcher::LibraryEntry>& apps, const social::Achievement& a)
{
    std::optional<std::string> app;
    if (a.app) {
        // The id stands in until a library entry matches, so an app missing from the library is
        // still named.
        app = *a.app;
        for (const launcher::LibraryEntry& entry : apps)
            if (entry.app.id == *a.app) {
                app = entry.app.name;
                break;
            }
    }
    notices::DesktopItem item;
    item.kind = notices::DesktopKind::Achievement;
    item.title = fmt::format("Achievement unlocked: {}", a.name);
    // With neither a description nor an app, body is left as it was default-made.
    if (!a.description.empty()) item.body = app ? fmt::format("{}: {}", *app, a.description) : a.description;
    else if (app) item.body = fmt::format("Unlocked in {}.", *app);
    return item;
}

} // namespace achievements
