#pragma once
// The desktop notice that tells of an achievement unlock, with the app named as the library
// names it. The launcher raises it for every unlock the hub reports while the window lacks focus.

#include <vector>

#include "social/notices/desktop.hpp"

namespace launcher {
struct LibraryEntry;
}
namespace social {
struct Achievement;
}

namespace achievements {

// Title "Achievement unlocked: {name}"; body "{app}: {description}", the bare description without
// an app, "Unlocked in {app}." without a description, or empty. The app is the library entry's
// display name, or the app id when the library has none of that id. An achievement, never an invite.
notices::DesktopItem unlock_notice_text(const std::vector<launcher::LibraryEntry>& apps, const social::Achievement& a);

} // namespace achievements
