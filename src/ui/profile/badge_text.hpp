#pragma once
// A badge's texts with its app's display name put in, as every badge view shows them.

#include <functional>
#include <string>
#include <string_view>

#include "social/badges.hpp"

namespace cosmetics {

// A copy of the badge whose description has every whole-word occurrence of its app id replaced
// by resolve(app id); the label and every other field stay as they are. A badge without an app,
// or with an empty app id, belongs to no app and comes back unchanged (resolve is not asked);
// so does one whose resolved name is the id itself (an app the launcher does not list).
social::EarnedBadge fill_app_name(const social::EarnedBadge& badge,
                                  const std::function<std::string(std::string_view)>& resolve);

} // namespace cosmetics
