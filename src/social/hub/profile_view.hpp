#pragma once
// The open profile page's state, held by the hub from frame to frame (none: no profile open).

#include <cstdint>
#include <optional>
#include <string>

#include "social/hub/profile_draft.hpp"

namespace hub {

// The comment wall's own state.
struct WallState {
    std::optional<std::int64_t> confirm_delete; // the comment awaiting the delete question's answer
    bool operator==(const WallState&) const = default;
};

struct ProfileView {
    WallState wall;
    std::string comment_draft;
    std::optional<ProfileDraft> editor; // present while the user edits their own profile
    std::int64_t user = 0;
    bool jump_to_wall = false;
    bool operator==(const ProfileView&) const = default;
};

} // namespace hub
