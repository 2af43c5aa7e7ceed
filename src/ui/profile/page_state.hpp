#pragma once
// The open profile page's own record, kept by the window from frame to frame (none: no profile
// open).

#include <cstdint>
#include <optional>
#include <string>

#include "social/hub/profile_draft.hpp"

namespace profile {

// The comment wall's own state.
struct WallState {
    std::optional<std::int64_t> confirm_delete; // the comment awaiting the delete question's answer
    bool operator==(const WallState&) const = default;
};

struct PageState {
    WallState wall;
    std::string comment_draft;
    std::optional<hub::ProfileDraft> editor; // present while the user edits their own profile
    std::int64_t user = 0;
    bool jump_to_wall = false;
    bool operator==(const PageState&) const = default;
};

} // namespace profile
