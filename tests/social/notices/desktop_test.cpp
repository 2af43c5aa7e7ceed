/*
 * Follows social events from one frame's list down to the notify-send processes that show them on
 * the desktop. The first tests take the steps alone: cutting a list to four notices, building the
 * argument list and searching PATH. Later ones put a shell script in place of notify-send that
 * writes down each run, and they poll the file system because sending returns before the child has
 * ended. PATH and the environment belong to the whole process, so a scoped object sets them and
 * has to outlive the sends. The last test drives the launcher itself and also looks at cards, held
 * notices and saved state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "main/app_test_helpers.hpp"
#include "main/social_notices.hpp"
#include "records/state.hpp"
#include "social/notices/desktop.hpp"
#include "social/notices/frame.hpp"
#include "support/app_fixture.hpp"
#include "support/test_support.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace notices;
using hub::SocialEvent;
namespace fs = std::filesystem;

// ---- cutting a frame's items down ---------------------------------------------------------

TEST(DesktopPendingText, AtMostFourNoticesAndTheLeftoversNamed)
{
    // One item of each kind, so that a case reads as a list of kinds. The kind decides how a
    // leftover is worded; title and body matter only for the items that are passed on whole.
    const DesktopItem inv{"Ann invited you", "Join them in Alpha from Ovra Launcher.", DesktopKind::Invite};
    const DesktopItem req{"Friend request", "Bo wants to be friends.", DesktopKind::FriendRequest};
    const DesktopItem ach{"Achievement unlocked: First", "Alpha: Win once", DesktopKind::Achievement};
    const DesktopItem acc{"Cy accepted", "You're friends now.", DesktopKind::FriendAccepted};
    struct Case {
        const char* name;
        std::vector<DesktopItem> items;
        std::string last; // the fourth body; "" when there are at most three items
    };
    // From four items on, the fourth notice is a summary, even when it stands for a single item:
    // four invites give three notices and "1 more invite". Five items leave 5 - 3 = 2. The summary
    // has one count for all leftovers and names their kinds in a fixed order, not in list order:
    // achievement, invite, new friend, invite becomes "4 more invites, new friends and
    // achievements".
    const std::vector<Case> cases = {
        {"three", {inv, req, ach}, ""},
        {"five invites", {inv, inv, inv, inv, inv}, "2 more invites. Open the launcher to see them."},
        {"exactly four", {inv, inv, inv, inv}, "1 more invite. Open the launcher to see them."},
        {"three invites, two requests", {inv, inv, inv, req, req},
         "2 more friend requests. Open the launcher to see them."},
        {"one request left", {inv, inv, inv, req}, "1 more friend request. Open the launcher to see them."},
        {"an invite and a request left", {inv, inv, inv, inv, req},
         "2 more invites and friend requests. Open the launcher to see them."},
        // Leftover achievements and new friends are not friend requests.
        {"achievements left", {req, req, req, ach, ach}, "2 more achievements. Open the launcher to see them."},
        {"one achievement left", {req, req, req, ach}, "1 more achievement. Open the launcher to see them."},
        {"a new friend left", {req, req, req, acc}, "1 more new friend. Open the launcher to see them."},
        {"three kinds left", {req, req, req, ach, inv, acc, inv},
         "4 more invites, new friends and achievements. Open the launcher to see them."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = desktop_pending_text(c.items);
        // Has to stop the test on failure, since the checks below index into `out`.
        ASSERT_EQ(out.size(), std::min<std::size_t>(c.items.size(), 4));
        // The first three items come through unchanged and in their old order, whatever follows
        // them.
        for (std::size_t i = 0; i < std::min<std::size_t>(c.items.size(), 3); ++i)
            EXPECT_EQ(out[i], (DesktopNotice{c.items[i].title, c.items[i].body}));
        // With three items there is no fourth element to read, which is what the empty string
        // marks.
        if (!c.last.empty()) {
            EXPECT_EQ(out[3], (DesktopNotice{"Ovra Launcher", c.last}));
        }
    }
}

// ---- one notice's arguments -----------------------------------------------------------------

TEST(DesktopNotice, ArgumentsAreCleanedAndOnlyTheBodyEscaped)
{
    struct Case {
        std::string title, body;
        std::string sent_title, sent_body;
    };
    // Each control character becomes one space, so "\r\t" leaves two, while U+0085 is two bytes in
    // UTF-8 but leaves just one. The é stays whole, though its bytes are above 0x7f too. Escaping
    // `&`, `<` and `>` is for the body alone, because notification servers may read a body as
    // markup but take the title as plain text. Quotes, `$` and backticks stay as they are.
    const std::vector<Case> cases = {
        {"<b>Ann</b> invited you", "Tom & Jerry <3", "<b>Ann</b> invited you", "Tom &amp; Jerry &lt;3"},
        {"Two\nlines\r\tand\x7f", "a > b", "Two lines  and ", "a &gt; b"},
        {"next\xc2\x85line é", "ok\x1b", "next line é", "ok "},
        {"-rf ~", "$HOME `id` \"q\"", "-rf ~", "$HOME `id` \"q\""},
    };
    // The "--" ends the options, so a title such as "-rf ~" is taken as text and not as a switch.
    for (const Case& c : cases)
        EXPECT_EQ(notify_send_args(c.title, c.body),
                  (std::vector<std::string>{"--app-name=Ovra Launcher", "--", c.sent_title, c.sent_body}));
}

TEST(DesktopNotice, FindsTheFirstRegularFileOnPath)
{
    test::TempDir dir;
    fs::create_directories(dir / "a" / "notify-send"); // a folder of that name is passed over
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "c");
    test::write_text(dir / "b" / "notify-send", "#!/bin/sh\n");
    test::write_text(dir / "c" / "notify-send", "#!/bin/sh\n");
    {
        // Four entries in search order: `none` does not exist, `a` has only a folder of the right
        // name, and `b` and `c` both have a file. The third entry wins, so neither a missing
        // folder nor a wrong type ends the search early, and `c` shows that order decides.
        test::ScopedEnv path("PATH", (dir / "none").string() + ":" + (dir / "a").string() + ":" + (dir / "b").string() +
                                         ":" + (dir / "c").string());
        EXPECT_EQ(find_notify_send(), dir / "b" / "notify-send");
    }
    {
        // With no later entry to fall back on, the folder must still not be taken for the program.
        test::ScopedEnv path("PATH", (dir / "a").string());
        EXPECT_EQ(find_notify_send(), std::nullopt);
    }
    {
        // Having nothing to search gives the same answer as a search without a hit, not an error.
        test::ScopedEnv path("PATH", std::nullopt);
        EXPECT_EQ(find_notify_send(), std::nullopt);
    }
}

// ---- running notify-send ----------------------------------------------------------------------

// A notify-send made in a temporary folder: each run records its arguments and whether it got
// the GitLab token into a file of its own, named after its pid; with `gate`, it then waits for
// that file to exist before it ends.
struct FakeNotifySend {
    // Stays ahead of `path`, whose initializer reads it: members are built in the order of
    // declaration. They are destroyed in reverse, so the folder outlives the PATH that points into
    // it.
    test::TempDir dir;
    test::ScopedEnv path;
    // The fake folder comes first, so it wins over an installed notify-send. The system folders
    // stay on PATH because the script itself needs env, grep, sed, mv and sleep. PATH may name
    // `bin` before the body creates it, as nothing is looked up until a notice is sent.
    explicit FakeNotifySend(bool gate = false) : path("PATH", (dir / "bin").string() + ":/usr/bin:/bin")
    {
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "runs");
        const std::string runs = (dir / "runs").string();
        // The record is written under a hidden name and then renamed within the same folder, which
        // is atomic, so a reader finds either no file or a complete one. `grep -c` prints 0 when
        // nothing matches, so a run without the token still leaves the line "secrets 0". `$$` is
        // the pid of the shell, which is the process the launcher started.
        std::string script = "#!/bin/sh\n{ for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; "
                             "env | grep -c '^GITLAB_TOKEN=' | sed 's/^/secrets /'; } > '" + runs +
                             "'/.$$\nmv '" + runs + "'/.$$ '" + runs + "'/$$\n";
        // The loop comes after the rename, so the run can already be read while its process is
        // still alive.
        if (gate) script += "while [ ! -e '" + (dir / "gate").string() + "' ]; do sleep 0.02; done\n";
        test::write_text(dir / "bin" / "notify-send", script);
        fs::permissions(dir / "bin" / "notify-send", fs::perms::owner_all);
    }
    // pid → what the run recorded.
    std::map<std::string, std::string> runs() const
    {
        std::map<std::string, std::string> out;
        // A leading dot marks a record that is still being written; counting it would let a test
        // read half a run.
        for (const auto& entry : fs::directory_iterator(dir / "runs"))
            if (!entry.path().filename().string().starts_with("."))
                out[entry.path().filename().string()] = test::read_text(entry.path());
        return out;
    }
    // Polls for at most 10 s.
    bool wait_for(std::size_t count) const
    {
        for (int i = 0; i < 1000 && runs().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // More runs than asked for also give true, so a test that needs an exact number has to
        // compare runs() itself.
        return runs().size() >= count;
    }
};

TEST(DesktopNotice, FiveInvitesInOneUnfocusedFrameGiveFourRuns)
{
    FakeNotifySend fake;
    // Set in this process, while the script counts the variable in its own environment. "secrets
    // 0" in the expected runs therefore means that the child did not inherit it.
    test::ScopedEnv secret("GITLAB_TOKEN", "glpat-secret");
    std::vector<SocialEvent> events;
    for (int i = 1; i <= 5; ++i) {
        social::Invite invite;
        invite.id = "inv-" + std::to_string(i);
        invite.from.id = i;
        // The first name has markup characters and lands in a title, which is sent as it is. The
        // `&` in the app's name lands in a body and is sent as `&amp;`.
        invite.from.display_name = i == 1 ? "Tom & <b>Jerry</b>" : "Friend " + std::to_string(i);
        invite.app = "alpha";
        events.push_back(SocialEvent{SocialEvent::Invite{invite}});
    }
    // An id the lookup does not know comes back unchanged, so a text can still name the app by its
    // id.
    const AppName names = [](const std::string& id) { return id == "alpha" ? std::string("Alpha & Co") : id; };
    std::vector<toasts::Notice> held;
    FrameNotices frame = sort_frame_events(events, {.busy = false, .focused = false, .app_name = names}, held);
    EXPECT_EQ(frame.cards.size(), 5u) << "every invite is a card as well";
    // frame_desktop_notices has already cut the five invites to four notices when the loop starts,
    // so one send for each gives four runs.
    for (const DesktopNotice& n : frame_desktop_notices(frame, names)) send_desktop_notice(n.title, n.body);

    ASSERT_TRUE(fake.wait_for(4));
    // wait_for returns as soon as the fourth run is there; the pause gives an unwanted fifth one
    // time to show up before the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The children run side by side and their pids say nothing dependable about order, so the runs
    // are compared without it. A plain set would hide a notice that was sent twice.
    std::multiset<std::string> runs;
    for (const auto& [pid, run] : fake.runs()) runs.insert(run);
    // Rebuilds the file the script writes: one "arg" line for each argument, then the count of
    // token variables.
    const auto run_of = [](const std::string& title, const std::string& body) {
        return "arg --app-name=Ovra Launcher\narg --\narg " + title + "\narg " + body + "\nsecrets 0\n";
    };
    const std::string join = "Join them in Alpha &amp; Co from Ovra Launcher.";
    EXPECT_EQ(runs, (std::multiset<std::string>{
                        run_of("Tom & <b>Jerry</b> invited you", join),
                        run_of("Friend 2 invited you", join),
                        run_of("Friend 3 invited you", join),
                        run_of("Ovra Launcher", "2 more invites. Open the launcher to see them."),
                    }));
}

TEST(DesktopNotice, ReturnsAtOnceAndTheChildIsReaped)
{
    // The closed gate keeps the child alive until the test lets it go, which makes the checks in
    // between independent of timing.
    FakeNotifySend fake(true);
    const auto start = std::chrono::steady_clock::now();
    send_desktop_notice("Friend request", "Ann wants to be friends.");
    // The gate opens only further down, so a send that waited for its child would never get here.
    // Five seconds leave room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Without a recorded run, begin() below would be the end of an empty map.
    ASSERT_TRUE(fake.wait_for(1));
    // The file is named after the shell's own pid, so the same text finds the process under /proc,
    // which ties this test to Linux.
    const std::string pid = fake.runs().begin()->first;
    const fs::path proc = "/proc/" + pid;
    EXPECT_TRUE(fs::exists(proc)) << "notify-send still runs while the launcher goes on";

    // The script asks only whether the file exists, so empty content is enough to end its loop at
    // the next check.
    test::write_text(fake.dir / "gate", "");
    // Until it is waited for, an ended child stays in the process table as a zombie.
    for (int i = 0; i < 1000 && fs::exists(proc); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(proc)) << "the waiting thread reaped it";
}

TEST(DesktopNotice, MissingOrFailingNotifySendDropsTheNotice)
{
    struct Case {
        const char* name;
        const char* script; // nullptr: no notify-send on PATH
        fs::perms perms;
        // Also tells the test whether there is a run to wait for.
        int runs;
    };
    // Three ways to fail at three stages: the program is not found, it is found but cannot be
    // executed, or it runs and exits with 3. In the last case the arguments do arrive and only the
    // exit status is bad, hence the one run.
    const Case cases[] = {
        {"missing", nullptr, fs::perms::none, 0},
        {"not executable", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$NOTICE_LOG\"\n", fs::perms::owner_read, 0},
        {"fails", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$NOTICE_LOG\"\nexit 3\n", fs::perms::owner_all, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        fs::create_directories(dir / "bin");
        // The other fake programs stay reachable: a fallback to any of them would be recorded.
        app_test::FakePrograms fakes(dir / "log");
        for (const char* other : {"xdg-open", "fake-program"})
            fs::copy_file(test::fake_bin_dir() / other, dir / "bin" / other);
        if (c.script) {
            test::write_text(dir / "bin" / "notify-send", c.script);
            fs::permissions(dir / "bin" / "notify-send", c.perms);
        }
        // PATH is this one folder, so an installed notify-send cannot step in for the missing one.
        // The scripts must then get by with what the shell has built in, here printf and exit.
        test::ScopedEnv path("PATH", (dir / "bin").string());
        test::ScopedEnv log("NOTICE_LOG", (dir / "notice.log").string());

        EXPECT_NO_THROW(send_desktop_notice("title", "body"));
        // Waits for the last line rather than for the file, which exists before all four arguments
        // are in it.
        if (c.runs)
            for (int i = 0; i < 1000 && !(fs::exists(dir / "notice.log") &&
                                          test::read_text(dir / "notice.log").ends_with("body\n"));
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // No log file counts as an empty one, so the cases without a run use the same comparison.
        std::string ran = fs::exists(dir / "notice.log") ? test::read_text(dir / "notice.log") : "";
        EXPECT_EQ(ran, c.runs ? "--app-name=Ovra Launcher\n--\ntitle\nbody\n" : "");
        EXPECT_TRUE(fakes.starts().empty());
    }
}

// ---- which events reach the desktop ---------------------------------------------------------

TEST(FrameNotices, CardsAndDesktopItemsByFocusAndBusy)
{
    social::UserSummary ann;
    ann.id = 7;
    ann.display_name = "Ann";
    const social::Invite invite{.id = "inv-1", .from = ann, .app = "alpha"};
    const social::PartyInvite party{.id = "pi-1", .party_id = "p", .from = ann, .leader = ann};
    const social::EarnedBadge badge{.id = "b1", .badge = "owl", .label = "Owl"};
    const social::Achievement won{.id = "a1", .name = "First", .description = "Win once", .app = "alpha"};
    const AppName names = [](const std::string& id) { return id == "alpha" ? std::string("Alpha") : id; };
    // Eight events that can become a notice, and SessionsSent, which is meant for the application.
    // Cards and titles are expected in the order of this list.
    std::vector<SocialEvent> all;
    for (SocialEvent::Kind kind : std::vector<SocialEvent::Kind>{
        SocialEvent::Invite{invite}, SocialEvent::PartyInvite{party}, SocialEvent::FriendRequest{ann},   SocialEvent::NewFriend{ann},
        SocialEvent::Achievement{won}, SocialEvent::Badge{badge},   SocialEvent::FriendOnline{ann},     SocialEvent::FriendPlaying{ann, "alpha"},
        SocialEvent::SessionsSent{{"s1"}},
         })
        all.push_back(SocialEvent{std::move(kind)});
    using K = toasts::Notice::Kind;
    struct Case {
        const char* name;
        FrameContext context;
        std::vector<K> cards;
        std::vector<std::string> titles; // desktop notices, in order
        std::size_t held = 0;
    };
    // Without focus, the two presence events give neither a card nor a desktop notice. The fourth
    // title, "Ovra Launcher", is the summary of what is left after three items, and the badge
    // notice follows outside that limit, which makes five. When busy with invites through, 8 - 2 =
    // 6 events are left, but online and playing share one key, so 5 are held. With friend pop-ups
    // off those two are dropped, and the invites are held instead: 8 - 2 = 6.
    const std::vector<Case> cases = {
        {"focused",
         {.busy = false, .focused = true},
         {K::Invite, K::PartyInvite, K::FriendRequest, K::FriendAccepted, K::Achievement, K::Badge, K::FriendOnline,
          K::FriendPlaying},
         {}},
        {"focused, friend pop-ups off",
         {.busy = false, .focused = true, .friend_popups = false},
         {K::Invite, K::PartyInvite, K::FriendRequest, K::FriendAccepted, K::Achievement, K::Badge},
         {}},
        {"unfocused",
         {.busy = false, .focused = false},
         {K::Invite, K::PartyInvite, K::FriendRequest, K::Achievement},
         {"Ann invited you", "Ann invited you", "Friend request", "Ovra Launcher", "Badge earned: Owl"}},
        {"busy, invites through, unfocused",
         {.busy = true, .focused = false, .invites_through = true},
         {K::Invite, K::PartyInvite},
         {"Ann invited you", "Ann invited you"},
         5}, // request, accepted, achievement, badge, and the one presence key
        {"busy, friend pop-ups off",
         {.busy = true, .focused = true, .invites_through = false, .friend_popups = false},
         {},
         {},
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases are const, so the two callbacks go into a copy.
        FrameContext context = c.context;
        context.app_name = names;
        context.unlock_text = [](const social::Achievement& a) {
            return DesktopItem{"Achievement unlocked: " + a.name, a.description, DesktopKind::Achievement};
        };
        // New for each case, so that its size counts the notices of this frame alone.
        std::vector<toasts::Notice> held;
        FrameNotices frame = sort_frame_events(all, context, held);
        std::vector<K> kinds;
        for (const auto& n : frame.cards) kinds.push_back(n.kind);
        EXPECT_EQ(kinds, c.cards);
        std::vector<std::string> titles;
        for (const auto& n : frame_desktop_notices(frame, names)) titles.push_back(n.title);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(held.size(), c.held);
        ASSERT_EQ(frame.for_app.size(), 1u) << "sessions recorded always reach the application";
    }
}

TEST(FrameNotices, BadgeTexts)
{
    const AppName names = [](const std::string& id) { return id == "alpha" ? std::string("Alpha Quest") : id; };
    // The description names the app by its id, "alpha", which the expected text replaces with the
    // name from the lookup.
    social::EarnedBadge owl{.id = "b1", .badge = "owl", .app = "alpha", .tier = social::BadgeTier::Silver,
                            .label = "Night Owl", .description = "Played alpha after midnight"};
    EXPECT_EQ(badge_desktop_notice({owl}, names),
              (DesktopNotice{"Badge earned: Night Owl (silver)", "Played Alpha Quest after midnight"}));
    // Several badges share one notice that gives only their number. The same badge three times
    // still counts as three, so repeats are not merged here.
    EXPECT_EQ(badge_desktop_notice({owl, owl, owl}, names),
              (DesktopNotice{"Badges earned", "3 new badges. Open your profile to see them."}));
    // No badges means no notice at all, rather than one that says 0.
    EXPECT_EQ(badge_desktop_notice({}, names), std::nullopt);
}

// ---- the launcher applying a frame's events ---------------------------------------------------

struct AppEvents : ::testing::Test {
    // Comes first so that PATH already leads to the script while the application is built, and
    // still does while it is torn down.
    FakeNotifySend fake;
    // Has to precede `fx`, which is built from its context.
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    launcher::LauncherApp& app() { return fx.app(); }
    // Passed in as the current time, so the calls do not take it from the clock.
    static constexpr std::int64_t now_secs = 1'800'000'000;

    static social::UserSummary person(std::int64_t id, std::string name)
    {
        social::UserSummary u;
        u.id = id;
        u.display_name = std::move(name);
        return u;
    }
};

TEST_F(AppEvents, CardsHeldNoticesDesktopNoticesAndRecordedSessions)
{
    CatalogApp alpha;
    alpha.id = "alpha";
    alpha.name = "Alpha Quest";
    fx.set_apps({alpha});
    // Desktop notices are sent only while the window lacks focus, so the first half needs this to
    // see any runs.
    app().window.has_focus = [] { return false; };
    // The event below reports "s1" and an unknown "zz" as sent: the first leaves this list, the
    // second is ignored, and "s2" stays for a later attempt.
    app().state.pending_sessions = {{"s1", "alpha", 1, 2}, {"s2", "alpha", 3, 4}};
    social::Invite invite{.id = "inv-1", .from = person(7, "Ann"), .app = "alpha"};
    social::Follow follow{.party_id = "p1", .leader = person(9, "Lee")};

    // The unlock's body names the app as the library does.
    const social::Achievement won{.id = "a1", .name = "First", .description = "Win once", .app = "alpha"};
    auto launches = launcher::apply_social_events(
        app(),
        {{SocialEvent::Invite{invite}}, {SocialEvent::SessionsSent{{"s1", "zz"}}},
         {SocialEvent::FriendRequest{person(8, "Bo")}}, {SocialEvent::PartyLaunch{follow}},
         {SocialEvent::Achievement{won}}},
        now_secs);
    // The party launch is handed back to the caller and gets no card, so the five events leave
    // three cards: invite, request and achievement.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].party_id, "p1");
    ASSERT_EQ(app().notices.cards.size(), 3u);
    EXPECT_EQ(app().notices.cards[0].notice.key(), "invite:inv-1");
    EXPECT_EQ(app().notices.cards[1].notice.key(), "request:8");
    ASSERT_EQ(app().state.pending_sessions.size(), 1u);
    EXPECT_EQ(app().state.pending_sessions[0].id, "s2");
    EXPECT_EQ(launcher::State::load_from(fx.data_dir() / "state.json").pending_sessions, app().state.pending_sessions)
        << "saved at once";
    // Three items are within the limit, so each goes out with its own text and none is folded into
    // a summary.
    ASSERT_TRUE(fake.wait_for(3));
    std::set<std::string> bodies;
    // The last "arg " starts the body, and adding 4 skips the marker itself. The secrets line
    // stays at the end, so each comparison also covers the token. A set is enough because the
    // three bodies differ and may arrive in any order.
    for (const auto& [pid, run] : fake.runs()) bodies.insert(run.substr(run.rfind("arg ") + 4));
    EXPECT_EQ(bodies, (std::set<std::string>{"Join them in Alpha Quest from Ovra Launcher.\nsecrets 0\n",
                                             "Bo wants to be friends.\nsecrets 0\n",
                                             "Alpha Quest: Win once\nsecrets 0\n"}));

    // Busy with invites through: the invite still comes, the request is held, nothing else is sent.
    app().notices.cards.clear();
    // Nothing here turns invites through on; the test relies on the launcher starting that way.
    app().state.dnd.manual = dnd::Manual::on(std::nullopt);
    app().window.has_focus = [] { return true; };
    // The card's key is built from this id, so a new one tells this card from that of the first
    // half.
    invite.id = "inv-2";
    launcher::apply_social_events(app(), {{SocialEvent::Invite{invite}}, {SocialEvent::FriendRequest{person(10, "Cy")}}}, now_secs);
    ASSERT_EQ(app().notices.cards.size(), 1u);
    EXPECT_EQ(app().notices.cards[0].notice.key(), "invite:inv-2");
    ASSERT_EQ(app().dnd_state.held.size(), 1u);
    EXPECT_EQ(app().dnd_state.held[0].key(), "request:10");
    // An unwanted run can only be noticed by giving it time to appear. The three runs counted next
    // are those of the first half, whose files are still in the folder.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fake.runs().size(), 3u) << "the window has focus";
}

} // namespace
