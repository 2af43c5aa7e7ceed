/*
 * Checks the decisions behind the profile page as plain functions: which rows, lines, controls and
 * colours result from given data, and how wide or dark something is drawn. No window, server or
 * fixture is involved; small builders make profiles, tracks and library entries, and the results
 * are compared directly. Many checks are tables of cases, so a new rule usually means a new row.
 * The numbers are chosen to sit on both sides of a limit or to make a division end in a round
 * value.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "records/jobs.hpp"
#include "social/hub/state.hpp"
#include "social/people.hpp"
#include "ui/profile/page.hpp"
#include "ui/profile/parts.hpp"
#include "ui/style/style.hpp"

namespace {

using social::TrackProgress;

// Builds a profile whose play time keeps the order of the given pairs, as the functions under test
// go by that order. No app gets a last-played time.
social::Profile played(std::vector<std::pair<std::string, std::int64_t>> totals)
{
    social::Profile p;
    p.user.id = 7;
    for (auto& [app, secs] : totals) p.playtime.push_back({app, secs, std::nullopt});
    return p;
}

TEST(PlayTime, FirstEightPlayedWhileTheSumCountsAll)
{
    std::vector<std::pair<std::string, std::int64_t>> totals;
    for (int i = 1; i <= 9; ++i) totals.push_back({"app" + std::to_string(i), 100 * i});
    // The list becomes app1, app2, negative, unplayed, app3 and so on. Entries without time must
    // not use up one of the eight places, so app8 is still the last one shown.
    totals.insert(totals.begin() + 2, {"negative", -500});
    totals.insert(totals.begin() + 3, {"unplayed", 0});
    const social::Profile p = played(totals);
    const profile::PlayTimeRows rows = profile::play_time_rows(p);
    ASSERT_EQ(rows.shown.size(), 8u);
    EXPECT_EQ(rows.shown.front()->app, "app1");
    EXPECT_EQ(rows.shown.back()->app, "app8");
    // The largest is taken among the shown rows only: app9 has 900 but no row, and measuring
    // against it would leave every bar short of the full track.
    EXPECT_EQ(rows.largest, 800);
    EXPECT_EQ(rows.sum, 4500); // all nine, the negative one as 0
    EXPECT_TRUE(profile::play_time_rows(played({{"a", 0}, {"b", -3}})).shown.empty());

    // Two maximal values would overflow a signed sum; it has to stop at the maximum instead.
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(profile::play_time_rows(played({{"a", top}, {"b", top}})).sum, top);
}

TEST(PlayTime, BarsFillTheTrackForTheLargestAndKeepSixPixels)
{
    EXPECT_FLOAT_EQ(profile::play_time_bar(300, 800, 800), 300);
    // 300 · 400 / 800 = 150. In the next case the true width would be 0.0003 px, and the minimum
    // of 6 keeps the bar visible.
    EXPECT_FLOAT_EQ(profile::play_time_bar(300, 400, 800), 150);
    EXPECT_FLOAT_EQ(profile::play_time_bar(300, 1, 1'000'000), 6);
}

// A track without a key is the main one; a keyed track is a mastery named by its key. The name is
// copied out of key first, because the move on the following line empties it.
TrackProgress track(std::optional<std::string> key, std::int64_t level, std::int64_t xp)
{
    TrackProgress t;
    t.track = key ? *key : "main";
    t.key = std::move(key);
    t.level = level;
    t.xp = xp;
    return t;
}

TEST(Progression, FirstFourPlayedAppsTakeThePlacesLoadedOrNot)
{
    const social::Profile p =
        played({{"a", 10}, {"skipped", 0}, {"b", 10}, {"c", 10}, {"d", 10}, {"e", 10}});
    std::map<std::string, social::Progress> loaded{
        {"a", {{track(std::nullopt, 2, 10)}}}, {"c", {{}}}, {"d", {{track("sword", 3, 5)}}},
        {"e", {{track(std::nullopt, 9, 10)}}}};
    std::vector<std::string> asked;
    // Notes every app it is asked for, so the test can tell an app that was looked up and not
    // found from one that was never considered.
    const auto lookup = [&](const std::string& app) -> std::optional<social::Progress> {
        asked.push_back(app);
        auto it = loaded.find(app);
        return it == loaded.end() ? std::nullopt : std::optional(it->second);
    };
    std::vector<std::string> shown;
    for (const auto& row : profile::progression_apps(p, lookup)) shown.push_back(row.app);
    // b is not loaded, c has no track: both use a place, so e never shows.
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "d"}));
    // "skipped" has no time and is never looked up, and the search ends after four places, before
    // e. A progression that loads later thus appears in its own place and does not push another
    // app out.
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_TRUE(profile::progression_apps(played({}), lookup).empty());
}

TEST(Progression, LevelLineFractionAndTooltip)
{
    TrackProgress t = track(std::nullopt, 4, 150);
    t.max_level = 10;
    t.level_xp = 100;
    t.next_xp = 200;
    EXPECT_EQ(profile::level_line(t), "Level 4 of 10");
    // The fraction counts within the level: (150 − 100) / (200 − 100) = 0.5.
    EXPECT_FLOAT_EQ(profile::level_fraction(t), 0.5f);
    EXPECT_EQ(profile::progression_tooltip(t), "150 XP · 200 XP for the next level");
    // A level with a name is shown by it, and the "of 10" is dropped.
    t.level_name = "Cadet";
    EXPECT_EQ(profile::level_line(t), "Cadet · level 4");

    t.xp = 50; // below the level's start: the stub, never a negative bar
    EXPECT_FLOAT_EQ(profile::level_fraction(t), 0.0f);
    // Level start and next level are now both 100, so the span is zero and cannot be divided by.
    // The bar counts as full, although the XP still lie below the start.
    t.next_xp = 100; // the next level not above this one
    EXPECT_FLOAT_EQ(profile::level_fraction(t), 1.0f);
    // Without a next level the top is reached: a full bar and a tooltip that says so.
    t.next_xp.reset();
    EXPECT_FLOAT_EQ(profile::level_fraction(t), 1.0f);
    EXPECT_EQ(profile::progression_tooltip(t), "50 XP · top level");
}

TEST(Progression, BestThreeMasteriesAtLevelTwoOrMore)
{
    const std::vector<TrackProgress> tracks{track("bow", 5, 100), track("sword", 5, 200), track("axe", 3, 50),
                                            track("staff", 1, 900), track(std::nullopt, 8, 9000),
                                            track("éclair", 2, 1)};
    // Higher levels come first and XP breaks the tie, so Sword with 200 stands before Bow with
    // 100. Éclair qualifies at level 2 but is fourth, staff is only level 1 despite its 900 XP,
    // and the track without a key is no mastery.
    EXPECT_EQ(profile::mastery_line(tracks), "Mastery: Sword 5, Bow 5, Axe 3");
    // The first letter is raised to a capital even when it takes more than one byte in UTF-8.
    EXPECT_EQ(profile::mastery_line({track("éclair", 2, 1)}), "Mastery: Éclair 2");
    EXPECT_EQ(profile::mastery_line({track("staff", 1, 900), track(std::nullopt, 3, 1)}), std::nullopt);
    // The main track comes back as a pointer into the given vector, so it is valid only as long as
    // that vector is.
    EXPECT_EQ(profile::main_track(tracks), &tracks[4]);
}

launcher::LibraryEntry entry(std::string id)
{
    CatalogApp app;
    app.id = id;
    app.name = id + " name";
    return launcher::LibraryEntry(std::move(app));
}

TEST(Showcase, ItemsResolveAgainstTheAppListAndTheEarnedBadges)
{
    std::vector<launcher::LibraryEntry> apps;
    apps.push_back(entry("alpha"));
    apps.push_back(entry("beta"));
    social::Profile p;
    p.showcase = {"gone", "beta", "alpha"};
    p.favorite_app = "alpha";
    social::EarnedBadge b1, b2;
    b1.id = "e1", b2.id = "e2";
    p.badges = {b1, b2};
    p.user.featured_badges = {social::BadgeRef{"e2", "x"}, social::BadgeRef{"missing", "y"}};

    profile::ShowcaseItems items = profile::showcase_items(p, apps);
    // Apps are given as positions in the library, in the showcase's order and not the library's:
    // beta is 1, alpha is 0. The unknown "gone" is skipped.
    EXPECT_EQ(items.apps, (std::vector<std::size_t>{1, 0}));
    // Featured badges count only if they were earned: "missing" has no match and drops out, and e1
    // is earned but not featured.
    ASSERT_EQ(items.badges.size(), 1u);
    EXPECT_EQ(items.badges[0].id, "e2");
    // Only the first showcase id counts for the spotlight, even when later ones are listed.
    p.showcase_style = social::ShowcaseStyle::Spotlight;
    // The first id, "gone", is not in the library. There is no fallback to beta or to the
    // favourite, so the spotlight counts as empty although other listed apps exist.
    items = profile::showcase_items(p, apps);
    EXPECT_FALSE(items.spotlight);
    EXPECT_TRUE(items.empty);
    p.showcase.clear(); // without a showcase, the favourite
    items = profile::showcase_items(p, apps);
    // The value is a position held in an optional: 0 means the first app, here alpha, and not
    // "nothing".
    EXPECT_EQ(items.spotlight, 0u);
    EXPECT_FALSE(items.empty);
}

TEST(Showcase, VisitorsOfAnUnsetCoversShowcaseSeeNothingElseThePlaceholder)
{
    social::Profile p;
    const profile::ShowcaseItems none;
    struct Case {
        social::ShowcaseStyle style;
        std::optional<std::string> title;
        bool self;
        bool hidden;
        const char* placeholder;
    };
    // Hiding takes all of it together: covers, no title of their own, a visitor, and nothing to
    // show. Each of the other rows changes at least one of these and gets the placeholder instead,
    // whose wording for the owner points to the editor.
    const Case cases[] = {
        {social::ShowcaseStyle::Covers, std::nullopt, false, true, "Nothing here yet."},
        {social::ShowcaseStyle::Covers, "Mine", false, false, "Nothing here yet."},
        {social::ShowcaseStyle::Playtime, std::nullopt, false, false, "Nothing here yet."},
        {social::ShowcaseStyle::Spotlight, std::nullopt, false, false, "Nothing here yet."},
        {social::ShowcaseStyle::Covers, std::nullopt, true, false, "Pick apps to show off in Edit profile."},
        {social::ShowcaseStyle::Badges, std::nullopt, true, false, "Pick badges to feature in Edit profile."},
    };
    for (const Case& c : cases) {
        p.showcase_style = c.style;
        p.showcase_title = c.title;
        EXPECT_EQ(profile::showcase_hidden(p, c.self, none), c.hidden) << static_cast<int>(c.style);
        EXPECT_EQ(profile::showcase_placeholder(c.style, c.self), c.placeholder);
    }
    // Without a title of its own the showcase is headed by its style; a title that is set wins
    // over that.
    p.showcase_title.reset();
    p.showcase_style = social::ShowcaseStyle::Playtime;
    EXPECT_EQ(profile::showcase_title(p), "Most played");
    p.showcase_title = "Favourites";
    EXPECT_EQ(profile::showcase_title(p), "Favourites");
}

TEST(Showcase, BarsLinesAndCardWidths)
{
    EXPECT_FLOAT_EQ(profile::most_played_bar(400, 0, 1), 0); // nothing played divides by 1
    // The true width would be 0.0004 px and is raised to 10. The minimum is only for apps that
    // were played, as the zero above stays zero.
    EXPECT_FLOAT_EQ(profile::most_played_bar(400, 1, 1'000'000), 10);
    EXPECT_FLOAT_EQ(profile::most_played_bar(400, 50, 100), 200);
    EXPECT_EQ(profile::most_played_line(1000, std::nullopt), "Not played yet");
    // A last-played time of 0 is treated like a missing one, not as a date. The next case lies 30
    // seconds back.
    EXPECT_EQ(profile::most_played_line(1000, 0), "Not played yet");
    EXPECT_EQ(profile::most_played_line(1000, 970), "Last played just now");

    const std::int64_t now = 100000;
    // 7200 seconds are 2 hours in total, and the last session lies another 7200 seconds before
    // now.
    social::AppPlaytime entry{"a", 7200, now - 2 * 3600};
    EXPECT_EQ(profile::spotlight_line(now, &entry), "2 hrs played  ·  last played 2 h ago");
    entry.last_played.reset();
    EXPECT_EQ(profile::spotlight_line(now, &entry), "2 hrs played");
    // Without any time played, the line is the same as for an app that has no record at all.
    entry.total_secs = 0;
    EXPECT_EQ(profile::spotlight_line(now, &entry), "Not played yet");
    EXPECT_EQ(profile::spotlight_line(1000, nullptr), "Not played yet");

    EXPECT_FLOAT_EQ(profile::badge_card_width(2000), 244); // (760 − 28) / 3, whatever the column
    // (500 − 28) / 3 would be about 157, so the minimum of 220 takes over.
    EXPECT_FLOAT_EQ(profile::badge_card_width(500), 220);
}

TEST(Showcase, SpotlightCropAndShade)
{
    // A picture of one pixel has nothing to crop and is used whole, whatever the shape of the
    // card.
    const ui::UvWindow whole = profile::spotlight_crop(ImVec2(1, 1), ImVec2(700, 220));
    EXPECT_EQ(whole.min.x, 0);
    EXPECT_EQ(whole.max.y, 1);
    // A wide hero on a less wide card: its middle columns.
    const ui::UvWindow wide = profile::spotlight_crop(ImVec2(1920, 400), ImVec2(880, 220));
    // The hero's ratio is 1920 / 400 = 4.8 and the card's is 880 / 220 = 4, so 4 / 4.8 = 0.833 of
    // the width stays: from 0.083 to 0.917.
    EXPECT_NEAR(wide.min.x, (1 - 4.0 / 4.8) / 2, 1e-5);
    EXPECT_NEAR(wide.max.x, (1 + 4.0 / 4.8) / 2, 1e-5);
    // A tall cover: its middle rows.
    const ui::UvWindow tall = profile::spotlight_crop(ImVec2(600, 900), ImVec2(880, 220));
    // The cover's ratio is 0.667 against the card's 4, so one sixth of its height is visible.
    EXPECT_NEAR(tall.max.y - tall.min.y, (600.0 / 900) / 4, 1e-5);

    const ui::Rect card{ImVec2(100, 100), ImVec2(300, 200)};
    const ui::UvWindow crop{ImVec2(0.25f, 0), ImVec2(0.75f, 1)};
    // The position within the card is mapped onto the crop: the left edge gets the crop's left
    // edge, 0.25, and the right edge 0.75. The third argument is the amount of hover, 0 at rest.
    const auto left = profile::spotlight_vertex(card, crop, 0, ImVec2(100, 150));
    const auto right = profile::spotlight_vertex(card, crop, 0, ImVec2(300, 150));
    const auto bottom_right = profile::spotlight_vertex(card, crop, 0, ImVec2(300, 200));
    EXPECT_FLOAT_EQ(left.uv.x, 0.25f);
    EXPECT_FLOAT_EQ(right.uv.x, 0.75f);
    // The product is cut off, not rounded: 0.14 · 255 = 35.7 becomes 35.
    EXPECT_EQ(left.grey, static_cast<std::uint8_t>(0.14f * 255));  // darkest on the text side
    EXPECT_EQ(right.grey, 255);
    EXPECT_EQ(bottom_right.grey, static_cast<std::uint8_t>(0.6f * 255));
    EXPECT_GT(profile::spotlight_vertex(card, crop, 0.15f, ImVec2(100, 150)).grey, left.grey); // hover lifts
}

TEST(CommentWall, StatusLines)
{
    hub::CommentWall loading;
    loading.loading = true;
    hub::CommentWall empty;
    empty.loaded = true;
    hub::CommentWall some = empty;
    some.comments.resize(1);
    struct Case {
        bool enabled;
        bool self;
        const hub::CommentWall* wall;
        std::vector<std::string> lines;
        bool spinner;
    };
    // A visitor of a closed wall gets that one line and nothing more, even while it loads. The
    // owner can still post, so the line about an empty wall is added to the one about comments
    // being off.
    const Case cases[] = {
        {true, false, &empty, {"No comments yet."}, false},
        {true, false, &some, {}, false},
        {true, true, &loading, {}, true}, // loading for the first time: no "No comments yet."
        {false, false, &some, {"Comments are turned off."}, false},
        {false, false, &loading, {"Comments are turned off."}, false},
        {false, true, &empty, {"Comments are off. Only you can post here.", "No comments yet."}, false},
        {false, true, &some, {"Comments are off. Only you can post here."}, false},
    };
    for (const Case& c : cases) {
        const profile::WallStatus s = profile::wall_status(c.enabled, c.self, *c.wall);
        EXPECT_EQ(s.lines, c.lines);
        EXPECT_EQ(s.spinner, c.spinner);
    }
}

TEST(CommentWall, PostRowByDraft)
{
    struct Case {
        std::string draft;
        bool posting;
        bool enabled;
        std::optional<std::string> counter;
        bool over;
        bool sentence;
    };
    // The counter is absent at 399 characters and present at 450. Eleven lines are refused with a
    // sentence although the text is short, while a draft of blanks only disables the button
    // without a word, as nothing was really written.
    const Case cases[] = {
        {"  GG!  ", false, true, std::nullopt, false, false},
        {"GG!", true, false, std::nullopt, false, false}, // a post in flight
        {std::string(399, 'a'), false, true, std::nullopt, false, false},
        {std::string(450, 'a'), false, true, "450/500", false, false},
        {std::string(501, 'a'), false, false, "501/500", true, false}, // only the red counter speaks
        {" \n \r\n  ", false, false, std::nullopt, false, false},
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11", false, false, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        const profile::PostRow row = profile::post_row(c.draft, c.posting);
        EXPECT_EQ(row.enabled, c.enabled) << c.draft;
        EXPECT_EQ(row.counter, c.counter) << c.draft;
        EXPECT_EQ(row.over, c.over) << c.draft;
        EXPECT_EQ(row.sentence.has_value(), c.sentence) << c.draft;
    }
    EXPECT_EQ(*profile::post_row("  a\r\nb  ", false).check, "a\nb"); // what is posted is the cleaned text
}

TEST(ProfileHeader, ControlsByRelation)
{
    using profile::Control;
    using social::Relation;
    struct Case {
        // The facts are filled by position. As the rows show, after the relation come editing,
        // blocked, a request in flight, the number of new comments, whether an invitation is
        // possible, and whether joining is.
        profile::HeaderFacts facts;
        std::vector<Control> controls;
    };
    // The order inside each row is the order of the controls. Blocked and in-flight states come
    // before the relation, and the safety menu is last for everybody but oneself.
    const Case cases[] = {
        {{Relation::Self}, {Control::EditProfile}},
        {{Relation::Self, false, false, false, 2}, {Control::EditProfile, Control::NewComments}},
        {{Relation::Self, true, false, false, 2}, {}},
        {{Relation::Incoming, false, true}, {Control::SafetyMenu}}, // blocked: only the safety menu
        {{Relation::None, false, false, true}, {Control::Spinner, Control::SafetyMenu}},
        {{Relation::None}, {Control::AddFriend, Control::SafetyMenu}},
        {{Relation::Outgoing}, {Control::Requested, Control::SafetyMenu}},
        {{Relation::Incoming}, {Control::Decline, Control::Accept, Control::SafetyMenu}},
        {{Relation::Friends}, {Control::FriendsMenu, Control::SafetyMenu}},
        {{Relation::Friends, false, false, false, 0, true},
         {Control::FriendsMenu, Control::InviteTo, Control::SafetyMenu}},
        {{Relation::Friends, false, false, false, 0, true, true},
         {Control::FriendsMenu, Control::InviteTo, Control::Join, Control::SafetyMenu}},
    };
    for (const Case& c : cases) EXPECT_EQ(profile::header_controls(c.facts), c.controls);
    EXPECT_EQ(profile::new_comments_text(1), "1 new comment");
    EXPECT_EQ(profile::new_comments_text(3), "3 new comments");
}

TEST(ProfileHeader, AccentFallsBackToTheStandardOne)
{
    social::Profile p;
    EXPECT_EQ(profile::accent_of(p), IM_COL32(0, 116, 228, 255));
    p.user.accent_color = "#e05a9b";
    EXPECT_EQ(profile::accent_of(p), IM_COL32(0xe0, 0x5a, 0x9b, 255));
    // A value that is not a "#rrggbb" colour is treated as if none had been set.
    p.user.accent_color = "pink";
    EXPECT_EQ(profile::accent_of(p), IM_COL32(0, 116, 228, 255));
    // × 0.35 darkens and fades every channel alike: 0xe0 · 0.35 + 0.5 = 78.9 → 78, alpha 89.
    const ui::style::Premultiplied dark = ui::style::premultiplied(profile::scaled(IM_COL32(0xe0, 0x5a, 0x9b, 255), 0.35));
    // Colour and alpha shrink together because the channels are premultiplied; 255 · 0.35 = 89.25
    // gives the alpha of 89.
    EXPECT_NEAR(dark.r, 78, 0.5);
    EXPECT_NEAR(dark.a, 89, 0.5);
}

} // namespace
