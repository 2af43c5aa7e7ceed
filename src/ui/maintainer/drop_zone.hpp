#pragma once
// The maintainer panel's drop zone for builds: the full width, 120 high, lit while files are
// held over an open zone.

#include "ui/forward.hpp"

namespace maintainer {

// `lit`: files hover over the window and the panel accepts builds now.
void drop_zone(const toolkit::Context& ctx, bool busy, bool lit);

} // namespace maintainer
