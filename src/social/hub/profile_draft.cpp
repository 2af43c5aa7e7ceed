/*
 * Turns a saved profile into an editable draft, lays the draft's look over a profile for the
 * preview, and checks the draft into the edit that a save sends. The three functions share no
 * state: each reads const inputs and returns a new value. The preview refuses nothing: it clamps
 * the banner focus and skips badges it can't find, while the check stops at the first broken rule
 * and returns its sentence. A draft can therefore preview well and still be refused.
 */
#include "social/hub/profile_draft.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "social/bodies.hpp"
#include "social/catalog.hpp"
#include "social/checks.hpp"
#include "social/people.hpp"
#include "util/text.hpp"

namespace hub {
namespace {

// The list without repeats, each first occurrence kept in place.
std::vector<std::string> without_repeats(const std::vector<std::string>& items)
{
    // Looks each item up in the output built so far, so {a, b, a} gives {a, b}. The cost grows
    // with the square of the length, which suits short lists of picks.
    std::vector<std::string> out;
    for (const auto& item : items) {
        if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
    }
    return out;
}

// Undoes the value_or("") of profile_draft: a text the user cleared becomes an absent value, not
// an empty string.
std::optional<std::string> unless_empty(std::string text)
{
    if (text.empty()) return std::nullopt;
    return text;
}

bool is_earned(const std::vector<social::EarnedBadge>& badges, const std::string& id)
{
    return std::any_of(badges.begin(), badges.end(), [&](const social::EarnedBadge& b) { return b.id == id; });
}

} // namespace

ProfileDraft profile_draft(const social::Profile& profile)
{
    const social::UserSummary& user = profile.user;
    ProfileDraft draft;
    draft.display_name = user.display_name;
    // An absent text becomes "", so the editor works on plain strings; validate_profile_edit turns
    // an empty one back into none.
    draft.status_message = user.status_message.value_or("");
    draft.bio = profile.bio.value_or("");
    draft.showcase = profile.showcase;
    // Only the ids are kept here. The full badges go into draft.badges, from which the preview
    // rebuilds the references.
    for (const auto& ref : user.featured_badges) draft.featured_badges.push_back(ref.id);
    draft.avatar_frame = user.avatar_frame;
    draft.showcase_title = profile.showcase_title.value_or("");
    draft.badges = profile.badges;
    draft.accent_color = user.accent_color;
    draft.banner_app = profile.banner_app;
    draft.banner_focus = profile.banner_focus;
    draft.comments_enabled = profile.comments_enabled;
    draft.banner_source = profile.banner_source;
    draft.showcase_style = profile.showcase_style;
    return draft;
}

social::Profile preview_profile(const ProfileDraft& draft, const social::Profile& profile)
{
    // Starts from a full copy, so whatever the draft doesn't overwrite below stays as saved, the
    // comments switch included.
    social::Profile out = profile;
    out.user.accent_color = draft.accent_color;
    out.user.avatar_frame = draft.avatar_frame;
    // profile_draft leaves the avatar's URL unset, so copying it while the choice is Unchanged
    // would wipe the saved picture. For the other choices an unset URL is meant: it previews as
    // initials.
    if (draft.avatar.kind != AvatarChoice::Kind::Unchanged) out.user.avatar_url = draft.avatar.url;
    out.user.featured_badges.clear();
    for (const auto& id : draft.featured_badges) {
        // The cap counts badges placed, not ids read, so an id that isn't earned uses up no place:
        // with x unearned, {x, a, b, c} still shows a, b and c.
        if (out.user.featured_badges.size() >= max_featured_badges) break;
        const auto earned = std::find_if(draft.badges.begin(), draft.badges.end(),
                                         [&](const social::EarnedBadge& b) { return b.id == id; });
        if (earned != draft.badges.end()) out.user.featured_badges.push_back(social::badge_ref_of(*earned));
    }
    out.banner_app = draft.banner_app;
    out.banner_source = draft.banner_source;
    // NaN fails both comparisons of clamp's contract: it previews as the centre.
    out.banner_focus = std::isnan(draft.banner_focus) ? 0.5f : std::clamp(draft.banner_focus, 0.0f, 1.0f);
    out.showcase = draft.showcase;
    out.showcase_style = draft.showcase_style;
    out.showcase_title = unless_empty(std::string(util::trim(draft.showcase_title)));
    return out;
}

std::expected<social::ProfileEdit, std::string> validate_profile_edit(const ProfileDraft& draft,
                                                                      const social::Catalog* catalog)
{
    using Fail = std::unexpected<std::string>;
    const auto& name_rule = social::display_name_rule;
    // The text that a check returns, not the draft's own, is what goes into the edit further down.
    // The order of the checks decides which sentence the user sees when several fields are wrong.
    auto name = social::check_single_line_text(name_rule.label, draft.display_name, name_rule.max_chars);
    if (!name) return Fail(name.error());
    auto status = social::check_single_line_text(social::status_rule.label, draft.status_message,
                                                 social::status_rule.max_chars);
    if (!status) return Fail(status.error());
    const auto& bio_rule = social::bio_rule;
    auto bio = social::check_multiline_text(bio_rule.label, draft.bio, bio_rule.max_chars, bio_rule.max_lines);
    if (!bio) return Fail(bio.error());
    // No colour is a valid choice and skips the palette check.
    if (draft.accent_color && !social::is_valid_accent_color(*draft.accent_color))
        return Fail("Pick an accent color from the palette.");

    // Repeats go before the count: {a, a, b, c} is three apps and passes a limit of three.
    auto showcase = without_repeats(draft.showcase);
    if (showcase.size() > max_showcase_apps) return Fail(fmt::format("Pick up to {} apps to show off.", max_showcase_apps));
    auto featured = without_repeats(draft.featured_badges);
    if (featured.size() > max_featured_badges) return Fail(fmt::format("Feature up to {} badges.", max_featured_badges));
    for (const auto& id : featured) {
        if (!is_earned(draft.badges, id)) return Fail("You can only feature badges you've earned.");
    }

    std::string frame(util::trim(draft.avatar_frame));
    // A blank frame means the same as "none", which needs neither a catalogue entry nor a badge.
    if (frame.empty()) frame = "none";
    if (catalog && frame != "none") {
        // Existence is asked first, so that a frame gone from the catalogue isn't reported as
        // locked.
        if (!catalog->frame(frame)) return Fail("That avatar frame doesn't exist any more.");
        if (!catalog->frame_available(frame, draft.badges)) return Fail("That avatar frame is still locked.");
    }

    const auto& title_rule = social::showcase_title_rule;
    auto title = social::check_single_line_text(title_rule.label, draft.showcase_title, title_rule.max_chars);
    if (!title) return Fail(title.error());
    const float focus = draft.banner_focus;
    // NaN compares false with both bounds and would slip through without isfinite. Both ends are
    // allowed; 1.2, which the preview clamps to 1, is refused here.
    if (!std::isfinite(focus) || focus < 0.0f || focus > 1.0f)
        return Fail("Banner focus must be between top and bottom.");

    // Filled only once all the checks have passed, so a failing draft never yields a partial edit.
    // The moves take from local copies and leave the draft intact.
    social::ProfileEdit edit;
    edit.display_name = unless_empty(std::move(*name));
    edit.status_message = unless_empty(std::move(*status));
    edit.bio = unless_empty(std::move(*bio));
    edit.accent_color = draft.accent_color;
    edit.banner_app = draft.banner_app;
    edit.showcase = std::move(showcase);
    edit.comments_enabled = draft.comments_enabled;
    edit.featured_badges = std::move(featured);
    edit.avatar_frame = std::move(frame);
    edit.showcase_style = draft.showcase_style;
    edit.showcase_title = unless_empty(std::move(*title));
    edit.banner_source = draft.banner_source;
    edit.banner_focus = focus;
    switch (draft.avatar.kind) {
    case AvatarChoice::Kind::Unchanged: break;
    case AvatarChoice::Kind::Account: edit.avatar = {social::AvatarChange::Kind::Clear, ""}; break;
    // The server takes the gamerpic by its id; the picture's address is only the preview's.
    case AvatarChoice::Kind::Gamerpic: edit.avatar = {social::AvatarChange::Kind::Set, draft.avatar.id}; break;
    }
    return edit;
}

} // namespace hub
