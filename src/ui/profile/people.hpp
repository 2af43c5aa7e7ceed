#pragma once
// How the profile page shows people: the presence line of the friends pages and the count badge
// of unseen comments as a clickable area.

#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct LibraryEntry;
}
namespace social {
struct UserSummary;
}

namespace profile {

struct PresenceLine {
    std::string text;
    ImU32 color = 0;
};
// The presence line of the friends pages: its text and colour.
PresenceLine presence_line(const social::UserSummary& user, const std::vector<launcher::LibraryEntry>& apps);

// The round count of unseen comments in a 24 × 24 area at the cursor.
ui::Response count_badge(const toolkit::Context& ctx, std::int64_t count);

} // namespace profile
