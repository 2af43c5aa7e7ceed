#pragma once
// The maintainer panel's "3D depth" section: the depth tools by their status (install, its
// progress, removal, a failed install) and, once they are installed, one row per cover or hero
// with art, by the state of its depth preview.

#include <cstdint>
#include <optional>

#include "depthgen/tools.hpp"
#include "ui/actions.hpp"

namespace launcher {
struct LibraryEntry;
}

namespace maintainer {

// Draws nothing for an app without cover or hero art. The rows' clicks are ignored while
// `busy`; the tools' own buttons stay active.
void depth_section(const launcher::LibraryEntry& entry, bool busy, const depthgen::DepthStatus& status,
                   std::optional<std::uint64_t> disk_use, const toolkit::Context& ctx, launcher::Actions& actions);

} // namespace maintainer
