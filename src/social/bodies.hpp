#pragma once
// The bodies the launcher sends to the social server: a profile edit, a report, the heartbeat
// with the user's own activity. Each is one JSON object whose keys stand in ascending byte
// order, whatever their order here; an optional text that is none is written as null unless its
// field says it is left out. A 32-bit float goes out widened to 64 bits, as the shortest decimal
// of that value (0.3f: 0.30000001192092896).
//
// The HQ seen marks kept in state.json are written by seen_marks.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "social/enums.hpp"

namespace social {

struct Activity;

// What to do with the profile picture: leave it (the key is left out), clear it (null) or set
// it to a picture's address.
struct AvatarChange {
    enum class Kind { Keep, Clear, Set };
    Kind kind = Kind::Keep;
    std::string url; // Set only
    bool operator==(const AvatarChange&) const = default;
};

// The body of a profile edit: the profile editor's saved result.
struct ProfileEdit {
    std::optional<std::string> display_name;
    std::optional<std::string> status_message;
    std::optional<std::string> bio;
    std::optional<std::string> accent_color; // "#rrggbb"
    std::optional<std::string> banner_app;
    std::vector<std::string> showcase;        // app ids, in showcase order
    bool comments_enabled = true;
    std::vector<std::string> featured_badges; // earned badge ids, in display order
    std::string avatar_frame = "none";
    ShowcaseStyle showcase_style = ShowcaseStyle::Covers;
    std::optional<std::string> showcase_title;
    BannerSource banner_source = BannerSource::Hero;
    float banner_focus = 0.5f;
    AvatarChange avatar;

    json::Value serialize() const;
    bool operator==(const ProfileEdit&) const = default;
};

enum class ReportKind { Profile, Review, Comment, Name };
enum class ReportReason {
    Harassment, Hate, Sexual, Violence, SelfHarm, Spam, Impersonation, Cheating, Inappropriate, Other,
};
std::string_view wire_name(ReportKind kind);     // "profile", "review", "comment", "name"
std::string_view wire_name(ReportReason reason); // "harassment", ..., "self_harm", ..., "other"

// A report about a person or something they wrote. app, ref_id and details are left out when none.
struct Report {
    std::int64_t target_user = 0;
    ReportKind kind = ReportKind::Profile;
    std::optional<std::string> app;
    std::optional<std::int64_t> ref_id; // the reported comment or review
    ReportReason reason = ReportReason::Other;
    std::optional<std::string> details; // the reporter's own words

    json::Value serialize() const;
    bool operator==(const Report&) const = default;
};

// The user's own activity as the launcher reports it: state, app, and join and since when
// known; never a lobby.
json::Value serialize_activity(const Activity& activity);
// The heartbeat's body: {"activity": the activity, or null}.
json::Value heartbeat_body(const std::optional<Activity>& activity);

} // namespace social
