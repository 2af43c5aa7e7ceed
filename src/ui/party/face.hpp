#pragma once
// A person's round face for the party pieces: their picture once it has loaded, else their
// initials on the accent colour; dimmed for people who are offline.

#include <imgui.h>

#include "ui/toolkit/context.hpp"

namespace hub {
class Hub;
}
namespace social {
struct UserSummary;
}

namespace party {

void paint_face(const toolkit::Context& ctx, ImDrawList* list, ImVec2 centre, float size, hub::Hub& hub,
                const social::UserSummary& user, bool dim, float opacity = 1.0f);

} // namespace party
