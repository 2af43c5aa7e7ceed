/*
 * Checks the helpers that turn social records into what the pages show: party names, the order of
 * achievements, feed text split and laid out in lines, app names filled into badge texts, and the
 * points of a small arc. The tests build their records by hand with person(), achievement() and
 * chess_badge(), which set few fields and leave the rest at their defaults. No test needs a server
 * or state from another. Only the line layout runs inside a headless frame, since it has to
 * measure text with the installed fonts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "social/achievements.hpp"
#include "social/badges.hpp"
#include "social/party.hpp"
#include "social/people.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/cosmetics/badges.hpp"
#include "ui/profile/page_helpers.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

social::UserSummary person(std::string name)
{
    social::UserSummary u;
    u.display_name = std::move(name);
    return u;
}

TEST(MemberNames, MembersThenInviteesWithoutTheFacesShown)
{
    const std::vector<social::UserSummary> members{person("Ann"), person("Bo")};
    social::Pending cy;
    cy.to = person("Cy");
    const std::vector<social::Pending> invitees{cy};
    // The last argument skips that many people, counted over members first and invitees after:
    // with 1, Ann is dropped and Bo and Cy remain.
    EXPECT_EQ(party::member_names(members, invitees, 1), (std::vector<std::string>{"Bo", "Cy (invited)"}));
    EXPECT_EQ(party::member_names(members, invitees, 0),
              (std::vector<std::string>{"Ann", "Bo", "Cy (invited)"}));
    // Three skips exactly the two members and one invitee; ten goes past the end and must give an
    // empty list too, not an out-of-range start.
    EXPECT_TRUE(party::member_names(members, invitees, 3).empty());
    EXPECT_TRUE(party::member_names(members, invitees, 10).empty());
}

TEST(ArcPoints, ShackleOverTheUpperHalf)
{
    // Ten steps give eleven points, both ends included. The points lie 2.4 from the centre, so the
    // 7.5 passed in is not the arc's radius itself. Screen y grows downward, which puts the top at
    // 20 - 2.4 = 17.6.
    const auto points = achievements::arc_points(ImVec2(10, 20), 7.5f, 0, 10);
    ASSERT_EQ(points.size(), 11u);
    EXPECT_NEAR(points[0].x, 10 - 2.4f, 1e-4);
    EXPECT_NEAR(points[0].y, 20, 1e-4);
    EXPECT_NEAR(points[5].x, 10, 1e-4); // the sixth point is straight above the centre
    EXPECT_NEAR(points[5].y, 20 - 2.4f, 1e-4);
    EXPECT_NEAR(points[10].x, 10 + 2.4f, 1e-4);
}

social::Achievement achievement(std::string id)
{
    social::Achievement a;
    a.id = std::move(id);
    return a;
}

TEST(AchievementOrder, UnlockedNewestThenProgressThenUntouchedThenHidden)
{
    std::vector<social::Achievement> list;
    // Each entry names only the fields that decide its place. The entries are added out of order
    // on purpose for the check: a helper that returned its input as it came would fail.
    auto add = [&](std::string id, auto&& set) {
        social::Achievement a = achievement(std::move(id));
        set(a);
        list.push_back(a);
    };
    add("hidden", [](auto& a) { a.hidden = true; });
    add("zero-of-four", [](auto& a) { a.target = 4; });
    add("no-target", [](auto&) {});
    add("one-of-four", [](auto& a) { a.target = 4, a.progress = 1; });
    // Unlocked without a time: it sorts after the dated unlocks but still ahead of everything
    // locked.
    add("undated", [](auto& a) { a.unlocked = true; });
    add("at-100", [](auto& a) { a.unlocked = true, a.unlocked_at = 100; });
    add("three-of-four", [](auto& a) { a.target = 4, a.progress = 3; });
    // 9 of 4 is past the target, but without the unlocked flag it stays among those in progress,
    // ahead of 3 of 4 and 1 of 4.
    add("over-target", [](auto& a) { a.target = 4, a.progress = 9; });
    add("at-200", [](auto& a) { a.unlocked = true, a.unlocked_at = 200; });
    // A target of 0 gives no usable fraction, so the progress of 5 doesn't count and the entry
    // lands with the untouched ones, which keep their input order.
    add("zero-target", [](auto& a) { a.target = 0, a.progress = 5; });

    std::vector<std::string> ids;
    for (const auto& a : achievements::in_display_order(list)) ids.push_back(a.id);
    // Over its target and still locked: done as a fraction, yet in progress.
    EXPECT_EQ(ids, (std::vector<std::string>{"at-200", "at-100", "undated", "over-target", "three-of-four",
                                             "one-of-four", "zero-of-four", "no-target", "zero-target", "hidden"}));
}

TEST(FeedSegments, OnePiecePerWordWhiteSpaceDropped)
{
    const profile::TextFormat bold{{toolkit::proportional, 14}, IM_COL32(1, 2, 3, 255)};
    std::vector<profile::Segment> pieces;
    // White space alone yields no piece at all, not an empty one.
    profile::layout_segments(pieces, "   \t\n ", bold);
    EXPECT_TRUE(pieces.empty());
    profile::layout_segments(pieces, "a  b", bold);
    // layout_segments appends, so the words of this call follow "a" and "b" from the one before.
    // The three escapes are a no-break, an em and an ideographic space, each several bytes long in
    // UTF-8, so a bytewise check for ASCII blanks would miss them.
    profile::layout_segments(pieces, "\u00a0played\u2003Star\u3000Rally\n", bold); // Unicode spaces too
    std::vector<std::string> words;
    for (const auto& p : pieces) {
        words.push_back(p.text);
        EXPECT_EQ(p.format, bold);
    }
    EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "played", "Star", "Rally"}));
}

TEST(FeedLines, WordsSpacedAndALongLineCutWithAnEllipsis)
{
    toolkit::Headless ui(ui::install_fonts);
    const profile::TextFormat f{{toolkit::proportional, 14}, IM_COL32_WHITE};
    std::vector<std::vector<profile::Segment>> lines(2);
    profile::layout_segments(lines[0], "Juno played", f);
    profile::layout_segments(lines[1], "an extraordinarily long line of words that cannot fit", f);
    std::vector<profile::LaidLine> laid;
    ui.frame([&](const toolkit::Context& ctx) { laid = profile::layout_lines(ctx, lines, 120); });
    // One laid line comes out per input line: text that is too wide is cut, not wrapped onto
    // another line.
    ASSERT_EQ(laid.size(), 2u);
    ASSERT_EQ(laid[0].runs.size(), 2u);
    EXPECT_EQ(laid[0].runs[0].x, 0);
    // The second word starts after the width of "Juno" plus the gap, so its x must exceed the gap
    // alone.
    EXPECT_GT(laid[0].runs[1].x, profile::word_gap);
    const auto& cut = laid[1];
    ASSERT_FALSE(cut.runs.empty());
    // The limit of 120 includes the ellipsis, so room for it has to be kept when cutting.
    EXPECT_LE(cut.size.x, 120);
    EXPECT_TRUE(cut.runs.back().text.ends_with("…"));
}

// The label contains the app id "chess" as a whole word, so a fill that reached beyond the
// description would show up there.
social::EarnedBadge chess_badge(std::optional<std::string> app, std::string description)
{
    social::EarnedBadge b;
    b.id = "e1";
    b.badge = "wins";
    b.app = std::move(app);
    b.label = "chess champion";
    b.description = std::move(description);
    return b;
}

TEST(FillAppName, WholeWordsOfTheAppIdTakeItsName)
{
    // Returns the id itself for an app it doesn't know, which is how an unlisted app leaves the
    // text as it was.
    const auto resolve = [](std::string_view id) { return id == "chess" ? std::string("Chess Club") : std::string(id); };
    struct Case {
        const char* description;
        const char* filled;
    };
    // Letters, digits, hyphens and underscores next to the id make it part of a longer word, so
    // the second text stays unchanged. Blanks, brackets, commas and the ends of the text bound a
    // word, and every match is replaced, not just the first.
    const Case cases[] = {
        {"Won 10 games of chess", "Won 10 games of Chess Club"},
        {"chess2 chess-night mychess chess_x", "chess2 chess-night mychess chess_x"},
        {"(chess)", "(Chess Club)"},
        {"chess, then chess", "Chess Club, then Chess Club"},
    };
    for (const Case& c : cases) {
        const social::EarnedBadge out = cosmetics::fill_app_name(chess_badge("chess", c.description), resolve);
        EXPECT_EQ(out.description, c.filled) << c.description;
        EXPECT_EQ(out.label, "chess champion"); // the label is never touched
    }
    // An app the launcher does not list keeps its description.
    EXPECT_EQ(cosmetics::fill_app_name(chess_badge("go", "Won at go"), resolve).description, "Won at go");
}

TEST(FillAppName, AnEmptyAppIdIsNoAppAndFinishes)
{
    // Counts the lookups: with no app there is no name to ask for, so the resolver must not be
    // called at all.
    int asked = 0;
    const auto resolve = [&](std::string_view) {
        ++asked;
        return std::string("Something");
    };
    // An absent id and an empty one must behave alike. An empty search text matches at every
    // position, so a replace loop that went ahead with it might never move on.
    for (const std::optional<std::string>& app : {std::optional<std::string>(), std::optional<std::string>("")}) {
        const social::EarnedBadge in = chess_badge(app, "Ran 5 laps");
        EXPECT_EQ(cosmetics::fill_app_name(in, resolve), in);
    }
    EXPECT_EQ(asked, 0);
}

} // namespace
