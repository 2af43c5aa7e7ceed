// Every endpoint operation against the fake social server: the request it makes (method, path
// with its query, body bytes) as the fake's log holds it, and what it reads of the sample world's
// reply; then the rules that set operations apart (which removals take a 404 as done, what is
// never sent, the groups of review summaries, the quick client of the token requests, ids that
// cannot name anything).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "fakes/fake_social.hpp"
#include "json/write.hpp"
#include "main/launch.hpp"
#include "records/state.hpp"
#include "playtime/playtime.hpp"
#include "social/achievements.hpp"
#include "social/avatars.hpp"
#include "social/blocks.hpp"
#include "social/bodies.hpp"
#include "social/catalog.hpp"
#include "social/client.hpp"
#include "social/comments.hpp"
#include "social/devlog.hpp"
#include "social/enums.hpp"
#include "social/feed.hpp"
#include "social/leaderboards.hpp"
#include "social/party.hpp"
#include "social/people.hpp"
#include "social/polls.hpp"
#include "social/progression.hpp"
#include "social/reviews.hpp"
#include "support/test_support.hpp"

namespace {

using social::SocialClient;
using social::SocialError;
using social::SocialResult;

const std::filesystem::path world_dir = OVRA_FAKE_SOCIAL_SAMPLE_DIR;

// What a call gave: a short account of the record it read ("done" for an operation without
// one), or its error.
using Outcome = SocialResult<std::string>;

// Turns a typed result into an Outcome, so operations with different records fit in one table.
// tell runs on success alone; an error passes through unchanged.
template <class T, class F>
Outcome told(const SocialResult<T>& result, F tell)
{
    if (!result) return std::unexpected(result.error());
    return tell(*result);
}

// Overload for operations that give no record. A call to told without a tell function lands here.
Outcome told(const SocialResult<void>& result)
{
    if (!result) return std::unexpected(result.error());
    return "done";
}

// Joins display names with ", ", as in "Ann Lee, Ann L."; an empty list gives an empty text.
std::string names(const std::vector<social::UserSummary>& people)
{
    std::string out;
    for (const auto& person : people) out += (out.empty() ? "" : ", ") + person.display_name;
    return out;
}

// Shows the launch part only when the party has a launch: "party-3 rev 4" without one, "party-3
// rev 5, launch 7" with one.
std::string party_text(const social::PartyReply& reply)
{
    if (!reply.party) return "no party";
    return fmt::format("{} rev {}{}", reply.party->id, reply.party->rev,
                       reply.party->launch ? fmt::format(", launch {}", reply.party->launch->id) : "");
}

// Puts success and failure into one text, so a single comparison covers both and a mismatch prints
// the error itself.
std::string outcome_text(const Outcome& outcome) { return outcome ? *outcome : outcome.error().debug_text(); }

// value() throws if the JSON cannot be written, which fails the test. Rows that use this check
// that the client sends what the serializer writes; they do not pin the bytes themselves as the
// literal bodies do.
std::string body_of(const json::Value& value) { return json::write(value).value(); }

// A server with the sample world and a client signed in to it. The member order matters: client is
// built from fake.url(), so fake has to be constructed first, and it is destroyed last.
struct Served {
    fakes::FakeSocial fake;
    SocialClient client;

