#pragma once
// Comment walls: the rule that joins an older page onto a wall.

#include <cstdint>
#include <set>
#include <vector>

#include "social/comments.hpp"

namespace hub {

// Appends, in the fetched order, every fetched comment whose id is not in `listed`.
void append_new_comments(std::vector<social::Comment>& wall, const std::vector<social::Comment>& fetched,
                         const std::set<std::int64_t>& listed);

} // namespace hub
