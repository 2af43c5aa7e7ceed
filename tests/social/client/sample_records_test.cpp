// Every file of the fake social server's sample world reads as the record its route names, by
// the launcher's own readers, so the sample and the records cannot drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "fakes/fake_social.hpp"
#include "json/json.hpp"
#include "social/client.hpp"
#include "main/launch.hpp"
#include "social/achievements.hpp"
#include "social/avatars.hpp"
#include "social/blocks.hpp"
#include "social/catalog.hpp"
#include "social/comments.hpp"
#include "social/devlog.hpp"
#include "social/feed.hpp"
#include "social/leaderboards.hpp"
#include "social/party.hpp"
#include "social/people.hpp"
#include "social/polls.hpp"
#include "social/progression.hpp"
#include "social/reviews.hpp"
#include "support/test_support.hpp"

namespace {

const std::filesystem::path world_dir = OVRA_FAKE_SOCIAL_SAMPLE_DIR;

using Check = std::function<util::Status(std::string_view)>;

// Erases the record type, so readers of different records fit in one map. The closure holds a
// reference to reader, not a copy, so the reader must outlive the Check.
template <class R>
Check reads_as(const R& reader)
{
    // The record that was read is thrown away; what counts is whether reading worked, and the
    // reader's error if it did not.
    return [&reader](std::string_view text) -> util::Status {
        auto read = json::read(text, reader);
        if (!read) return std::unexpected(read.error());
        return {};
    };
}

// Maps the "record" names of routes.json to readers. The map is built on the first call and lives
// until the program ends, so the returned reference stays valid. A record name new to the sample
// needs an entry here, or the test below stops at it; an entry that no route names goes unnoticed.
const std::map<std::string, Check>& readers()
{
    static const std::map<std::string, Check> all{
        {"Profile", reads_as(social::profile_reader())},
        {"Friends", reads_as(social::friends_reader())},
        {"PartyReply", reads_as(social::party_reply_reader())},
        {"HeartbeatReply", reads_as(social::heartbeat_reply_reader())},
        {"LobbyList", reads_as(social::lobby_list_reader())},
        {"Catalog", reads_as(social::catalog_reader())},
        {"AppAchievements", reads_as(social::app_achievements_reader())},
        {"UserAchievements", reads_as(social::user_achievements_reader())},
        {"Progress", reads_as(social::progress_reader())},
        {"Boards", reads_as(social::boards_reader())},
        {"BoardPage", reads_as(social::board_page_reader())},
        {"RanksReply", reads_as(social::ranks_reply_reader())},
        {"ReviewPage", reads_as(social::review_page_reader())},
        {"Summaries", reads_as(social::summaries_reader())},
        {"CommentPage", reads_as(social::comment_page_reader())},
        {"FeedPage", reads_as(social::feed_page_reader())},
        {"DevlogPage", reads_as(social::devlog_page_reader())},
        {"PollPage", reads_as(social::poll_page_reader())},
        {"FriendshipReply", reads_as(social::friendship_reply_reader())},
        {"UsersReply", reads_as(social::users_reply_reader())},
        {"Comment", reads_as(social::comment_reader())},
        {"Blocked", reads_as(social::blocked_reader())},
        {"BlockList", reads_as(social::block_list_reader())},
        {"AvatarPacks", reads_as(social::avatar_packs_reader())},
        {"InviteReply", reads_as(social::invite_reply_reader())},
        {"SessionReply", reads_as(social::session_reply_reader())},
        {"FeedEvent", reads_as(social::feed_event_reader())},
        {"AppToken", reads_as(launcher::app_token_reader())},
        {"SavedReview", reads_as(social::saved_review_reader())},
        {"Hearted", reads_as(social::hearted_reader())},
        {"PollReply", reads_as(social::poll_reply_reader())},
    };
    return all;
}

TEST(FakeSocialSample, EveryFileReadsAsTheRecordItsRouteNames)
{
    auto routes = json::read(test::read_text(world_dir / "routes.json"), json::any);
    ASSERT_TRUE(routes) << routes.error().to_string();
    ASSERT_TRUE(routes->as_array());
    for (const auto& route : *routes->as_array()) {
        // A missing key becomes a null pointer, so the checks below can treat it as a plain
        // failure before anything is dereferenced.
        const std::string* record = route.find("record") ? route.find("record")->as_string() : nullptr;
        const std::string* file = route.find("file") ? route.find("file")->as_string() : nullptr;
        ASSERT_TRUE(record);
        // A reply the launcher does not read has no file: the route answers 204.
        if (*record == "none") {
            // The message is evaluated when the check fails, which means file is set, so *file is
            // not reached with a null pointer.
            EXPECT_FALSE(file) << *file;
            continue;
        }
        ASSERT_TRUE(file) << *record;
        auto check = readers().find(*record);
        // readers() gives the same static map each time, which is what makes comparing its end()
        // with check valid.
        ASSERT_NE(check, readers().end()) << "no reader for " << *record << " (" << *file << ")";
        auto read = check->second(test::read_text(world_dir / *file));
        // This is EXPECT, not ASSERT, so one run reports every file that has stopped reading.
        EXPECT_TRUE(read) << *file << " as " << *record << ": " << (read ? "" : read.error().to_string());
    }
}

// What the sample shows of these records is what the pages will draw.
TEST(FakeSocialSample, TheWorldsRecordsHoldWhatThePagesShow)
{
    auto feed = social::read_feed_page(test::read_text(world_dir / "feed.json"));
    ASSERT_TRUE(feed);
    // The size is asserted first because the next line indexes events[2] unchecked.
    ASSERT_EQ(feed->events.size(), 6u);
    EXPECT_TRUE(std::holds_alternative<social::FeedBadge>(feed->events[2].kind));
    // The closing event reads as FeedOther, so the page is accepted whole with such an event in
    // it.
    EXPECT_TRUE(std::holds_alternative<social::FeedOther>(feed->events.back().kind));

    auto page = social::read_board_page(test::read_text(world_dir / "board-starfall-fastest-run.json"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->board.weekly());
    // The text depends on the score and on the board's format together; with this board's format
    // the first score shows minutes, seconds and thousandths.
    EXPECT_EQ(social::score_text(page->entries.at(0).score, page->board.format), "1:05.123");

    auto catalog = social::read_catalog(test::read_text(world_dir / "catalog.json"));
    ASSERT_TRUE(catalog);
    // The result of frame() is dereferenced at once, so catalog.json has to keep both frame ids.
    EXPECT_EQ(catalog->unlock_text(*catalog->frame("silver")), "Unlock: Party Host silver");
    EXPECT_EQ(catalog->unlock_text(*catalog->frame("beacon")), "Unlock: Night Owl");

    auto polls = social::read_poll_page(test::read_text(world_dir / "polls.json"));
    ASSERT_TRUE(polls);
    // The order in polls.json counts: the open poll is at index 0 and the closed one at index 1.
    // The test of served replies below relies on index 1 as well.
    EXPECT_TRUE(polls->polls.at(0).is_open());
    EXPECT_FALSE(polls->polls.at(1).is_open());
}

// Served over HTTP as the client asks for them, the replies read into the records.
TEST(FakeSocialSample, ServesTheContentRecordsToTheClient)
{
    fakes::FakeSocial fake;
    fake.load_sample(world_dir);
    // The test does not call require_token, so it covers routes and readers but no refusals.
    social::SocialClient client(fake.url(), [] { return std::optional<std::string>("demo-token"); });
    // The reader's type decides the type of the result, which lets one lambda serve every record.
    // None of these requests has a body. Each result is asserted before it is used, as a failed
    // one has no record to look into.
    auto get = [&](std::string_view path, const auto& reader) {
        return client.request_json(net::Method::Get, path, std::nullopt, reader);
    };

    auto catalog = get("/v1/catalog", social::catalog_reader());
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->frames.size(), 6u);
    auto achievements = get("/v1/apps/starfall/achievements", social::app_achievements_reader());
    ASSERT_TRUE(achievements);
    EXPECT_EQ(achievements->total, 4);
    auto mine = get("/v1/users/42/achievements", social::user_achievements_reader());
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->unlocked_count(), 2);
    auto progress = get("/v1/apps/starfall/progression/users/42", social::progress_reader());
    ASSERT_TRUE(progress);
    // main_track() is dereferenced without a check, so the sample's progress must have a main
    // track with this level name.
    EXPECT_EQ(progress->main_track()->level_name, "Pathfinder");
    auto boards = get("/v1/apps/starfall/boards", social::boards_reader());
    ASSERT_TRUE(boards);
    EXPECT_EQ(boards->boards.size(), 3u);
    // A query that the route table does not answer fails the ASSERT below, so the path and query
    // have to stay in step with routes.json.
    auto entries = get("/v1/apps/starfall/boards/fastest-run/entries?limit=10&period=all&scope=global",
                       social::board_page_reader());
    ASSERT_TRUE(entries);
    // me is the asking user's own row and can be absent from a page; the sample has to supply it
    // for user 42.
    EXPECT_EQ(entries->me->user.id, 42);
    auto ranks = get("/v1/users/42/ranks", social::ranks_reply_reader());
    ASSERT_TRUE(ranks);
    EXPECT_EQ(social::score_text(ranks->ranks[0].score, ranks->ranks[0].format), "1:11.890");
    auto reviews = get("/v1/apps/starfall/reviews?offset=0&limit=10", social::review_page_reader());
    ASSERT_TRUE(reviews);
    EXPECT_TRUE(reviews->can_review);
    // One request asks for two apps, with a plain comma between the ids.
    auto summaries = get("/v1/reviews/summaries?apps=starfall,pixel-forge", social::summaries_reader());
    ASSERT_TRUE(summaries);
    // played and summaries are separate maps keyed by app id. at() throws when the app is missing,
    // and gtest turns that into a failure.
    EXPECT_EQ(summaries->played.at("starfall").playtime_secs, 812000);
    auto comments = get("/v1/users/42/comments?limit=20", social::comment_page_reader());
    ASSERT_TRUE(comments);
    EXPECT_EQ(comments->comments.size(), 2u);
    auto feed = get("/v1/feed?limit=20", social::feed_page_reader());
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->more);
    auto devlog = get("/v1/devlog?offset=0&limit=10", social::devlog_page_reader());
    ASSERT_TRUE(devlog);
    EXPECT_TRUE(devlog->posts.at(0).pinned);
    auto polls = get("/v1/polls", social::poll_page_reader());
    ASSERT_TRUE(polls);
    // mine is an optional. An empty one compares unequal to 111, so a poll without a vote fails
    // here with no separate check.
    EXPECT_EQ(polls->polls.at(1).mine, 111);
}

} // namespace