    // The client's token must equal the one required below, or each operation would come back as
    // Unauthorized.
    Served() : client(fake.url(), [] { return std::optional<std::string>("demo-token"); })
    {
        fake.load_sample(world_dir);
        fake.require_token("demo-token");
    }
};

// One operation and the request it must make.
struct Op {
    // Shown in the trace when a check fails, as many rows run through the same lines.
    std::string name;
    // Taking the client as const means that a row can use const operations only.
    std::function<Outcome(const SocialClient&)> call;
    std::string method;
    std::string target; // path and query as sent
    std::string body;   // the bytes sent; "" for no body
    std::string reply;  // what the call tells of the reply it read
};

// Builds a fresh edit on each call. The table calls it once to send and once to work out the
// expected body, so it must give the same values each time.
social::ProfileEdit profile_edit()
{
    social::ProfileEdit edit;
    edit.display_name = "Mae";
    edit.status_message = "Testing the new build";
    edit.showcase = {"starfall", "pixel-forge"};
    edit.avatar.kind = social::AvatarChange::Kind::Clear;
    return edit;
}

// A report about comment 9003, with user 106 as its target. The 404 test sends it as it stands,
// and the unwritable-body test swaps in details that are not UTF-8.
social::Report comment_report()
{
    social::Report report;
    report.target_user = 106;
    report.kind = social::ReportKind::Comment;
    report.ref_id = 9003;
    report.reason = social::ReportReason::Spam;
    report.details = "Links to a scam";
    return report;
}

// The times are 1800 seconds apart, a half-hour session. The total the server tells, 47040, comes
// from the sample's reply and is not worked out from these.
const launcher::PlayedSession played{"5f0c6f6e-2b1a-4c1e-9a43-0c2d1e8b7a10", "starfall", 1767258000, 1767259800};

// The table for the test below it, built on the first call and kept. Replies come from the
// sample's files, so a row does not have to undo what it asks for: setting the party's app to none
// still reads back rev 4.
const std::vector<Op>& operations()
{
    using C = const SocialClient&;
    // Rows that use token capture it by value. The table is static and outlives this local, so a
    // capture by reference would dangle after the first call returns.
    const auto token = [](const launcher::AppToken& t) { return t.token; };
    static const std::vector<Op> all{
        // People, profile and safety.
        {"friends", [](C c) { return told(c.friends(), [](const social::Friends& f) {
             // The three lists are counted apart, so a reader that mixed up incoming and outgoing
             // requests would still show up only if their sizes differed; here both are 1 and the
             // friends are 4.
             return fmt::format("{} friends, {} in, {} out", f.friends.size(), f.incoming.size(), f.outgoing.size()); }); },
         "GET", "/v1/friends", "", "4 friends, 1 in, 1 out"},
        {"add_friend", [](C c) { return told(c.add_friend(105), [](const social::FriendshipReply& r) {
             return std::string(social::wire_name(r.friendship)); }); },
         "POST", "/v1/friends/105", "", "friends"},
        {"remove_friend", [](C c) { return told(c.remove_friend(104)); }, "DELETE", "/v1/friends/104", "", "done"},
        {"search_users", [](C c) { return told(c.search_users("  ann lee  "), [](const social::UsersReply& r) {
             // The call pads the text with two spaces on either side. The client trims those and
             // encodes the inner space, so "  ann lee  " goes out as ann%20lee.
             return names(r.users); }); },
         "GET", "/v1/users?q=ann%20lee", "", "Ann Lee, Ann L."},
        {"user_profile", [](C c) { return told(c.user_profile(101), [](const social::Profile& p) {
             return p.user.display_name + " " + std::string(social::wire_name(p.friendship)); }); },
         "GET", "/v1/users/101", "", "Juno friends"},
        {"me", [](C c) { return told(c.me(), [](const social::Profile& p) { return p.user.display_name; }); },
         "GET", "/v1/me", "", "Mae"},
        {"update_profile", [](C c) { return told(c.update_profile(profile_edit()), [](const social::Profile& p) {
             // The body is worked out from the same edit that the call sends, and the reply is
             // read as a whole profile.
             return p.user.display_name; }); },
         "PATCH", "/v1/me", body_of(profile_edit().serialize()), "Mae"},
        {"post_comment", [](C c) { return told(c.post_comment(42, "See you in the lobby!"), [](const social::Comment& m) {
             return fmt::format("{}: {}", m.id, m.body); }); },
         "POST", "/v1/users/42/comments", R"({"body":"See you in the lobby!"})", "9004: See you in the lobby!"},
        {"list_comments", [](C c) { return told(c.list_comments(42), [](const social::CommentPage& p) {
             return fmt::format("{} comments", p.comments.size()); }); },
         "GET", "/v1/users/42/comments", "", "2 comments"},
        {"list_comments before", [](C c) { return told(c.list_comments(42, 9001), [](const social::CommentPage& p) {
             // The optional second argument becomes the before parameter; without it, as in the
             // row above, the target has no query.
             return fmt::format("{} comments", p.comments.size()); }); },
         "GET", "/v1/users/42/comments?before=9001", "", "0 comments"},
        {"delete_comment", [](C c) { return told(c.delete_comment(9003)); }, "DELETE", "/v1/comments/9003", "", "done"},
        {"feed", [](C c) { return told(c.feed(), [](const social::FeedPage& p) {
             return fmt::format("{} events, more {}", p.events.size(), p.more); }); },
         "GET", "/v1/feed", "", "6 events, more true"},
        {"feed before", [](C c) { return told(c.feed(5001), [](const social::FeedPage& p) {
             // With before=5001 the sample answers an empty page whose more is false, the end of
             // the feed.
             return fmt::format("{} events, more {}", p.events.size(), p.more); }); },
         "GET", "/v1/feed?before=5001", "", "0 events, more false"},
        {"block_user", [](C c) { return told(c.block_user(106), [](const social::Blocked& b) {
             // Blocking has nothing to say beyond the id in the path, yet it sends an empty
             // object. It therefore counts as a request with a body and must carry a content type.
             return b.user.display_name; }); },
         "PUT", "/v1/blocks/106", "{}", "Noor"},
        {"list_blocks", [](C c) { return told(c.list_blocks(), [](const social::BlockList& l) {
             return l.blocks.at(0).user.display_name; }); },
         "GET", "/v1/blocks", "", "Kai"},
        {"unblock_user", [](C c) { return told(c.unblock_user(107)); }, "DELETE", "/v1/blocks/107", "", "done"},
        {"report", [](C c) { return told(c.report(comment_report())); },
         "POST", "/v1/reports",
         R"({"details":"Links to a scam","kind":"comment","reason":"spam","ref_id":9003,"target_user":106})", "done"},
        {"avatar_packs", [](C c) { return told(c.avatar_packs(), [](const social::AvatarPacks& a) {
             // current is an optional, so an account without an avatar would read as "none".
             return fmt::format("{} packs, current {}", a.packs.size(), a.current.value_or("none")); }); },
         "GET", "/v1/avatars", "", "2 packs, current fox"},
        {"catalog", [](C c) { return told(c.catalog(), [](const social::Catalog& k) {
             return fmt::format("{} frames", k.frames.size()); }); },
         "GET", "/v1/catalog", "", "6 frames"},

        // Party, lobbies, invites, sessions and tokens.
        {"party", [](C c) { return told(c.party(), party_text); }, "GET", "/v1/party", "", "party-3 rev 4"},
        {"set_party_app", [](C c) { return told(c.set_party_app("starfall"), party_text); },
         "PATCH", "/v1/party", R"({"app":"starfall"})", "party-3 rev 4"},
        {"set_party_app none", [](C c) { return told(c.set_party_app(std::nullopt), party_text); },
         "PATCH", "/v1/party", R"({"app":null})", "party-3 rev 4"},
        {"invite_to_party", [](C c) { return told(c.invite_to_party(104), party_text); },
         "POST", "/v1/party/invites", R"({"to":104})", "party-3 rev 4"},
        {"accept_party_invite", [](C c) { return told(c.accept_party_invite("pinv-12"), party_text); },
         "POST", "/v1/party/invites/pinv-12/accept", "", "party-3 rev 4"},
        {"withdraw_party_invite", [](C c) { return told(c.withdraw_party_invite("pinv-11")); },
         "DELETE", "/v1/party/invites/pinv-11", "", "done"},
        {"remove_party_member", [](C c) { return told(c.remove_party_member(103)); },
         "DELETE", "/v1/party/members/103", "", "done"},
        {"set_party_leader", [](C c) { return told(c.set_party_leader(103), party_text); },
         "POST", "/v1/party/leader", R"({"user":103})", "party-3 rev 4"},
        {"launch_party", [](C c) { return told(c.launch_party("starfall", true), party_text); },
         "POST", "/v1/party/launch", R"({"app":"starfall","ready":true})", "party-3 rev 5, launch 7"},
        {"leave_party", [](C c) { return told(c.leave_party()); }, "POST", "/v1/party/leave", "", "done"},
        {"send_invite", [](C c) { return told(c.send_invite(102, "pixel-forge", "ovra://join/pixel-forge/lobby-9"),
                                              [](const social::InviteReply& r) { return r.id; }); },
         "POST", "/v1/invites", R"({"app":"pixel-forge","join":"ovra://join/pixel-forge/lobby-9","to":102})", "inv-22"},
        {"send_invite without join", [](C c) { return told(c.send_invite(101, "starfall"),
                                                           [](const social::InviteReply& r) { return r.id; }); },
         "POST", "/v1/invites", R"({"app":"starfall","to":101})", "inv-22"},
        {"withdraw_invite", [](C c) { return told(c.withdraw_invite("inv-21")); },
         "DELETE", "/v1/invites/inv-21", "", "done"},
        {"list_lobbies", [](C c) { return told(c.list_lobbies("starfall"), [](const social::LobbyList& l) {
             // The call names the app alone; limit=20 is added by the client.
             return fmt::format("{} lobbies", l.lobbies.size()); }); },
         "GET", "/v1/lobbies?app=starfall&limit=20", "", "2 lobbies"},
        {"record_session", [](C c) { return told(c.record_session(playtime::session_value(played)),
                                                 [](const social::SessionReply& r) { return std::to_string(r.total_secs); }); },
         "POST", "/v1/sessions",
         R"({"app":"starfall","ended_at":1767259800,"id":"5f0c6f6e-2b1a-4c1e-9a43-0c2d1e8b7a10","started_at":1767258000})",
         "47040"},
        {"post_published_event", [](C c) { return told(c.post_published_event("starfall", "1.4.0"),
                                                       [](const social::FeedEvent& e) { return std::to_string(e.id); }); },
         "POST", "/v1/events", R"({"app":"starfall","kind":"published","version":"1.4.0"})", "5007"},
        {"heartbeat without activity", [](C c) { return told(c.heartbeat(std::nullopt), [](const social::HeartbeatReply& r) {
             // No activity is sent as an explicit null, not as a missing key or an empty body.
             return fmt::format("{} invites", r.invites.size()); }); },
         "POST", "/v1/heartbeat", R"({"activity":null})", "1 invites"},
        {"heartbeat", [](C c) {
             // The same activity is built again for the expected body further down in this row, so
             // the two have to be changed together.
             social::Activity playing{social::PlayState::Playing, "starfall", std::nullopt, 1767259800, std::nullopt};
             return told(c.heartbeat(playing), [](const social::HeartbeatReply& r) {
                 return fmt::format("{} invites", r.invites.size()); }); },
         "POST", "/v1/heartbeat", body_of(social::heartbeat_body(social::Activity{
                                      social::PlayState::Playing, "starfall", std::nullopt, 1767259800, std::nullopt})),
         "1 invites"},
        {"app_token", [token](C c) { return told(c.app_token("starfall", launcher::app_token_reader()), token); },
         "POST", "/v1/apps/starfall/token", "", "ovra1.starfall.mae.sample"},
        {"dev_token", [token](C c) { return told(c.dev_token("mae", "starfall", launcher::app_token_reader()), token); },
         "POST", "/v1/dev/token", R"({"app":"starfall","user":"mae"})", "ovra1.starfall.dev.sample"},

        // Achievements, boards, progression, reviews, the dev log and polls.
        {"app_achievements", [](C c) { return told(c.app_achievements("starfall"), [](const social::AppAchievements& a) {
             return fmt::format("{} of {}", a.unlocked, a.total); }); },
         "GET", "/v1/apps/starfall/achievements", "", "1 of 4"},
        {"user_achievements", [](C c) { return told(c.user_achievements(42), [](const social::UserAchievements& a) {
             return fmt::format("{} unlocked", a.unlocked_count()); }); },
         "GET", "/v1/users/42/achievements", "", "2 unlocked"},
        {"list_boards", [](C c) { return told(c.list_boards("starfall"), [](const social::Boards& b) {
             return fmt::format("{} boards", b.boards.size()); }); },
         "GET", "/v1/apps/starfall/boards", "", "3 boards"},
        {"board_entries around me", [](C c) {
             // The flags map in order to the query: true gives period=current, false gives
             // scope=global, and the last true adds around=me. The final argument is the limit.
             return told(c.board_entries("starfall", "fastest-run", true, false, true, 3), [](const social::BoardPage& p) {
                 return fmt::format("me {}", p.me ? p.me->user.id : 0); }); },
         "GET", "/v1/apps/starfall/boards/fastest-run/entries?limit=3&period=current&scope=global&around=me", "", "me 42"},
        {"board_entries", [](C c) {
             // The opposite flags: period=all, scope=friends, and no around parameter, since false
             // leaves it out altogether.
             return told(c.board_entries("starfall", "fastest-run", false, true, false, 10), [](const social::BoardPage& p) {
                 return fmt::format("me {}", p.me ? p.me->user.id : 0); }); },
         "GET", "/v1/apps/starfall/boards/fastest-run/entries?limit=10&period=all&scope=friends", "", "me 42"},
        {"remove_board_entry", [](C c) { return told(c.remove_board_entry("starfall", "fastest-run", 101)); },
         "DELETE", "/v1/apps/starfall/boards/fastest-run/entries/101", "", "done"},
        {"user_ranks", [](C c) { return told(c.user_ranks(42), [](const social::RanksReply& r) {
             // at(0) throws if the reply has no ranks, which fails the test instead of reading
             // past the end.
             return social::score_text(r.ranks.at(0).score, r.ranks.at(0).format); }); },
         "GET", "/v1/users/42/ranks", "", "1:11.890"},
        {"progression", [](C c) { return told(c.progression("starfall", 42), [](const social::Progress& p) {
             return p.main_track()->level_name.value_or("none"); }); },
         "GET", "/v1/apps/starfall/progression/users/42", "", "Pathfinder"},
        {"save_review", [](C c) { return told(c.save_review("starfall", true, "Still my favourite."),
                                              [](const social::SavedReview& r) {
             return fmt::format("{} of {}", r.summary.positive, r.summary.total); }); },
         "PUT", "/v1/apps/starfall/reviews/me", R"({"body":"Still my favourite.","recommended":true})", "3 of 4"},
        {"delete_review", [](C c) { return told(c.delete_review("starfall")); },
         "DELETE", "/v1/apps/starfall/reviews/me", "", "done"},
        {"review_summaries", [](C c) { return told(c.review_summaries({"starfall", "pixel-forge"}), [](const social::Summaries& s) {
             // The two maps are read for different apps: players for starfall, the positive count
             // for pixel-forge.
             return fmt::format("{} players, {} positive", s.played.at("starfall").players, s.summaries.at("pixel-forge").positive); }); },
         "GET", "/v1/reviews/summaries?apps=starfall,pixel-forge", "", "57 players, 5 positive"},
        {"list_reviews", [](C c) { return told(c.list_reviews("starfall", 0, 10), [](const social::ReviewPage& p) {
             return fmt::format("{} reviews", p.reviews.size()); }); },
         "GET", "/v1/apps/starfall/reviews?offset=0&limit=10", "", "3 reviews"},
        {"list_devlog", [](C c) { return told(c.list_devlog(10, 20), [](const social::DevlogPage& p) {
             // Offset comes before limit in the call as in the query. Two ints are easy to swap,
             // which the different values 10 and 20 would show.
             return fmt::format("{} posts", p.posts.size()); }); },
         "GET", "/v1/devlog?offset=10&limit=20", "", "2 posts"},
        {"latest_devlog", [](C c) { return told(c.latest_devlog(5), [](const social::DevlogPage& p) {
             // This operation takes a limit alone, asks for sort=newest and sends no offset.
             return fmt::format("{} posts", p.posts.size()); }); },
         "GET", "/v1/devlog?sort=newest&limit=5", "", "2 posts"},
        {"set_heart", [](C c) { return told(c.set_heart(31, true), [](const social::Hearted& h) {
             // The flag picks the method: true is a PUT, false in the next row a DELETE on the
             // same path. Both read the new count from the reply, 13 hearts here and 12 there.
             return fmt::format("{} hearts, hearted {}", h.hearts, h.hearted); }); },
         "PUT", "/v1/devlog/31/heart", "", "13 hearts, hearted true"},
        {"set_heart off", [](C c) { return told(c.set_heart(31, false), [](const social::Hearted& h) {
             return fmt::format("{} hearts, hearted {}", h.hearts, h.hearted); }); },
         "DELETE", "/v1/devlog/31/heart", "", "12 hearts, hearted false"},
        {"list_polls open", [](C c) { return told(c.list_polls(false, 8), [](const social::PollPage& p) {
             // The flag says whether closed polls are wanted: false sends status=open, true in the
             // next row status=all.
             return fmt::format("{} polls", p.polls.size()); }); },
         "GET", "/v1/polls?status=open&limit=8", "", "2 polls"},
        {"list_polls all", [](C c) { return told(c.list_polls(true, 8), [](const social::PollPage& p) {
             return fmt::format("{} polls", p.polls.size()); }); },
         "GET", "/v1/polls?status=all&limit=8", "", "2 polls"},
        {"vote", [](C c) { return told(c.vote(12, 123), [](const social::PollReply& r) {
             return fmt::format("mine {}", r.poll.mine.value_or(0)); }); },
         "PUT", "/v1/polls/12/vote", R"({"option":123})", "mine 123"},
        {"vote taken back", [](C c) { return told(c.vote(12, std::nullopt), [](const social::PollReply& r) {
             // Without an option the vote is withdrawn by a DELETE that has no body. The reply is
             // still a poll, and its empty mine shows as 0.
             return fmt::format("mine {}", r.poll.mine.value_or(0)); }); },
         "DELETE", "/v1/polls/12/vote", "", "mine 0"},
    };
    return all;
}

TEST(SocialEndpoints, EachOperationMakesItsRequestAndReadsTheSampleReply)
{
    Served s;
    // The rows share one server and one client, so a row must not leave scripts or settings
    // behind.
    for (const auto& op : operations()) {
        SCOPED_TRACE(op.name);
        // Without this the log would still hold the earlier rows' requests, and log[0] would
        // belong to the first row.
        s.fake.clear_log();
        Outcome outcome = op.call(s.client);
        // EXPECT lets the request be checked too when the reply differs, which helps to tell a
        // wrong path from a wrong reader.
        EXPECT_EQ(outcome_text(outcome), op.reply);
        auto log = s.fake.requests();
        // Exactly one request: a retry or an extra lookup by the client would fail here. It is an
        // ASSERT because log[0] is read next.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method, op.method);
        EXPECT_EQ(log[0].target(), op.target);
        EXPECT_EQ(log[0].body, op.body);
        // A request without a body must not claim a content type. The header comes back empty in
        // that case.
        if (op.body.empty()) EXPECT_FALSE(log[0].header("Content-Type"));
        else EXPECT_EQ(log[0].header("Content-Type"), "application/json");
        EXPECT_EQ(log[0].header("Authorization"), "Bearer demo-token");
    }
}

// Text ids and the search text go out percent-encoded, so none of them can split a path or a
// query; integer ids in signed decimal.
TEST(SocialEndpoints, IdsAndTextsGoOutEncoded)
{
    // Many of these names are not in the sample world, so the results are ignored and the log
    // alone is judged. A comma inside an id becomes %2C while the one between ids stays plain, so
    // "x,y" and "z" remain two ids. "..." passes, as it has no special meaning in a path. The last
    // search is wrapped in a tab, an em space and a no-break space, which are trimmed like
    // ordinary blanks.
    const std::pair<std::function<void(const SocialClient&)>, std::string> cases[] = {
        {[](const SocialClient& c) { (void)c.accept_party_invite("a b/c"); }, "/v1/party/invites/a%20b%2Fc/accept"},
        {[](const SocialClient& c) { (void)c.withdraw_invite("\xC3\xA9?x#y"); }, "/v1/invites/%C3%A9%3Fx%23y"},
        {[](const SocialClient& c) { (void)c.list_lobbies("my-game"); }, "/v1/lobbies?app=my-game&limit=20"},
        {[](const SocialClient& c) { (void)c.list_lobbies("night&day=1"); }, "/v1/lobbies?app=night%26day%3D1&limit=20"},
        {[](const SocialClient& c) { (void)c.app_achievements("../admin"); }, "/v1/apps/..%2Fadmin/achievements"},
        {[](const SocialClient& c) { (void)c.app_token("my.game", launcher::app_token_reader()); }, "/v1/apps/my.game/token"},
        {[](const SocialClient& c) { (void)c.board_entries("a", "b", true, false, true, 3); },
         "/v1/apps/a/boards/b/entries?limit=3&period=current&scope=global&around=me"},
        {[](const SocialClient& c) { (void)c.remove_board_entry("...", "b c", -7); }, "/v1/apps/.../boards/b%20c/entries/-7"},
        {[](const SocialClient& c) { (void)c.review_summaries({"x,y", "z"}); }, "/v1/reviews/summaries?apps=x%2Cy,z"},
        {[](const SocialClient& c) { (void)c.add_friend(-7); }, "/v1/friends/-7"},
        {[](const SocialClient& c) { (void)c.user_profile(42); }, "/v1/users/42"},
        {[](const SocialClient& c) { (void)c.search_users("a/b c-._~"); }, "/v1/users?q=a%2Fb%20c-._~"},
        {[](const SocialClient& c) { (void)c.search_users("\t\xE2\x80\x83Ilse\xC2\xA0"); }, "/v1/users?q=Ilse"},
    };
    Served s;
    for (const auto& [call, target] : cases) {
        // The log is cleared per call so that the single entry below is this call's own.
        s.fake.clear_log();
        call(s.client);
        auto log = s.fake.requests();
        // The expected target goes into the message, since these rows have no name.
        ASSERT_EQ(log.size(), 1u) << target;
        EXPECT_EQ(log[0].target(), target);
    }
}

// An id that is empty, "." or ".." cannot name anything: the operation refuses it and sends nothing.
TEST(SocialEndpoints, UnusableTextIdsAreRefusedBeforeAnythingIsSent)
{
    std::vector<std::string> many;
    // With groups of 200, 250 ids make two requests.
    for (int i = 0; i < 250; ++i) many.push_back("app-" + std::to_string(i));
    using C = const SocialClient&;
    for (std::string bad : {"", ".", ".."}) {
        std::vector<std::string> with_bad = many;
        // Index 230 falls in the second group. A check made group by group would already have sent
        // the first 200 ids before meeting it.
        with_bad[230] = bad;
        // A row pairs a call with the words its error must use for the id. The lambdas capture bad
        // and with_bad by reference; both live until the end of this pass. Where an operation
        // takes an app and a board, each of the two is tried with the other one usable.
        const std::pair<std::function<Outcome(C)>, std::string> cases[] = {
            {[&](C c) { return told(c.accept_party_invite(bad), party_text); }, "party invite id"},
            {[&](C c) { return told(c.withdraw_party_invite(bad)); }, "party invite id"},
            {[&](C c) { return told(c.withdraw_invite(bad)); }, "invite id"},
            {[&](C c) { return told(c.list_lobbies(bad), [](auto&) { return std::string(); }); }, "app id"},
            {[&](C c) { return told(c.app_token(bad, launcher::app_token_reader()), [](auto&) { return std::string(); }); }, "app id"},
            {[&](C c) { return told(c.app_achievements(bad), [](auto&) { return std::string(); }); }, "app id"},
            {[&](C c) { return told(c.list_boards(bad), [](auto&) { return std::string(); }); }, "app id"},
            {[&](C c) { return told(c.board_entries(bad, "fastest-run", true, true, true, 10), [](auto&) { return std::string(); }); }, "app id"},
            {[&](C c) { return told(c.board_entries("starfall", bad, true, true, true, 10), [](auto&) { return std::string(); }); }, "board id"},
            {[&](C c) { return told(c.remove_board_entry(bad, "fastest-run", 101)); }, "app id"},
            {[&](C c) { return told(c.remove_board_entry("starfall", bad, 101)); }, "board id"},
            {[&](C c) { return told(c.progression(bad, 42), [](auto&) { return std::string(); }); }, "app id"},
            {[&](C c) { return told(c.save_review(bad, true, "Fine."), [](auto&) { return std::string(); }); }, "app id"},
            {[&](C c) { return told(c.delete_review(bad)); }, "app id"},
            {[&](C c) { return told(c.list_reviews(bad, 0, 10), [](auto&) { return std::string(); }); }, "app id"},
            // One unusable id among many refuses every group, the ones before it included.
            {[&](C c) { return told(c.review_summaries(with_bad), [](auto&) { return std::string(); }); }, "app id"},
        };
        // One server per unusable value, shared by the rows, so that the log can be checked once
        // after the loop.
        Served s;
        for (const auto& [call, what] : cases) {
            SCOPED_TRACE(what + " \"" + bad + "\"");
            Outcome outcome = call(s.client);
            ASSERT_FALSE(outcome);
            // get gives a pointer that is null when the error is of another kind, hence the check
            // before its fields are read.
            const auto* refused = outcome.error().get<SocialError::Refused>();
            ASSERT_TRUE(refused) << outcome.error().debug_text();
            // Status 0 is no HTTP status: it marks a refusal made by the client itself, where the
            // refusals in other tests carry the server's 404.
            EXPECT_EQ(refused->status, 0);
            EXPECT_EQ(refused->code, "invalid_id");
            // For an app id the sentence begins "That app id can't be sent to the server", so the
            // words in the table are shown to the user as they stand.
            EXPECT_EQ(outcome.error().user_text(),
                      "That " + what + " can't be sent to the server: it is empty, \".\" or \"..\".");
        }
        // Covers every row at once: a request by any of them would be in the log.
        EXPECT_TRUE(s.fake.requests().empty());
    }
}

// A removal whose thing is already gone is done; for everything else a 404 is the server's refusal.
TEST(SocialEndpoints, OnlyTheRemovalsTakeA404AsDone)
{
    using C = const SocialClient&;
    // done says whether a 404 must count as success for this operation.
    struct Case {
        std::string method, path;
        std::function<Outcome(C)> call;
        bool done;
    };
    // Neither the method nor a missing record decides it. Taking a vote back is a DELETE, but its
    // caller needs the poll from the reply, so a 404 is a refusal. Leaving a party and reporting
    // give no record either, yet their 404 is a refusal as well.
    const Case cases[] = {
        {"DELETE", "/v1/friends/104", [](C c) { return told(c.remove_friend(104)); }, true},
        {"DELETE", "/v1/comments/9003", [](C c) { return told(c.delete_comment(9003)); }, true},
        {"DELETE", "/v1/blocks/107", [](C c) { return told(c.unblock_user(107)); }, true},
        {"DELETE", "/v1/party/invites/pinv-11", [](C c) { return told(c.withdraw_party_invite("pinv-11")); }, true},
        {"DELETE", "/v1/party/members/103", [](C c) { return told(c.remove_party_member(103)); }, true},
        {"DELETE", "/v1/invites/inv-21", [](C c) { return told(c.withdraw_invite("inv-21")); }, true},
        {"DELETE", "/v1/apps/starfall/boards/fastest-run/entries/101",
         [](C c) { return told(c.remove_board_entry("starfall", "fastest-run", 101)); }, true},
        {"DELETE", "/v1/apps/starfall/reviews/me", [](C c) { return told(c.delete_review("starfall")); }, true},
        {"POST", "/v1/party/leave", [](C c) { return told(c.leave_party()); }, false},
        {"POST", "/v1/reports", [](C c) { return told(c.report(comment_report())); }, false},
        {"PUT", "/v1/devlog/31/heart", [](C c) { return told(c.set_heart(31, true), [](auto&) { return std::string(); }); }, false},
        {"DELETE", "/v1/polls/12/vote", [](C c) { return told(c.vote(12, std::nullopt), [](auto&) { return std::string(); }); }, false},
        {"POST", "/v1/friends/105", [](C c) { return told(c.add_friend(105), [](auto&) { return std::string(); }); }, false},
        {"GET", "/v1/party", [](C c) { return told(c.party(), party_text); }, false},
    };
    Served s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        // Scripts come before the sample's routes, so each row starts with none left from the row
        // before.
        s.fake.clear_scripts();
        // The reply carries a code and a message, so that the refusal below can be checked to keep
        // both.
        s.fake.script(c.method, c.path, fakes::Reply{.status = 404, .body = R"({"error":"not_found","message":"Gone."})"});
        Outcome outcome = c.call(s.client);
        // A removal's outcome must look just like a real success: "done", with no trace of the
        // 404.
        if (c.done) {
            EXPECT_EQ(outcome_text(outcome), "done");
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error(), (SocialError::Refused{404, "not_found", "Gone."}));
        }
    }

