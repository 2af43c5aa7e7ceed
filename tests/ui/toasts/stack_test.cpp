/*
 * Checks the rules of the toast stack without drawing anything: which cards live and for how long,
 * where they stand, and when the next repaint is due. Tests that need time to pass use Frame,
 * which bundles a stack with a clock, the focus and the answers, and whose run takes the stack
 * through one frame. The clock moves only through tick, so durations can be compared exactly.
 * Cards are addressed by seq, which counts up from 1 in each stack, so the numbers in a test
 * follow the order of its show calls.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "toasts/stack.hpp"

using namespace std::chrono_literals;
using toasts::Answers;
using toasts::CardPhase;
using toasts::Notice;
using toasts::NoticeStack;
using toasts::Repaint;

namespace {

using Kind = Notice::Kind;

Notice online(std::uint64_t user) { return {.kind = Kind::FriendOnline, .user_id = user}; }
// Invites are keyed by id, as in "invite:i1", so the id tells two of them apart and the user can
// stay fixed.
Notice invite(std::string id) { return {.kind = Kind::Invite, .user_id = 7, .id = std::move(id)}; }
Notice request(std::uint64_t user) { return {.kind = Kind::FriendRequest, .user_id = user}; }
Notice party(std::string id) { return {.kind = Kind::PartyInvite, .user_id = 7, .id = std::move(id)}; }

// A fake monotonic clock and one frame of the stack as the frame code runs it.
struct Frame {
    NoticeStack stack;
    toasts::Instant now{std::chrono::seconds(1000)};
    bool focused = true;
    Answers answers;

    void tick(toasts::Duration d) { now += d; }
    // held and dismissed are seq numbers; each inner list of fresh is one batch of new notices.
    // Elapsed time is charged in settle, before the held flags are updated, so a pointer passed to
    // this run stops a card's time only from the next step on.
    Repaint run(const std::vector<std::uint64_t>& held = {}, std::vector<std::uint64_t> dismissed = {},
                std::vector<std::vector<Notice>> fresh = {})
    {
        // A false result ends the frame here: nothing is marked as drawn or held, and dismissed
        // and fresh go unused.
        if (!toasts::settle(stack, now, focused, answers)) return {};
        toasts::Layout lay = toasts::layout(stack, now, {1000, 800});
        std::vector<std::uint64_t> drawn;
        for (const toasts::CardPlace& place : lay.cards) drawn.push_back(place.seq);
        // This follows the layout, so a new card is first laid out without a shown_at, at the very
        // start of its entry.
        toasts::mark_drawn(stack, drawn, now);
        bool animating = false;
        // Only placed cards have their held flag set or cleared; one hidden behind the pill keeps
        // the flag it had.
        for (const toasts::CardPlace& place : lay.cards) {
            animating |= place.animating;
            toasts::set_held(stack, place.seq, std::ranges::find(held, place.seq) != held.end());
        }
        // Fresh notices join after the layout, so they are not placed until the next run.
        return toasts::finish(stack, now, focused, dismissed, fresh, animating);
    }
    // Gives null once the card has gone. Look a card up again after run or show, since both can
    // remove cards and leave an older pointer dangling.
    const toasts::NoticeCard* card(std::uint64_t seq) const
    {
        for (const auto& c : stack.cards)
            if (c.seq == seq) return &c;
        return nullptr;
    }
};

TEST(NoticeStack, KeysLifetimesHeightsAndAccents)
{
    struct Case { Notice notice; const char* key; toasts::Duration life; float height; toasts::Rgb accent; };
    // FriendPlaying and FriendOnline share the key "presence:42", so one friend has a single live
    // presence card. An achievement without an app keeps the empty slot, "achievement::a1", which
    // sets it apart from "achievement:g:a1". The three badge rows reach three accents: by tier, by
    // icon, and the one left when neither decides.
    const Case cases[] = {
        {{.kind = Kind::FriendPlaying, .user_id = 42, .app = "g"}, "presence:42", 6s, 70, {132, 204, 72}},
        {online(42), "presence:42", 6s, 70, {88, 166, 255}},
        {invite("i1"), "invite:i1", 20s, 112, {240, 176, 64}},
        {request(9), "request:9", 12s, 112, {168, 130, 240}},
        {{.kind = Kind::FriendAccepted, .user_id = 9}, "accepted:9", 6s, 70, {88, 166, 255}},
        {{.kind = Kind::Badge, .id = "b3", .tier = "gold"}, "badge:b3", 6s, 70, {236, 192, 92}},
        {{.kind = Kind::Badge, .id = "b4", .icon = "wrench"}, "badge:b4", 6s, 70, {112, 160, 236}},
        {{.kind = Kind::Badge, .id = "b5", .icon = "star"}, "badge:b5", 6s, 70, {176, 182, 198}},
        {{.kind = Kind::Busy}, "busy", 30s, 112, {244, 172, 60}},
        {{.kind = Kind::Achievement, .id = "a1"}, "achievement::a1", 8s, 70, {244, 194, 78}},
        {{.kind = Kind::Achievement, .id = "a1", .app = "g"}, "achievement:g:a1", 8s, 70, {244, 194, 78}},
        {party("p1"), "party-invite:p1", 20s, 112, {64, 200, 184}},
        {{.kind = Kind::PartyJoining, .user_id = 3, .app = "g"}, "party-joining", 10s, 70, {64, 200, 184}},
        {{.kind = Kind::Problem, .id = "state-save"}, "problem:state-save", 20s, 70, {232, 84, 84}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.notice.key(), c.key);
        EXPECT_EQ(toasts::lifetime(c.notice.kind), c.life);
        EXPECT_EQ(toasts::card_height(c.notice.kind), c.height);
        EXPECT_EQ(toasts::accent(c.notice), c.accent);
    }
}

TEST(NoticeStack, LifetimeRunsOnlyWhileFocusedAndNotHeld)
{
    Frame f;
    toasts::show(f.stack, online(1));
    toasts::show(f.stack, online(2));
    EXPECT_EQ(f.stack.cards[0].seq, 1u);
    EXPECT_EQ(f.stack.cards[1].seq, 2u);
    f.run();
    EXPECT_EQ(toasts::phase(f.stack.cards[0], f.now), CardPhase::Entering);

    // Focus lost: from the first step that sees it, time stops counting, the step that regains focus included.
    f.focused = false;
    // This step sees the focus lost at the same moment the last one ran, so no focused time lies
    // between them and the full 6 s must remain.
    f.run();
    f.tick(4s);
    f.run();
    f.tick(4s);
    f.focused = true;
    f.run();
    EXPECT_EQ(f.stack.cards[0].remaining, 6s);
    EXPECT_EQ(toasts::phase(f.stack.cards[0], f.now), CardPhase::Shown);

    // The pointer rests on card 2: it stands still while card 1 runs out.
    f.tick(1s);
    // Card 2 was not yet held when this second was charged, so it drops to 5 s and only then
    // stands still.
    f.run({2});
    f.tick(5s);
    f.run({2});
    EXPECT_EQ(f.card(1)->remaining, 0s);
    EXPECT_EQ(toasts::phase(*f.card(1), f.now), CardPhase::Leaving);
    EXPECT_EQ(f.card(2)->remaining, 6s - 1s);
    // An exit lasts 280 ms: at 279 ms the card must still be there, and one millisecond later it
    // is gone.
    f.tick(279ms);
    f.run({2});
    ASSERT_NE(f.card(1), nullptr);
    f.tick(1ms);
    f.run({2});
    EXPECT_EQ(f.card(1), nullptr);
    ASSERT_EQ(f.stack.cards.size(), 1u);

    // A clock that steps back counts as no time.
    f.tick(-10s);
    f.run();
    EXPECT_EQ(f.card(2)->remaining, 5s);
}

TEST(NoticeStack, UnfocusedWindowStillDropsAnsweredAndFinishesExits)
{
    Frame f;
    // Cards that wait for an answer stay only while the matching list names them, so each list
    // starts with the one its card needs.
    f.answers.invites = {"i1"};
    f.answers.requests = {9};
    f.answers.party_invites = {"p1"};
    toasts::show(f.stack, invite("i1"));
    toasts::show(f.stack, request(9));
    toasts::show(f.stack, party("p1"));
    toasts::show(f.stack, online(1));
    EXPECT_EQ(toasts::needed_answers(f.stack.cards), (toasts::NeededAnswers{true, true, true}));
    f.focused = false;
    f.run();
    f.run();
    for (const auto& c : f.stack.cards) EXPECT_FALSE(c.leaving());

    // Accepted elsewhere, and the friend lists gone: both leave though the window has no focus.
    f.answers.invites.clear();
    f.answers.requests.clear();
    f.tick(100ms);
    f.run();
    EXPECT_TRUE(f.card(1)->leaving());
    EXPECT_TRUE(f.card(2)->leaving());
    EXPECT_FALSE(f.card(3)->leaving());
    EXPECT_FALSE(f.card(4)->leaving());
    f.tick(280ms);
    f.run();
    EXPECT_EQ(f.stack.cards.size(), 2u);
    // Only the party invite still depends on an answer; the friend-online card needs none, which
    // leaves a single flag set.
    EXPECT_EQ(toasts::needed_answers(f.stack.cards), (toasts::NeededAnswers{true, false, false}));
    // The window had no focus in any step, so none of the 380 ms was charged.
    EXPECT_EQ(f.card(4)->remaining, 6s);
}

TEST(NoticeStack, NewestThreeDrawnAndPillForTheRest)
{
    Frame f;
    toasts::show(f.stack, online(1));
    toasts::show(f.stack, request(2));
    toasts::show(f.stack, online(3));
    toasts::Layout lay = toasts::layout(f.stack, f.now, {1000, 800});
    EXPECT_EQ(lay.hidden, 0u);
    EXPECT_EQ(lay.pill_text, "");
    EXPECT_TRUE(toasts::pill_dismissals(f.stack).empty());
    // Gives the first three cards their shown_at, so that a second later their entry is over and
    // only card 4 is still entering.
    toasts::mark_drawn(f.stack, {1, 2, 3}, f.now);

    toasts::show(f.stack, online(4));
    f.tick(1s);
    lay = toasts::layout(f.stack, f.now, {1000, 800});
    EXPECT_EQ(lay.hidden, 1u);
    EXPECT_EQ(lay.pill_text, "+1 more");
    ASSERT_EQ(lay.cards.size(), 3u);
    // Newest at the bottom, 10 px apart, heights by kind; the pill 10 px above the topmost card.
    EXPECT_EQ(lay.cards[0].seq, 4u);
    EXPECT_EQ(lay.cards[0].top, 800 - 70);
    EXPECT_EQ(lay.cards[1].seq, 3u);
    EXPECT_EQ(lay.cards[1].top, 800 - 70 - 10 - 70);
    EXPECT_EQ(lay.cards[2].seq, 2u);
    EXPECT_EQ(lay.cards[2].top, 800 - 160 - 112);
    EXPECT_EQ(lay.pill_bottom_right, (toasts::Point{1000, 800 - 160 - 122}));
    // Card 4 is drawn for the first time: it starts 56 px to the right, transparent; the older ones are in.
    EXPECT_EQ(lay.cards[0].x, 1000 - 320 + 56);
    EXPECT_EQ(lay.cards[0].opacity, 0.0f);
    EXPECT_TRUE(lay.cards[0].animating);
    EXPECT_EQ(lay.cards[1].x, 1000 - 320);
    EXPECT_EQ(lay.cards[1].opacity, 1.0f);
    EXPECT_FALSE(lay.cards[1].animating);

    // The pill dismisses the hidden card although it was never drawn.
    EXPECT_EQ(toasts::pill_dismissals(f.stack), std::vector<std::uint64_t>{1});
    // Now, because the dismissed card's exit has to be animated.
    EXPECT_EQ(f.run({}, toasts::pill_dismissals(f.stack)).kind, Repaint::Kind::Now);
    EXPECT_TRUE(f.card(1)->leaving());
    EXPECT_EQ(toasts::phase(*f.card(1), f.now), CardPhase::Leaving);
}

TEST(NoticeStack, HiddenCardAgesAndCanExpireBeforeDrawn)
{
    Frame f;
    // The requests must be listed here, or settle would make them leave and card 1 would not stay
    // hidden.
    f.answers.requests = {2, 3, 4};
    toasts::show(f.stack, online(1));
    for (std::uint64_t u = 2; u <= 4; ++u) toasts::show(f.stack, request(u));
    f.run();
    f.tick(6s);
    f.run();
    // Six seconds use up card 1's whole lifetime behind the pill, while a request has 12 s - 6 s =
    // 6 s left.
    EXPECT_FALSE(f.card(1)->shown_at.has_value());
    EXPECT_TRUE(f.card(1)->leaving());
    EXPECT_EQ(f.card(2)->remaining, 6s);
    f.tick(280ms);
    f.run();
    EXPECT_EQ(f.card(1), nullptr);
}

TEST(NoticeStack, HeldCardThatBecomesHiddenKeepsHeld)
{
    Frame f;
    toasts::show(f.stack, online(1));
    f.run({1});
    for (std::uint64_t u = 2; u <= 4; ++u) toasts::show(f.stack, online(u));
    f.tick(2s);
    // No card is passed as held, but card 1 is now the fourth newest and not laid out, so its flag
    // is not cleared.
    f.run();
    f.tick(2s);
    f.run();
    EXPECT_TRUE(f.card(1)->held);
    EXPECT_EQ(f.card(1)->remaining, 6s);
    // Both 2 s steps are charged to card 4, which was shown right after the previous step.
    EXPECT_EQ(f.card(4)->remaining, 6s - 4s);
}

TEST(NoticeStack, SameKeyReplacesLiveCardButNotLeavingOne)
{
    Frame f;
    // This card's key is "presence:5", the same as that of online(5) below, although the kinds
    // differ.
    toasts::show(f.stack, {.kind = Kind::FriendPlaying, .user_id = 5, .app = "g"});
    toasts::show(f.stack, online(6));
    f.run();
    f.tick(3s);
    f.run();
    // A presence notice of the same friend: the old card goes at once, the new one enters at the bottom.
    toasts::show(f.stack, online(5));
    ASSERT_EQ(f.stack.cards.size(), 2u);
    EXPECT_EQ(f.stack.cards[0].seq, 2u);
    EXPECT_EQ(f.stack.cards[1].seq, 3u);
    // The replacement starts with a full lifetime of its own instead of the 3 s the old card had
    // left, and has yet to be drawn.
    EXPECT_EQ(f.stack.cards[1].remaining, 6s);
    EXPECT_FALSE(f.stack.cards[1].shown_at.has_value());

    // A leaving card is not replaced: it finishes its exit beside the new one.
    f.run({}, {3});
    toasts::show(f.stack, online(5));
    ASSERT_EQ(f.stack.cards.size(), 3u);
    EXPECT_TRUE(f.card(3)->leaving());
    EXPECT_FALSE(f.card(4)->leaving());
}

TEST(NoticeStack, CapOfTwentyDropsOldestWhateverItsState)
{
    Frame f;
    toasts::show(f.stack, online(100));
    f.run({}, {1}); // the oldest is leaving
    std::vector<Notice> batch;
    // With the leaving card these make 21, one over the cap. User 100 lies outside the range, so
    // no notice replaces another by key.
    for (std::uint64_t u = 1; u <= 20; ++u) batch.push_back(online(u));
    f.run({}, {}, {batch});
    ASSERT_EQ(f.stack.cards.size(), 20u);
    EXPECT_EQ(f.card(1), nullptr);
    EXPECT_EQ(f.stack.cards.front().seq, 2u);
    EXPECT_EQ(f.stack.cards.back().seq, 21u);
    // next_seq holds the last number given out, not the one to come: after 21 cards it is 21.
    EXPECT_EQ(f.stack.next_seq, 21u);

    // Twenty-one fresh notices at once: only the newest twenty remain.
    NoticeStack stack;
    for (std::uint64_t u = 1; u <= 21; ++u) toasts::show(stack, request(u));
    ASSERT_EQ(stack.cards.size(), 20u);
    EXPECT_EQ(stack.cards.front().notice.user_id, 2u);
}

TEST(NoticeStack, EnterAndLeaveEasing)
{
    EXPECT_FLOAT_EQ(toasts::ease(-1), 0);
    // The curve is 1 - (1 - t)^3 with t clamped to 0..1, so halfway gives 1 - 0.125 = 0.875.
    EXPECT_FLOAT_EQ(toasts::ease(0.5f), 0.875f);
    EXPECT_FLOAT_EQ(toasts::ease(2), 1);

    Frame f;
    toasts::show(f.stack, online(1));
    toasts::mark_drawn(f.stack, {1}, f.now);
    f.tick(130ms); // half the entry
    toasts::Layout lay = toasts::layout(f.stack, f.now, {1000, 800});
    EXPECT_FLOAT_EQ(lay.cards[0].enter, 0.875f);
    EXPECT_FLOAT_EQ(lay.cards[0].opacity, 0.875f);
    // A card rests at 1000 - 320 = 680 and enters from 56 px to the right. The eased part still to
    // go is 0.125, which puts it at 687.
    EXPECT_FLOAT_EQ(lay.cards[0].x, 680 + 0.125f * 56);
    EXPECT_TRUE(lay.cards[0].takes_input);

    f.tick(1s);
    // Set directly rather than through finish, so that the exit starts at exactly this time.
    f.stack.cards[0].dismissed_at = f.now;
    f.tick(140ms); // half the exit
    lay = toasts::layout(f.stack, f.now, {1000, 800});
    EXPECT_FLOAT_EQ(lay.cards[0].leave, 0.875f);
    EXPECT_FLOAT_EQ(lay.cards[0].opacity, 0.125f);
    // The exit slides only 36 px, so halfway the card stands at 680 + 31.5 = 711.5.
    EXPECT_FLOAT_EQ(lay.cards[0].x, 680 + 0.875f * 36);
    EXPECT_FALSE(lay.cards[0].takes_input);
    EXPECT_TRUE(lay.cards[0].animating);
}

TEST(NoticeStack, DrawReportChangesOnlyWhatItSaw)
{
    using toasts::DrawReport;
    Frame f;
    toasts::show(f.stack, online(1));
    toasts::show(f.stack, online(2));
    // drawn lists the newest first, the order in which layout places the cards.
    const DrawReport first{.at = f.now, .drawn = {2, 1}};
    EXPECT_FALSE(toasts::layout(f.stack, f.now, {1000, 800}).cards.empty());
    EXPECT_FALSE(f.card(1)->shown_at) << "laying out reads the stack only";
    ASSERT_TRUE(toasts::changes(f.stack, first)) << "a first draw";
    toasts::apply(f.stack, first);
    EXPECT_EQ(f.card(1)->shown_at, f.now);
    f.tick(1s);

    struct Case {
        const char* name;
        DrawReport report;
        bool changes;
    };
    const Case cases[] = {
        {"the same cards drawn again", {.at = f.now, .drawn = {2, 1}}, false},
        {"the pointer enters a card", {.at = f.now, .drawn = {2, 1}, .held = {1}}, true},
        {"a card gone since is dismissed", {.at = f.now, .drawn = {2, 1}, .dismissed = {9}}, false},
        {"a card is dismissed", {.at = f.now, .drawn = {2, 1}, .dismissed = {2}}, true},
        {"notices to show", {.at = f.now, .shown = {{online(3)}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works on its own copy, so a report applied in one does not carry over to the
        // next.
        Frame copy = f;
        EXPECT_EQ(toasts::changes(copy.stack, c.report), c.changes);
        toasts::apply(copy.stack, c.report);
        // dismissed and shown are left out because they are events, not part of the sight; giving
        // shown again would add the notice again.
        EXPECT_FALSE(toasts::changes(copy.stack, {.at = f.now, .drawn = c.report.drawn, .held = c.report.held}))
            << "applied, the same sight changes nothing";
        EXPECT_EQ(copy.card(1)->shown_at, f.now - 1s) << "a first draw is kept";
    }
    // Held from the report; dismissed cards leave from the report's time; new notices at the end.
    toasts::apply(f.stack, {.at = f.now, .drawn = {2, 1}, .held = {1}, .dismissed = {2}, .shown = {{online(3)}}});
    EXPECT_TRUE(f.card(1)->held);
    EXPECT_EQ(f.card(2)->dismissed_at, f.now);
    ASSERT_EQ(f.stack.cards.size(), 3u);
    EXPECT_EQ(f.stack.cards.back().notice.user_id, 3u);
    // The next sight without the pointer lets go of the card.
    toasts::apply(f.stack, {.at = f.now, .drawn = {3, 2, 1}});
    EXPECT_FALSE(f.card(1)->held);
}

TEST(NoticeStack, RepaintDeadline)
{
    Frame f;
    toasts::show(f.stack, online(1));
    toasts::show(f.stack, request(2));
    f.answers.requests = {2};
    EXPECT_EQ(f.run().kind, Repaint::Kind::Now); // entering
    // Longer than the 260 ms entry, so both cards are at rest and no animation asks for a repaint
    // at once.
    f.tick(300ms);
    // Resting and focused: one repaint when the soonest unheld card would run out.
    EXPECT_EQ(f.run(), (Repaint{Repaint::Kind::After, 6s - 300ms}));
    f.tick(1s);
    // With card 1 held, the request sets the deadline: 12 s - 1.3 s = 10.7 s.
    EXPECT_EQ(f.run({1}), (Repaint{Repaint::Kind::After, 12s - 1300ms}));
    EXPECT_EQ(f.run({1, 2}), Repaint{});
    f.focused = false;
    // Without focus no lifetime runs down, so there is no moment to wake up for.
    EXPECT_EQ(f.run(), Repaint{});
    // A new notice arriving after drawing needs a frame to start its entry.
    EXPECT_EQ(f.run({}, {}, {{online(3)}}).kind, Repaint::Kind::Now);
    // Empty stack: nothing asked.
    NoticeStack empty;
    EXPECT_EQ(toasts::finish(empty, f.now, true, {}, {}, false), Repaint{});
}

TEST(NoticeStack, Anchor)
{
    const toasts::Rect screen{{0, 0}, {1280, 720}};
    struct Case { const char* what; std::optional<toasts::Rect> dock; float height; toasts::Point corner; };
    // The corner is the bottom right of the stack. Without a dock it lies 24 px inside the screen;
    // otherwise it is 12 px above the dock, flush with its right edge. For the exact fit, 380 - 12
    // - 356 leaves the stack's top at 12. In the last row only 250 px lie left of the dock, too
    // few for a 320 px card, so the stack stays above even though it runs off the screen.
    const Case cases[] = {
        {"no dock", std::nullopt, 356, {1256, 696}},
        {"above a closed dock", toasts::Rect{{900, 640}, {1200, 700}}, 356, {1200, 628}},
        {"above an open dock with room", toasts::Rect{{900, 500}, {1200, 700}}, 356, {1200, 488}},
        {"exactly fits above", toasts::Rect{{900, 380}, {1200, 700}}, 356, {1200, 368}},
        // Three button cards (356 px) above a dock whose top is at 300 would start 68 px above the
        // screen: they go beside the dock, level with its bottom.
        {"beside a tall dock", toasts::Rect{{900, 300}, {1200, 700}}, 356, {888, 700}},
        {"a tall dock without room beside it", toasts::Rect{{250, 300}, {1200, 700}}, 356, {1200, 288}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toasts::anchor(c.dock, screen, c.height), c.corner);
    }
}

TEST(NoticeStack, HeightOfTheDrawnCardsAndThePill)
{
    NoticeStack stack;
    EXPECT_EQ(toasts::stack_height(stack), 0);
    toasts::show(stack, online(1));
    EXPECT_EQ(toasts::stack_height(stack), 70);
    toasts::show(stack, invite("i1"));
    toasts::show(stack, request(5));
    // No card has been drawn or laid out yet: the height follows from the stack's contents alone,
    // here 314 px.
    EXPECT_EQ(toasts::stack_height(stack), 70 + 10 + 112 + 10 + 112);
    // A fourth card hides the oldest (the 70 px one) behind the pill.
    toasts::show(stack, party("p1"));
    // The pill adds its own 28 px and a 10 px gap: 336 + 20 + 38 = 394.
    EXPECT_EQ(toasts::stack_height(stack), 3 * 112 + 2 * 10 + 10 + 28);
}

} // namespace
