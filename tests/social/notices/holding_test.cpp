/*
 * Exercises the list that keeps notices back while the user is busy: adding to it, moving shown
 * cards into it, and turning it into at most one notice once busy ends. Notices are built by
 * note() and compared mostly through key(), so expectations state identity and order and leave the
 * remaining fields alone. The last test covers how a list of notices is worded as counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "social/notices/holding.hpp"

namespace {

using notices::Notice;
using Kind = Notice::Kind;

// The user comes before the id, so kinds keyed by id pass 0 first: Invite with 0 and i1 has the
// key invite:i1, while FriendOnline with 7 has presence:7.
Notice note(Kind kind, std::uint64_t user = 0, std::string id = "", std::string app = "")
{
    Notice n;
    n.kind = kind;
    n.user_id = user;
    n.id = std::move(id);
    n.app = std::move(app);
    return n;
}

std::vector<std::string> keys_of(const std::vector<Notice>& list)
{
    std::vector<std::string> out;
    for (const Notice& n : list) out.push_back(n.key());
    return out;
}

TEST(Holding, OnePerKeyAtMostFiftyAndNeverABusyNotice)
{
    std::vector<Notice> held;
    notices::hold(held, note(Kind::FriendOnline, 7));
    notices::hold(held, note(Kind::Invite, 0, "i1"));
    notices::hold(held, note(Kind::FriendPlaying, 7, "", "alpha")); // same key as the first
    // A repeated key is not updated in place. The old presence:7 is taken out and the new one goes
    // to the end, which moves invite:i1 to the front.
    EXPECT_EQ(keys_of(held), (std::vector<std::string>{"invite:i1", "presence:7"}));
    EXPECT_EQ(held.back().kind, Kind::FriendPlaying) << "the newer presence replaces the older";

    Notice busy = note(Kind::Busy);
    // A Busy notice is unpacked and its own held entries are added under the same key rule. Here
    // i1 is already in the list, so it moves from the front to behind request:3.
    busy.held = {note(Kind::Badge, 0, "b1"), note(Kind::FriendRequest, 3), note(Kind::Invite, 0, "i1")};
    notices::hold(held, busy);
    EXPECT_EQ(keys_of(held), (std::vector<std::string>{"presence:7", "badge:b1", "request:3", "invite:i1"}));

    held.clear();
    // The ids all differ, so no entry replaces another and the limit alone decides: adding 51
    // pushes out the oldest, 1.
    for (int i = 1; i <= 51; ++i) notices::hold(held, note(Kind::Badge, 0, std::to_string(i)));
    ASSERT_EQ(held.size(), 50u);
    EXPECT_EQ(held.front().id, "2");
    EXPECT_EQ(held.back().id, "51");
}

TEST(Holding, BecomingBusyHoldsTheShownCards)
{
    const auto now = toasts::Clock::now();
    for (bool invites_through : {true, false}) {
        SCOPED_TRACE(invites_through);
        toasts::NoticeStack stack;
        toasts::show(stack, note(Kind::FriendRequest, 3));
        toasts::show(stack, note(Kind::Invite, 0, "i1"));
        toasts::show(stack, note(Kind::Badge, 0, "b1"));
        stack.cards.back().dismissed_at = now; // leaving: finishes its exit
        Notice problem = note(Kind::Problem, 0, "state-save");
        toasts::show(stack, problem);
        std::vector<Notice> held;

        // Cards that are held leave the stack and the rest keep their order. The friend request
        // moves in both runs, the invite only when invites_through is false, and the problem stays
        // on screen in both.
        notices::hold_shown_cards(stack, held, invites_through);
        std::vector<std::string> left;
        for (const auto& card : stack.cards) left.push_back(card.notice.key());
        if (invites_through) {
            EXPECT_EQ(left, (std::vector<std::string>{"invite:i1", "badge:b1", "problem:state-save"}));
            EXPECT_EQ(keys_of(held), (std::vector<std::string>{"request:3"}));
        } else {
            EXPECT_EQ(left, (std::vector<std::string>{"badge:b1", "problem:state-save"}));
            EXPECT_EQ(keys_of(held), (std::vector<std::string>{"request:3", "invite:i1"}));
        }
    }
}

social::UserSummary friend_of(std::int64_t id, bool online, const char* app = nullptr)
{
    social::UserSummary u;
    u.id = id;
    u.presence.online = online;
    if (app) u.presence.activity = social::Activity{.app = app};
    return u;
}

TEST(Holding, EndingBusyShowsWhatIsStillWorthShowing)
{
    notices::StillPending pending;
    pending.invites = {"i1"};
    // friends is optional, and empty means the lists are not loaded, so it gets a value before the
    // lines below reach into it.
    pending.friends = social::Friends{};
    pending.friends->friends = {friend_of(1, true, "X"), friend_of(2, true, "Y"), friend_of(3, false)};
    pending.friends->incoming = {friend_of(4, false)};

    struct Case {
        const char* name;
        std::vector<Notice> held;
        std::vector<std::string> shown; // the one notice's key, or the Busy notice's keys in order
        bool busy = false;
        bool unloaded = false; // the friends lists are not loaded
    };
    // The rows turn on what pending says now. FriendPlaying for 2 in X is dropped since 2 now
    // plays Y, yet FriendOnline for 2 stays because being online is enough. Invite i2 and request
    // 5 are not pending, so they go, while badges and accepted friends need no entry there: 6 is
    // in neither friends list and still comes back.
    const std::vector<Case> cases = {
        {"nothing held", {}, {}},
        {"one badge comes back as itself", {note(Kind::Badge, 0, "b1")}, {"badge:b1"}},
        {"a badge and a request: one summary", {note(Kind::Badge, 0, "b1"), note(Kind::FriendRequest, 4)},
         {"badge:b1", "request:4"}, true},
        {"playing the same app", {note(Kind::FriendPlaying, 1, "", "X")}, {"presence:1"}},
        {"playing another app now", {note(Kind::FriendPlaying, 2, "", "X")}, {}},
        {"offline now", {note(Kind::FriendPlaying, 3, "", "X"), note(Kind::FriendOnline, 3)}, {}},
        {"not a friend", {note(Kind::FriendOnline, 9)}, {}},
        {"still online", {note(Kind::FriendOnline, 2)}, {"presence:2"}},
        {"answered invite and request", {note(Kind::Invite, 0, "i2"), note(Kind::FriendRequest, 5)}, {}},
        {"invites go last",
         {note(Kind::Invite, 0, "i1"), note(Kind::Achievement, 0, "a"), note(Kind::PartyInvite, 0, "p"),
          note(Kind::FriendAccepted, 6)},
         {"achievement::a", "party-invite:p", "accepted:6", "invite:i1"}, true},
        {"lists not loaded: presence and requests are dropped",
         {note(Kind::FriendOnline, 2), note(Kind::FriendRequest, 4), note(Kind::Badge, 0, "b")}, {"badge:b"}, false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices::StillPending now = pending;
        if (c.unloaded) now.friends.reset();
        auto back = notices::comeback(c.held, now);
        // No expected keys means no notice at all, not an empty Busy one. The continue also keeps
        // the code below from reading an absent value.
        if (c.shown.empty()) {
            EXPECT_FALSE(back.has_value());
            continue;
        }
        ASSERT_TRUE(back.has_value());
        if (c.busy) {
            EXPECT_EQ(back->kind, Kind::Busy);
            EXPECT_EQ(keys_of(back->held), c.shown);
        } else {
            EXPECT_EQ(back->key(), c.shown.front());
        }
    }
}

TEST(CountPhrases, CountedKindsInTheirOrder)
{
    struct Case {
        std::vector<Notice> notices;
        std::vector<std::string> phrases;
    };
    // Phrases follow a fixed order, not the input's: invites, requests, playing, came online, new
    // friends, badges. The first row starts with a badge and still ends with it. A count of 1
    // takes the singular. The three kinds in the last row are not counted, so its result is empty.
    const std::vector<Case> cases = {
        {{note(Kind::Badge), note(Kind::Invite), note(Kind::FriendRequest), note(Kind::Invite)},
         {"2 invites", "1 friend request", "1 badge earned"}},
        {{note(Kind::FriendPlaying), note(Kind::FriendOnline), note(Kind::FriendOnline), note(Kind::FriendAccepted)},
         {"1 friend playing", "2 friends came online", "1 new friend"}},
        {{note(Kind::FriendPlaying), note(Kind::FriendPlaying), note(Kind::FriendAccepted), note(Kind::FriendAccepted),
          note(Kind::Badge), note(Kind::Badge), note(Kind::FriendRequest), note(Kind::FriendRequest)},
         {"2 friend requests", "2 friends playing", "2 new friends", "2 badges earned"}},
        {{note(Kind::Achievement), note(Kind::PartyInvite), note(Kind::PartyJoining)}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(notices::count_phrases(c.notices), c.phrases);
    EXPECT_EQ(notices::summary_line(cases[0].notices), "2 invites, 1 friend request, 1 badge earned");
    EXPECT_EQ(notices::summary_line({}), "");
}

} // namespace