    // Other refusals of a removal stay refusals.
    s.fake.clear_scripts();
    // A 403 on a removal that would accept a 404 shows that the exception covers that one status,
    // not refusals in general.
    s.fake.script("DELETE", "/v1/blocks/107", fakes::Reply{.status = 403, .body = R"({"error":"forbidden"})"});
    auto unblocked = s.client.unblock_user(107);
    ASSERT_FALSE(unblocked);
    EXPECT_EQ(unblocked.error(), SocialError::Forbidden{});
    // A 503 says nothing about whether the friend is gone, so it must not be taken for success.
    s.fake.script("DELETE", "/v1/friends/104", fakes::Reply{.status = 503, .body = ""});
    auto removed = s.client.remove_friend(104);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), SocialError::Offline{});
}

// A reply that is not the operation's record is no answer, whatever its status said.
TEST(SocialEndpoints, ARecordReplyThatDoesNotReadIsOffline)
{
    // No token or path is wrong here: the scripted replies below keep the default status, so the
    // failure comes from the body alone.
    Served s;
    s.fake.script("POST", "/v1/friends/105", fakes::Reply{.body = "{}"});                          // no "friendship"
    s.fake.script("PUT", "/v1/blocks/106", fakes::Reply{.body = R"({"user":{"id":106},"since":1})"}); // a user without names
    s.fake.script("GET", "/v1/polls", fakes::Reply{.body = R"({"polls":[], "polls":[]})"});          // a key twice
    s.fake.script("POST", "/v1/apps/starfall/token", fakes::Reply{.body = R"({"token":"ovra1.x",)", .chunked = true});
    // The four broken bodies fail in different ways: a missing field, an incomplete nested record,
    // a repeated key and text that stops midway. The caller sees the same Offline for each.
    EXPECT_EQ(s.client.add_friend(105).error(), SocialError::Offline{});
    EXPECT_EQ(s.client.block_user(106).error(), SocialError::Offline{});
    EXPECT_EQ(s.client.list_polls(false, 8).error(), SocialError::Offline{});
    EXPECT_EQ(s.client.app_token("starfall", launcher::app_token_reader()).error(), SocialError::Offline{});
    // The sample's own reply, dropped midway.
    s.fake.script("GET", "/v1/friends", fakes::Reply{.body = test::read_text(world_dir / "friends.json"),
                                                     .no_length = true, .cut_after = 100});
    EXPECT_EQ(s.client.friends().error(), SocialError::Offline{});
    // A removal does not read its reply: any body is fine.
    s.fake.script("DELETE", "/v1/friends/104", fakes::Reply{.body = "not json"});
    // This uses the same kind of success status as the replies above, with text that is not JSON,
    // and still succeeds.
    EXPECT_TRUE(s.client.remove_friend(104));
}

