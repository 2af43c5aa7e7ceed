#pragma once
// The profile editor's working copy of the signed-in profile, the preview the page draws from it
// while the user edits, and the check that turns it into the body of a profile save.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "social/badges.hpp"
#include "social/enums.hpp"

namespace social {
struct Catalog;
struct Profile;
struct ProfileEdit;
} // namespace social

namespace hub {

// The picture the editor chose. The URL is only what the preview shows; it is never sent.
struct AvatarChoice {
    enum class Kind {
        Unchanged, // the saved picture stays ("avatar" is left out of the save)
        Account,   // the picture of the sign-in account, or initials (sent as null)
        Gamerpic,  // one of the server's gamerpics (sent as its id)
    };
    Kind kind = Kind::Unchanged;
    std::string id;                 // Gamerpic only
    std::optional<std::string> url; // the picture the preview shows (none: initials)
    bool operator==(const AvatarChoice&) const = default;
};

struct ProfileDraft {
    std::string display_name;
    std::string status_message;
    std::string bio;
    std::vector<std::string> showcase;        // app ids, in the order they were picked
    std::vector<std::string> featured_badges; // earned badge ids, in the order they were picked
    std::string avatar_frame = "none";
    std::string showcase_title;
    std::vector<social::EarnedBadge> badges; // read only: what may be featured and what unlocks frames
    std::optional<std::string> accent_color;
    std::optional<std::string> banner_app;
    AvatarChoice avatar;
    float banner_focus = 0.5f; // 0: the top strip of the art, 1: the bottom one
    bool comments_enabled = true;
    social::BannerSource banner_source = social::BannerSource::Hero;
    social::ShowcaseStyle showcase_style = social::ShowcaseStyle::Covers;
    bool operator==(const ProfileDraft&) const = default;
};

// Where the last profile save stands, as the editor reads it.
struct ProfileSaveStatus {
    enum class Kind { Idle, Saving, Saved, Failed };
    Kind kind = Kind::Idle;
    std::string error; // Failed only: the sentence for the user
    bool operator==(const ProfileSaveStatus&) const = default;
};

// What the editor shows and the check enforces.
inline constexpr std::size_t max_showcase_apps = 3;
inline constexpr std::size_t max_featured_badges = 3;

// A fresh draft of the profile, its picture unchanged.
ProfileDraft profile_draft(const social::Profile& profile);

// The profile with the draft's look put in: accent colour, frame, picture, featured badges,
// banner, showcase and its title. Name, status and bio stay as saved.
social::Profile preview_profile(const ProfileDraft& draft, const social::Profile& profile);

// The body to save, or the sentence of the first rule the draft breaks. Frames are checked only
// against a catalogue.
std::expected<social::ProfileEdit, std::string> validate_profile_edit(const ProfileDraft& draft,
                                                                      const social::Catalog* catalog);

} // namespace hub
