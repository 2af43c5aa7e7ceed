#pragma once
// The profile editor's working copy of the signed-in profile.

namespace hub {

struct ProfileDraft {
    bool operator==(const ProfileDraft&) const = default;
};

} // namespace hub