// A body that cannot be written as JSON (here text that is not UTF-8) is no request at all.
TEST(SocialEndpoints, ABodyThatCannotBeWrittenIsOfflineAndNothingIsSent)
{
    // The byte E9 opens a three-byte sequence in UTF-8. With nothing after it the text is invalid.
    const std::string broken = "caf\xE9";
    using C = const SocialClient&;
    // Each call puts the broken text into a different field, so the test covers bodies built in
    // different ways. The results are reduced to Outcome to share one type.
    const std::function<Outcome(C)> calls[] = {
        [&](C c) { auto report = comment_report(); report.details = broken; return told(c.report(report)); },
        [&](C c) { auto edit = profile_edit(); edit.bio = broken; return told(c.update_profile(edit), [](auto&) { return std::string(); }); },
        [&](C c) { return told(c.post_comment(42, broken), [](auto&) { return std::string(); }); },
        [&](C c) { return told(c.save_review("starfall", false, broken), [](auto&) { return std::string(); }); },
        [&](C c) {
            // played is a shared constant that the operations table uses too, so the change is
            // made on a copy.
            auto session = played;
            session.app = broken;
            return told(c.record_session(playtime::session_value(session)), [](auto&) { return std::string(); });
        },
    };
    Served s;
    for (const auto& call : calls) EXPECT_EQ(call(s.client).error(), SocialError::Offline{});
    // The error alone would not show this, as an unreachable server gives Offline as well. The
    // empty log proves that nothing left the client.
    EXPECT_TRUE(s.fake.requests().empty());
}

