// The profile editor's view of the last save (the save itself is in hub/workers.cpp).

#include <variant>

#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/state.hpp"

namespace hub {

// Maps the stored variant to the editor's enum inside the lock and returns a copy, so the error
// text stays valid after the lock is released. What matches none of the three tests reads as Idle.
ProfileSaveStatus Hub::profile_save_status() const
{
    return impl().shared->with([](HubState& s) {
        using Kind = ProfileSaveStatus::Kind;
        if (std::holds_alternative<ProfileSaving>(s.profile_save)) return ProfileSaveStatus{Kind::Saving, {}};
        if (std::holds_alternative<ProfileSaved>(s.profile_save)) return ProfileSaveStatus{Kind::Saved, {}};
        if (const auto* failed = std::get_if<ProfileSaveFailed>(&s.profile_save))
            return ProfileSaveStatus{Kind::Failed, failed->text};
        return ProfileSaveStatus{};
    });
}

// Drops the stored outcome, so that an old error isn't shown again.
void Hub::clear_profile_save_status()
{
    impl().shared->with([](HubState& s) { s.profile_save = ProfileSaveIdle{}; });
}

} // namespace hub
