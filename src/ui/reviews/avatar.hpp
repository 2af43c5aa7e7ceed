#pragma once
// A person's round picture as the game page's social cards paint it: the picture once the hub has
// it, else the initials on the accent colour.

#include <imgui.h>

#include "ui/toolkit/context.hpp"

namespace hub {
class Hub;
}
namespace social {
struct UserSummary;
}

namespace reviews {

// The hub's own record of the user when it has one (fresher), else the given one.
social::UserSummary freshest(hub::Hub& hub, const social::UserSummary& user);
// Paints the picture in the circle of `diameter` centred at `centre`.
void paint_avatar(const toolkit::Context& ctx, ImDrawList* list, hub::Hub& hub, ImVec2 centre, float diameter,
                  const social::UserSummary& user);

} // namespace reviews