TEST(SocialEndpoints, ABlankSearchSendsNothingAndFindsNoOne)
{
    Served s;
    // Blank means blank after trimming, so the empty text, ASCII blanks and the Unicode space take
    // the same path.
    for (std::string blank : {"", "   ", "\t\n ", "\xE3\x80\x80"}) { // the last: an ideographic space
        auto found = s.client.search_users(blank);
        // A blank search is a success with no users, not an error, so a caller can show it as an
        // ordinary empty result.
        ASSERT_TRUE(found) << found.error().debug_text();
        EXPECT_TRUE(found->users.empty());
    }
    EXPECT_TRUE(s.fake.requests().empty());
}

// Splits the query of a summaries request back into its ids. It does not decode them, which suits
// ids such as app-12 that go out unchanged.
std::vector<std::string> apps_of(const fakes::LoggedRequest& request)
{
    const std::string prefix = "apps=";
    // EXPECT, because ASSERT needs a function that returns void and this one returns the ids.
    EXPECT_TRUE(request.query.starts_with(prefix)) << request.query;
    std::vector<std::string> ids;
    std::string rest = request.query.substr(prefix.size());
    // For "a,b" the first pass finds the comma at 1 and takes "a"; the second starts at 2, finds
    // none and takes "b". The loop ends after the last id, so even an empty list of ids gives one
    // empty text.
    for (std::size_t start = 0;;) {
        std::size_t comma = rest.find(',', start);
        // Without a further comma the length is a huge number, which substr cuts down to the rest
        // of the text.
        ids.push_back(rest.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ids;
}

TEST(SocialEndpoints, ReviewSummariesGoInGroupsOfAtMost200AndGatherAll)
{
    std::vector<std::string> apps;
    // 450 ids make two full groups of 200 and a last one of 50, so both a full and a partial group
    // are covered.
    for (int i = 0; i < 450; ++i) apps.push_back("app-" + std::to_string(i));

    Served s;
    // No ids: no request, and empty maps.
    auto none = s.client.review_summaries({});
    ASSERT_TRUE(none);
    // The sample world would have answered a request, so the empty maps and the empty log together
    // show that the client did not ask.
    EXPECT_TRUE(none->summaries.empty() && none->played.empty());
    EXPECT_TRUE(s.fake.requests().empty());

    // Each group answers for one of its apps, and the first two both for "shared": the later wins.
    auto group_reply = [](const std::string& app, int total) {
        // group_reply("app-0", 1) gives app-0 a total of 1 and 1 player, and "shared" a total of
        // 1. Doubled braces are literal ones in fmt. With times = 1 a script answers one request
        // and then makes way for the next.
        return fakes::Reply{.body = fmt::format(R"({{"summaries":{{"{}":{{"total":{}}},"shared":{{"total":{}}}}},)"
                                                R"("played":{{"{}":{{"players":{}}}}}}})",
                                                app, total, total, app, total),
                            .times = 1};
    };
    // The three scripts are for the same path and are used up in this order, one per group. app-0,
    // app-200 and app-449 are ids from the first, second and third group.
    s.fake.script("GET", "/v1/reviews/summaries", group_reply("app-0", 1));
    s.fake.script("GET", "/v1/reviews/summaries", group_reply("app-200", 2));
    s.fake.script("GET", "/v1/reviews/summaries", group_reply("app-449", 3));
    auto all = s.client.review_summaries(apps);
    ASSERT_TRUE(all) << all.error().debug_text();
    auto log = s.fake.requests();
    ASSERT_EQ(log.size(), 3u);
    // Collects the ids of the requests in the order they were sent, to compare them with the whole
    // input afterwards.
    std::vector<std::string> sent;
    std::size_t sizes[3];
    for (std::size_t i = 0; i < 3; ++i) {
        auto ids = apps_of(log[i]);
        sizes[i] = ids.size();
        sent.insert(sent.end(), ids.begin(), ids.end());
    }
    EXPECT_EQ(sizes[0], 200u);
    EXPECT_EQ(sizes[1], 200u);
    EXPECT_EQ(sizes[2], 50u);
    EXPECT_EQ(sent, apps); // every id once, in the given order
    // Three apps and "shared", which is in all three replies but is one key in the merged map.
    EXPECT_EQ(all->summaries.size(), 4u);
    EXPECT_EQ(all->summaries.at("app-0").total, 1);
    EXPECT_EQ(all->summaries.at("app-449").total, 3);
    // The replies give "shared" the totals 1, 2 and 3; the last group's 3 replaces the earlier
    // ones.
    EXPECT_EQ(all->summaries.at("shared").total, 3);
    EXPECT_EQ(all->played.at("app-200").players, 2);

    // A failing group ends it: its failure, nothing gathered, no later group sent.
    s.fake.clear_scripts();
    // The log still holds the three requests from above, which would spoil the count of 2 below.
    s.fake.clear_log();
    s.fake.script("GET", "/v1/reviews/summaries", group_reply("app-0", 1));
    s.fake.script("GET", "/v1/reviews/summaries",
                  fakes::Reply{.status = 429, .body = "{}", .headers = {{"Retry-After", "30"}}, .times = 1});
    auto failed = s.client.review_summaries(apps);
    ASSERT_FALSE(failed);
    // The 30 comes from the Retry-After header, so the wait the server asked for reaches the
    // caller through the grouping.
    EXPECT_EQ(failed.error(), SocialError::RateLimited{30});
    // 450 ids would need three requests. Stopping at two means the client does not go on asking a
    // server that has just told it to wait.
    EXPECT_EQ(s.fake.requests().size(), 2u);

    // So does a group whose reply does not read.
    s.fake.clear_scripts();
    s.fake.clear_log();
    // summaries is a list here where an object is expected, so the reply is valid JSON but not the
    // record.
    s.fake.script("GET", "/v1/reviews/summaries", fakes::Reply{.body = R"({"summaries":[]})", .times = 1});
    auto unreadable = s.client.review_summaries(apps);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), SocialError::Offline{});
    EXPECT_EQ(s.fake.requests().size(), 1u);
}

