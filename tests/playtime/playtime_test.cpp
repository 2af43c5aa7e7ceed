/*
 * Checks play time from the recording of a session to the texts shown for it. Recording one
 * session updates three things in the state: the app's total with its last played time, its
 * history of intervals, and the queue of session records, cut into pieces of at most a day.
 * Further tests cover the session ids, the trimming of the history, the order and split of
 * recently played apps, and the JSON form of a record. Most tests pass in a fixed time as now, so
 * their results do not depend on the real clock.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "json/json.hpp"
#include "playtime/playtime.hpp"
#include "playtime/texts.hpp"

namespace {

using launcher::PlayedSession;
using launcher::PlayTime;
using launcher::State;

// In seconds; also the longest piece a queued session record may have.
constexpr std::int64_t day = 86'400;

TEST(RecordSession, TotalsHistoryAndQueuedRecords)
{
    State state;
    // Forty hours back, so the thirty-hour session ends ten hours ago and lies wholly in the past.
    const std::int64_t a = playtime::now_secs() - 40 * 3'600;
    auto thirty_hours = playtime::record_session(state, "sky", a, a + 30 * 3'600);
    // Thirty hours are 108'000 s: one full day of 86'400 and a rest of 21'600. Only the queued
    // records are cut; the total and the history below keep the session whole.
    ASSERT_EQ(thirty_hours.size(), 2u);
    EXPECT_EQ(thirty_hours[0].started_at, a);
    EXPECT_EQ(thirty_hours[0].ended_at, a + day);
    EXPECT_EQ(thirty_hours[1].started_at, a + day);
    EXPECT_EQ(thirty_hours[1].ended_at - thirty_hours[1].started_at, 21'600);
    EXPECT_EQ(thirty_hours[0].app, "sky");
    EXPECT_NE(thirty_hours[0].id, thirty_hours[1].id);
    EXPECT_EQ(state.pending_sessions, thirty_hours);
    EXPECT_EQ(state.playtime.at("sky"), (PlayTime{30 * 3'600, a + 30 * 3'600}));
    EXPECT_EQ(state.history.at("sky"), (std::vector<launcher::Interval>{{a, a + 30 * 3'600}}));

    // Recording the same interval again adds play time but not history.
    playtime::record_session(state, "sky", a, a + 30 * 3'600);
    EXPECT_EQ(state.playtime.at("sky").total_secs, 60u * 3'600);
    EXPECT_EQ(state.history.at("sky").size(), 1u);
    EXPECT_EQ(state.pending_sessions.size(), 4u);

    // An earlier session leaves last_played where it was.
    playtime::record_session(state, "sky", a - 100, a - 50);
    EXPECT_EQ(state.playtime.at("sky").last_played, a + 30 * 3'600);
    EXPECT_EQ(state.history.at("sky").front(), (launcher::Interval{a - 100, a - 50}));
}

TEST(RecordSession, PiecesAtTheDayLimit)
{
    struct Case {
        std::int64_t length;
        std::vector<std::int64_t> pieces;
    };
    // A length that is an exact multiple of a day must not leave an empty last piece, and one
    // second more gives a piece of one second.
    const Case cases[] = {
        {1, {1}},
        {day, {day}},
        {day + 1, {day, 1}},
        {2 * day, {day, day}},
        {30 * 3'600, {day, 21'600}},
    };
    for (const auto& c : cases) {
        State state;
        auto records = playtime::record_session(state, "sky", 1'000, 1'000 + c.length);
        std::vector<std::int64_t> lengths;
        for (const auto& r : records) lengths.push_back(r.ended_at - r.started_at);
        EXPECT_EQ(lengths, c.pieces) << c.length;
    }
    State state;
    EXPECT_TRUE(playtime::record_session(state, "sky", 5, 5).empty());
    EXPECT_TRUE(playtime::record_session(state, "sky", 6, 5).empty());
    // An empty or backwards session changes nothing at all, not even by adding an entry for the
    // app with zero play time.
    EXPECT_EQ(state, State{});
}

TEST(RecordSession, KeepsTheNewest500)
{
    State state;
    // Fills the queue to its limit with ids 0 to 499. The one-minute session makes 501 records, so
    // the oldest, id 0, is dropped from the front and id 1 comes first.
    for (int i = 0; i < 500; ++i) state.pending_sessions.push_back({std::to_string(i), "old", i, i + 1});
    auto added = playtime::record_session(state, "sky", 10'000, 10'060);
    ASSERT_EQ(state.pending_sessions.size(), 500u);
    EXPECT_EQ(state.pending_sessions.front().id, "1");
    EXPECT_EQ(state.pending_sessions.back(), added.front());
}

TEST(SessionId, IsVersion4)
{
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> ids;
    for (int i = 0; i < 50; ++i) {
        auto id = playtime::new_session_id();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 50u);
    // All-ones and all-zeros input shows which bits are forced: byte 6 becomes 4f or 40 for the
    // version, byte 8 becomes bf or 80 for the variant, and the other bytes pass through
    // unchanged.
    std::array<std::uint8_t, 16> ones;
    ones.fill(0xFF);
    EXPECT_EQ(playtime::uuid_v4_text(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    std::array<std::uint8_t, 16> zeros{};
    EXPECT_EQ(playtime::uuid_v4_text(zeros), "00000000-0000-4000-8000-000000000000");
    std::string hex;
    // Each byte must give two digits, so 0x00 and 0x0a test that the leading zero is kept.
    const std::uint8_t bytes[] = {0x00, 0x0a, 0xff};
    playtime::push_hex(bytes, hex);
    EXPECT_EQ(hex, "000aff");
}

TEST(History, InsertsSortedRefusesOverlapsAndForgetsOldPlay)
{
    launcher::History h;
    // Only 100 days after time zero, so none of these early intervals is old enough to be
    // forgotten.
    const std::int64_t now = 100 * day;
    playtime::add_to_history(h, "sky", 500, 600, now);
    playtime::add_to_history(h, "sky", 100, 200, now);
    playtime::add_to_history(h, "sky", 300, 400, now);
    playtime::add_to_history(h, "sky", 350, 450, now); // overlaps
    playtime::add_to_history(h, "sky", 200, 300, now); // touches both neighbours only
    playtime::add_to_history(h, "sky", 700, 700, now); // empty
    EXPECT_EQ(h.at("sky"), (std::vector<launcher::Interval>{{100, 200}, {200, 300}, {300, 400}, {500, 600}}));

    // 733 days old goes the next time anything is added; an app left empty goes too.
    const std::int64_t later = 800 * day;
    // The sea interval ended 733 days ago and must go; the sky interval, 731 to 730 days back,
    // must stay, so the limit lies between them. Adding to a third app shows that the clean-up
    // covers the whole history.
    launcher::History old{{"sea", {{later - 733 * day - 10, later - 733 * day}}},
                          {"sky", {{later - 731 * day, later - 730 * day}}}};
    playtime::add_to_history(old, "arc", later - 10, later, later);
    EXPECT_FALSE(old.contains("sea"));
    EXPECT_EQ(old.at("sky").size(), 1u);
    EXPECT_EQ(old.at("arc").size(), 1u);
    // The cut-off saturates instead of wrapping.
    playtime::add_to_history(old, "arc", INT64_MIN, INT64_MIN + 5, INT64_MIN + 1);
    // A cut-off that wrapped below INT64_MIN would become a huge positive time and drop both
    // intervals.
    EXPECT_EQ(old.at("arc").size(), 2u);
}

// Gives each app the same 60 seconds, since these tests depend only on when it was last played.
State played(const std::vector<std::pair<std::string, std::int64_t>>& apps)
{
    State s;
    for (const auto& [app, when] : apps) s.playtime[app] = PlayTime{60, when};
    return s;
}

// The newest five apps are always recent; later ones must also be recent enough, up to ten in all.
// d6 is sixth but only six days old, so it stays, while d20 moves to the earlier list.
TEST(RecentlyPlayed, SplitsTheHomePage)
{
    const std::int64_t now = 1'000 * day;
    auto fourteen_days = played({{"d1", now - 1 * day}, {"d2", now - 2 * day}, {"d3", now - 3 * day},
                                 {"d4", now - 4 * day}, {"d5", now - 5 * day}, {"d6", now - 6 * day},
                                 {"d20", now - 20 * day}});
    auto [recent, earlier] = playtime::recently_played(fourteen_days, now);
    EXPECT_EQ(recent, (std::vector<std::string>{"d1", "d2", "d3", "d4", "d5", "d6"}));
    EXPECT_EQ(earlier, (std::vector<std::string>{"d20"}));

    State today;
    // Each app is one second older than the one before, so app10 to app19 fill the ten places and
    // app20 and app21 are left over.
    for (int i = 0; i < 12; ++i) today.playtime["app" + std::to_string(10 + i)] = PlayTime{1, now - i};
    std::tie(recent, earlier) = playtime::recently_played(today, now);
    EXPECT_EQ(recent.size(), 10u);
    EXPECT_EQ(earlier, (std::vector<std::string>{"app20", "app21"}));

    // The first five count even when old; the first old one after them ends the recent list.
    auto old = played({{"a", now - 100 * day}, {"b", now - 101 * day}, {"c", now - 102 * day},
                       {"d", now - 103 * day}, {"e", now - 104 * day}, {"f", now - 105 * day}});
    std::tie(recent, earlier) = playtime::recently_played(old, now);
    EXPECT_EQ(recent.size(), 5u);
    EXPECT_EQ(earlier, (std::vector<std::string>{"f"}));
}

TEST(RecentlyPlayed, ByLastPlayed)
{
    // Equal times are ordered by name, so a comes before b. A last played time of 0 means the app
    // is left out, and a limit of 0 gives an empty list, not an unlimited one.
    auto s = played({{"b", 50}, {"a", 50}, {"c", 70}, {"never", 0}});
    EXPECT_EQ(playtime::by_last_played(s), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(playtime::by_last_played(s, 2), (std::vector<std::string>{"c", "a"}));
    EXPECT_TRUE(playtime::by_last_played(s, 0).empty());
}

TEST(PlayTexts, Durations)
{
    // Minutes are cut, with 1 as the least: 3'599 s is 59.98 min and shows 59. Below ten hours
    // there is one decimal, left out when it is zero: 3'779 s is 1.0497 h and shows 1 hr, while
    // 35'999 s rounds up to 10 hrs. From ten hours on there are no decimals, so 45'000 s, 12.5 h,
    // shows 12 hrs.
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "1 min"},      {59, "1 min"},       {60, "1 min"},      {3'599, "59 min"}, {3'600, "1 hr"},
        {3'779, "1 hr"},   {5'400, "1.5 hrs"},  {7'200, "2 hrs"},   {9'000, "2.5 hrs"}, {35'999, "10 hrs"},
        {36'000, "10 hrs"}, {45'000, "12 hrs"}, {360'000, "100 hrs"},
    };
    for (const auto& [secs, text] : cases) EXPECT_EQ(playtime::duration_text(secs), text) << secs;
}

TEST(PlayTexts, LastPlayed)
{
    const std::int64_t now = 1'772'668'800; // 2026-03-05 00:00 UTC
    // The steps follow elapsed seconds, not calendar days: now is midnight, so 86'399 s earlier is
    // already the previous date, yet it reads 23 h ago. Yesterday runs from one full day to a
    // second short of two. A time in the future counts as just now.
    const std::pair<std::int64_t, const char*> cases[] = {
        {now + 500, "just now"},      {now - 59, "just now"},        {now - 90, "1 min ago"},
        {now - 3'599, "59 min ago"},  {now - 3'600, "1 h ago"},      {now - 86'399, "23 h ago"},
        {now - day, "Yesterday"},     {now - 2 * day + 1, "Yesterday"}, {now - 2 * day, "2 days ago"},
        {now - 7 * day + 1, "6 days ago"}, {now - 8 * day, "Feb 25, 2026"},
    };
    for (const auto& [then, text] : cases) EXPECT_EQ(playtime::last_played_text(now, then), text) << now - then;
    // The difference between these two does not fit in 64 bits; the answer must still be the plain
    // date.
    EXPECT_EQ(playtime::last_played_text(INT64_MAX, INT64_MIN), playtime::date_text(INT64_MIN));
}

TEST(PlayTexts, Dates)
{
    EXPECT_EQ(playtime::date_text(0), "Jan 1, 1970");
    EXPECT_EQ(playtime::date_text(1'772'668'800 + 86'399), "Mar 5, 2026");
    EXPECT_EQ(playtime::date_text(951'782'400), "Feb 29, 2000");
    // One second before 1970 belongs to the day before; dividing by the day length with rounding
    // towards zero would give Jan 1, 1970.
    EXPECT_EQ(playtime::date_text(-1), "Dec 31, 1969");
}

TEST(SessionValue, KeysInUploadOrder)
{
    auto text = json::write(playtime::session_value({"id-1", "sky", 10, 20}));
    ASSERT_TRUE(text);
    // Comparing the written text, not parsed values, is what pins the order of the keys.
    EXPECT_EQ(*text, R"({"id":"id-1","app":"sky","started_at":10,"ended_at":20})");
}

} // namespace
