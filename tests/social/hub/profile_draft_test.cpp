// The profile editor's draft: made from the profile, previewed on the page, and checked into
// the body of a save with the first broken rule's sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "social/bodies.hpp"
#include "social/catalog.hpp"
#include "social/hub/profile_draft.hpp"
#include "social/people.hpp"

namespace {

using hub::AvatarChoice;
using hub::ProfileDraft;

// Icon and label are the same for all, as the tests tell badges apart by id, kind and tier.
social::EarnedBadge earned(std::string id, std::string badge, std::optional<social::BadgeTier> tier)
{
    social::EarnedBadge b;
    b.id = std::move(id);
    b.badge = std::move(badge);
    b.tier = tier;
    b.icon = "trophy";
    b.label = "Host";
    return b;
}

// One frame for each case of the lock rule: "gold" needs the host badge at gold tier, and the
// other two have no condition.
social::Catalog catalog()
{
    social::Catalog c;
    c.badges.push_back({"host", "Party Host", "", false, "", {}});
    c.frames.push_back({"none", "No frame", std::nullopt});
    c.frames.push_back({"gold", "Gold", social::Unlock{"host", social::BadgeTier::Gold}});
    c.frames.push_back({"sprout", "Sprout", std::nullopt});
    return c;
}

// A draft that breaks no rule. It holds four badges so that featuring four of them fails for the
// number and not for one being unearned. The host badge is there in silver and bronze but not in
// gold, which keeps the gold frame locked until a test adds it.
ProfileDraft good_draft()
{
    ProfileDraft d;
    d.display_name = "Mae";
    d.badges = {earned("e1", "host", social::BadgeTier::Silver), earned("e2", "night_owl", std::nullopt),
                earned("e3", "early_bird", std::nullopt), earned("e4", "host", social::BadgeTier::Bronze)};
    return d;
}

// `n` counts pieces and not bytes: 40 times "é" is 80 bytes long but 40 characters to the rules.
std::string repeat(std::string_view piece, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(ValidateProfileEdit, EachRuleSaysItsSentence)
{
    const social::Catalog cat = catalog();
    struct Case {
        std::string name;
        // Applied to a fresh good draft, so what it breaks is the sole reason for the message,
        // except in the last row, which breaks three rules on purpose.
        std::function<void(ProfileDraft&)> change;
        bool with_catalog;
        std::string message; // empty: accepted
    };
    // Texts and lists are cleaned before they are counted. The bio of seven lines, three empty
    // ones and a last would be 11 lines, but a run of empty lines is cut to two, which makes 10.
    // The showcase a b a c has three different apps and fits. Spaces around a name or a frame id
    // don't count. In the last row the status is reported, so it is checked before the showcase
    // and the banner focus.
    const std::vector<Case> cases = {
        {"40 letters between spaces", [](ProfileDraft& d) { d.display_name = "  " + repeat("a", 40) + " "; }, true, ""},
        {"41 letters", [](ProfileDraft& d) { d.display_name = repeat("a", 41); }, true,
         "Display name is 41 characters; the limit is 40."},
        {"40 accented letters count 40", [](ProfileDraft& d) { d.display_name = repeat("é", 40); }, true, ""},
        {"40 emoji count 40", [](ProfileDraft& d) { d.display_name = repeat("\xF0\x9F\x8E\xAE", 40); }, true, ""},
        {"name with a tab", [](ProfileDraft& d) { d.display_name = "Ma\te"; }, true,
         "Display name can't contain line breaks or control characters."},
        {"status with a line break", [](ProfileDraft& d) { d.status_message = "one\ntwo"; }, true,
         "Status can't contain line breaks or control characters."},
        {"status of 81", [](ProfileDraft& d) { d.status_message = repeat("s", 81); }, true,
         "Status is 81 characters; the limit is 80."},
        {"bio of 11 lines", [](ProfileDraft& d) { d.bio = repeat("line\n", 10) + "last"; }, true,
         "Bio can have at most 10 lines."},
        {"bio: three empty lines count two", [](ProfileDraft& d) { d.bio = repeat("l\n", 7) + "\n\n\nl"; }, true, ""},
        {"bio with a control character", [](ProfileDraft& d) { d.bio = "bell\x07"; }, true,
         "Bio can't contain control characters."},
        {"bio of 281", [](ProfileDraft& d) { d.bio = repeat("b", 281); }, true, "Bio is 281 characters; the limit is 280."},
        {"accent in upper and lower case", [](ProfileDraft& d) { d.accent_color = "#A0b1C2"; }, true, ""},
        {"accent of five digits", [](ProfileDraft& d) { d.accent_color = "#12345"; }, true,
         "Pick an accent color from the palette."},
        {"accent without #", [](ProfileDraft& d) { d.accent_color = "1234567"; }, true,
         "Pick an accent color from the palette."},
        {"showcase a b a c", [](ProfileDraft& d) { d.showcase = {"a", "b", "a", "c"}; }, true, ""},
        {"showcase of four", [](ProfileDraft& d) { d.showcase = {"a", "b", "c", "d"}; }, true,
         "Pick up to 3 apps to show off."},
        {"featured repeats collapse", [](ProfileDraft& d) { d.featured_badges = {"e1", "e2", "e1", "e3"}; }, true, ""},
        {"four featured", [](ProfileDraft& d) { d.featured_badges = {"e1", "e2", "e3", "e4"}; }, true,
         "Feature up to 3 badges."},
        {"featured but not earned", [](ProfileDraft& d) { d.featured_badges = {"e1", "x9"}; }, true,
         "You can only feature badges you've earned."},
        {"featured with no badges at all",
         [](ProfileDraft& d) {
             // With no badges there is nothing to look the id up in, and that must refuse the id
             // instead of skipping the check.
             d.badges.clear();
             d.featured_badges = {"e1"};
         },
         true, "You can only feature badges you've earned."},
        {"frame gone from the catalogue", [](ProfileDraft& d) { d.avatar_frame = "ghost"; }, true,
         "That avatar frame doesn't exist any more."},
        {"frame unknown without a catalogue", [](ProfileDraft& d) { d.avatar_frame = "ghost"; }, false, ""},
        {"gold frame with a silver badge", [](ProfileDraft& d) { d.avatar_frame = "gold"; }, true,
         "That avatar frame is still locked."},
        {"gold frame with a gold badge",
         [](ProfileDraft& d) {
             // The spaces are trimmed before the lookup, otherwise the frame would be reported as
             // gone. The gold host badge added next meets the condition that silver doesn't.
             d.avatar_frame = " gold ";
             d.badges.push_back(earned("e5", "host", social::BadgeTier::Gold));
         },
         true, ""},
        {"frame without a condition", [](ProfileDraft& d) { d.avatar_frame = "sprout"; }, true, ""},
        {"title of 41", [](ProfileDraft& d) { d.showcase_title = repeat("t", 41); }, true,
         "Showcase title is 41 characters; the limit is 40."},
        {"focus 1", [](ProfileDraft& d) { d.banner_focus = 1.0f; }, true, ""},
        {"focus 0", [](ProfileDraft& d) { d.banner_focus = 0.0f; }, true, ""},
        {"focus 1.01", [](ProfileDraft& d) { d.banner_focus = 1.01f; }, true,
         "Banner focus must be between top and bottom."},
        {"focus -0.01", [](ProfileDraft& d) { d.banner_focus = -0.01f; }, true,
         "Banner focus must be between top and bottom."},
        {"focus NaN", [](ProfileDraft& d) { d.banner_focus = std::numeric_limits<float>::quiet_NaN(); }, true,
         "Banner focus must be between top and bottom."},
        {"focus infinite", [](ProfileDraft& d) { d.banner_focus = std::numeric_limits<float>::infinity(); }, true,
         "Banner focus must be between top and bottom."},
        {"the first broken rule wins",
         [](ProfileDraft& d) {
             // Three broken rules set in the reverse of the order they are checked in, so the
             // result can't depend on which was set first.
             d.banner_focus = 2;
             d.showcase = {"a", "b", "c", "d"};
             d.status_message = "a\nb";
         },
         true, "Status can't contain line breaks or control characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProfileDraft d = good_draft();
        c.change(d);
        // Without a catalogue there is nothing to compare a frame with, so an unknown one is let
        // through. An editor whose catalogue hasn't loaded can still save.
        const auto result = hub::validate_profile_edit(d, c.with_catalog ? &cat : nullptr);
        if (c.message.empty()) {
            // gtest evaluates the streamed part only when the check fails, so error() isn't
            // touched on a good result.
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            // An ASSERT, because reading error() from a result that holds a value is not allowed.
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.message);
        }
    }
}

TEST(ValidateProfileEdit, TheEditCarriesCleanedTextsNullsAndThePictureChoice)
{
    ProfileDraft d = good_draft();
    d.display_name = "   ";
    d.status_message = "  out for lunch  ";
    // Line ends become plain \n, and the outer blanks go. Between the words that leaves five line
    // breaks, which are four empty lines; two of them are kept, hence three breaks in the result.
    d.bio = "\r\nfirst\r\n\n\n\n\nlast  ";
    // Repeats collapse onto their first place, so the order the user picked is kept.
    d.showcase = {"starfall", "pixel-forge", "starfall"};
    d.featured_badges = {"e3", "e1", "e3"};
    // A blank frame is saved as "none", an id the catalogue knows, while a blank name or title is
    // saved as null.
    d.avatar_frame = "  ";
    d.showcase_title = " ";
    d.accent_color = "#36b3a8";
    d.banner_app = "starfall";
    d.banner_focus = 0.25f;
    d.comments_enabled = false;
    d.banner_source = social::BannerSource::Cover;
    d.showcase_style = social::ShowcaseStyle::Spotlight;
    auto edit = hub::validate_profile_edit(d, nullptr);
    ASSERT_TRUE(edit) << edit.error();
    EXPECT_EQ(edit->display_name, std::nullopt) << "a name of spaces is saved as null";
    EXPECT_EQ(edit->status_message, "out for lunch");
    EXPECT_EQ(edit->bio, "first\n\n\nlast");
    EXPECT_EQ(edit->showcase, (std::vector<std::string>{"starfall", "pixel-forge"}));
    EXPECT_EQ(edit->featured_badges, (std::vector<std::string>{"e3", "e1"}));
    EXPECT_EQ(edit->avatar_frame, "none");
    EXPECT_EQ(edit->showcase_title, std::nullopt);
    EXPECT_EQ(edit->accent_color, "#36b3a8");
    EXPECT_EQ(edit->banner_app, "starfall");
    EXPECT_FLOAT_EQ(edit->banner_focus, 0.25f);
    EXPECT_FALSE(edit->comments_enabled);
    EXPECT_EQ(edit->banner_source, social::BannerSource::Cover);
    EXPECT_EQ(edit->showcase_style, social::ShowcaseStyle::Spotlight);
    // The draft's picture wasn't touched, so the save must say "keep". Sending a value here could
    // overwrite a picture the user never meant to change.
    EXPECT_EQ(edit->avatar.kind, social::AvatarChange::Kind::Keep);

    // Going back to the account's picture clears the chosen one, even though an address is at hand
    // for the preview.
    d.avatar = {AvatarChoice::Kind::Account, "", "https://pics/me.png"};
    EXPECT_EQ(hub::validate_profile_edit(d, nullptr)->avatar.kind, social::AvatarChange::Kind::Clear);
    d.avatar = {AvatarChoice::Kind::Gamerpic, "fox", "http://127.0.0.1:1/avatars/fox.png"};
    // Read without a check first, since the draft was accepted above and only the picture has
    // changed.
    const auto set = hub::validate_profile_edit(d, nullptr)->avatar;
    EXPECT_EQ(set.kind, social::AvatarChange::Kind::Set);
    EXPECT_EQ(set.url, "fox") << "the gamerpic goes by its id, never its picture address";
}

// A saved profile with most fields filled with values other than the defaults, so that a field the
// draft forgets to copy shows up as a difference.
social::Profile sample_profile()
{
    social::Profile p;
    p.user.id = 42;
    p.user.display_name = "Mae";
    p.user.status_message = "Testing";
    p.user.avatar_url = "https://pics/saved.png";
    p.user.accent_color = "#0074E4";
    p.user.avatar_frame = "sprout";
    // The user carries short references to badges, and the full badges are in p.badges. The two
    // are joined by id, here e2.
    p.user.featured_badges = {social::badge_ref_of(earned("e2", "night_owl", std::nullopt))};
    p.bio = "Maintainer";
    p.banner_app = "starfall";
    p.showcase = {"starfall"};
    p.showcase_title = "Now playing";
    p.banner_focus = 0.3f;
    p.comments_enabled = false;
    p.badges = good_draft().badges;
    return p;
}

TEST(ProfileDraft, StartsFromTheProfileWithThePictureUnchanged)
{
    const social::Profile p = sample_profile();
    const ProfileDraft d = hub::profile_draft(p);
    EXPECT_EQ(d.display_name, "Mae");
    EXPECT_EQ(d.status_message, "Testing");
    EXPECT_EQ(d.bio, "Maintainer");
    // The draft keeps ids alone, in their order; the badges themselves come along in d.badges so
    // that the ids can be checked.
    EXPECT_EQ(d.featured_badges, (std::vector<std::string>{"e2"}));
    EXPECT_EQ(d.avatar_frame, "sprout");
    EXPECT_EQ(d.showcase_title, "Now playing");
    EXPECT_EQ(d.badges, p.badges);
    EXPECT_EQ(d.accent_color, "#0074E4");
    EXPECT_EQ(d.avatar.kind, AvatarChoice::Kind::Unchanged);
    EXPECT_FLOAT_EQ(d.banner_focus, 0.3f);
    EXPECT_FALSE(d.comments_enabled);

    // The text fields of the editor can't hold null, so a missing text becomes an empty one.
    // Saving turns a blank back into null, and nothing is lost on the way.
    social::Profile bare = p;
    bare.user.status_message.reset();
    bare.bio.reset();
    bare.showcase_title.reset();
    const ProfileDraft empty = hub::profile_draft(bare);
    EXPECT_EQ(empty.status_message, "");
    EXPECT_EQ(empty.bio, "");
    EXPECT_EQ(empty.showcase_title, "");
    // Made from the profile it is saved as, an untouched draft checks into the same profile.
    EXPECT_TRUE(hub::validate_profile_edit(d, nullptr));
}

TEST(PreviewProfile, PutsInTheDraftsLookOnly)
{
    const social::Profile p = sample_profile();
    ProfileDraft d = hub::profile_draft(p);
    // Name, status and bio are changed here to show that the preview leaves them as saved.
    d.display_name = "Someone else";
    d.status_message = "new";
    d.bio = "new";
    d.accent_color = std::nullopt;
    d.avatar_frame = " gold";
    // "missing" isn't among the badges and is passed over without taking a place. The first three
    // that remain are shown: e3, e1 and e4, and e2 no longer fits.
    d.featured_badges = {"e3", "missing", "e1", "e4", "e2"};
    d.banner_app = "pixel-forge";
    d.banner_source = social::BannerSource::Cover;
    // Out of range on purpose: the preview pulls it to the nearest end, 1, where a save would
    // refuse it.
    d.banner_focus = 1.7f;
    d.showcase = {"a", "b"};
    d.showcase_style = social::ShowcaseStyle::Badges;
    d.showcase_title = "  My best  ";

    social::Profile shown = hub::preview_profile(d, p);
    EXPECT_EQ(shown.user.display_name, "Mae");
    EXPECT_EQ(shown.user.status_message, "Testing");
    EXPECT_EQ(shown.bio, "Maintainer");
    EXPECT_EQ(shown.user.accent_color, std::nullopt);
    // The preview doesn't trim the frame, while the save does. The title is trimmed in both.
    EXPECT_EQ(shown.user.avatar_frame, " gold") << "as typed";
    EXPECT_EQ(shown.user.avatar_url, "https://pics/saved.png") << "an unchanged picture stays";
    ASSERT_EQ(shown.user.featured_badges.size(), 3u);
    EXPECT_EQ(shown.user.featured_badges[0].id, "e3");
    EXPECT_EQ(shown.user.featured_badges[1].id, "e1");
    EXPECT_EQ(shown.user.featured_badges[2].id, "e4");
    // The tier is looked up from the earned badge, as the draft has just the id.
    EXPECT_EQ(shown.user.featured_badges[2].tier, social::BadgeTier::Bronze);
    EXPECT_EQ(shown.banner_app, "pixel-forge");
    EXPECT_EQ(shown.banner_source, social::BannerSource::Cover);
    EXPECT_FLOAT_EQ(shown.banner_focus, 1.0f);
    EXPECT_EQ(shown.showcase, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(shown.showcase_style, social::ShowcaseStyle::Badges);
    EXPECT_EQ(shown.showcase_title, "My best");

    d.showcase_title = "   ";
    // The lower end of the same rule: -3 is shown as 0.
    d.banner_focus = -3;
    // An account without a picture must clear the saved address. Only an unchanged choice falls
    // back to it.
    d.avatar = {AvatarChoice::Kind::Account, "", std::nullopt};
    shown = hub::preview_profile(d, p);
    EXPECT_EQ(shown.showcase_title, std::nullopt);
    EXPECT_FLOAT_EQ(shown.banner_focus, 0.0f);
    EXPECT_EQ(shown.user.avatar_url, std::nullopt) << "the account without a picture: initials";
    d.avatar = {AvatarChoice::Kind::Gamerpic, "fox", "http://pics/fox.png"};
    // The preview needs an address it can load, so it takes the gamerpic's picture, where the save
    // takes the id "fox".
    EXPECT_EQ(hub::preview_profile(d, p).user.avatar_url, "http://pics/fox.png");
}

} // namespace