// The two token requests go on the quick client: a server too slow for it fails them as Offline
// while the main client still waits for the same server.
TEST(SocialEndpoints, TokenRequestsUseTheQuickClient)
{
    fakes::FakeSocial fake;
    fake.load_sample(world_dir);
    // Sets the total and the connection timeout alike, so one number describes how patient a
    // client is.
    auto client_with = [](std::chrono::milliseconds timeout) {
        net::ClientOptions options;
        options.timeout = timeout;
        options.connect_timeout = timeout;
        return net::HttpClient::create(std::move(options));
    };
    // The main client comes first, with 10 s, then the quick one, with 300 ms.
    SocialClient client(fake.url(), [] { return std::optional<std::string>("demo-token"); },
                        client_with(std::chrono::seconds(10)), client_with(std::chrono::milliseconds(300)));
    // The token requests are never answered while the test runs: the quick client's 300 ms end
    // them, where the main client would wait its 10 s. /v1/me answers the main client in 1.2 s.
    const auto never = fakes::held_reply(std::make_shared<fakes::Hold>());
    // The test never releases the hold, so these two requests can end by a timeout alone.
    fake.script("POST", "/v1/apps/starfall/token", never);
    fake.script("POST", "/v1/dev/token", never);
    // 1.2 s lies between the two timeouts: the quick client would give up on it, the main one
    // would not. passthrough then lets the sample's own reply through.
    fake.script("GET", "/v1/me", fakes::Reply{.delay = std::chrono::milliseconds(1200), .passthrough = true});

    auto started = std::chrono::steady_clock::now();
    auto token = client.app_token("starfall", launcher::app_token_reader());
    auto dev = client.dev_token("mae", "starfall", launcher::app_token_reader());
    // Two quick timeouts come to about 0.6 s. The limit of 10 s leaves a slow machine plenty of
    // room and still catches a single token request that waited on the main client.
    auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), SocialError::Offline{});
    ASSERT_FALSE(dev);
    EXPECT_EQ(dev.error(), SocialError::Offline{});
    EXPECT_LT(waited, std::chrono::seconds(10)) << "one wait on the main client alone takes 10 s";

    // Success after 1.2 s shows that this request went on the main client, and that the two
    // failures before it did not disturb it.
    auto me = client.me();
    ASSERT_TRUE(me) << me.error().debug_text();
    EXPECT_EQ(me->user.display_name, "Mae");

    // Answered in time, the quick client reads the token like any record.
    fake.clear_scripts();
    // With the scripts gone the sample's route answers at once, so the failures above were due to
    // the waiting, not to the route or the reader.
    auto quick = client.app_token("starfall", launcher::app_token_reader());
    ASSERT_TRUE(quick) << quick.error().debug_text();
    EXPECT_EQ(quick->expires_at, 1767265300);
}

} // namespace
