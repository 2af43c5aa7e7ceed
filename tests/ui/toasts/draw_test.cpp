#include <gtest/gtest.h>

#include <algorithm>

#include <imgui.h>

#include <stb/stb_image_write.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "main/app_test_helpers.hpp"
#include "main/drain.hpp"
#include "main/notice_step.hpp"
#include "main/achievement_icons.hpp"
#include "ui/achievements/icons.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "social/notices/holding.hpp"
#include "support/app_fixture.hpp"
#include "support/core_parts.hpp"
#include "ui/style/style.hpp"
#include "ui/toasts/card_text.hpp"
#include "ui/toasts/draw.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/memory.hpp"

using namespace std::chrono_literals;
using toasts::Notice;
using Kind = toasts::Notice::Kind;

namespace {

Notice online(std::uint64_t user, std::string name)
{
    Notice n{.kind = Kind::FriendOnline, .user_id = user};
    n.name = std::move(name);
    return n;
}

Notice playing(std::uint64_t user, std::string name, std::string app)
{
    Notice n{.kind = Kind::FriendPlaying, .user_id = user, .app = std::move(app)};
    n.name = std::move(name);
    return n;
}

Notice busy(std::vector<Notice> held) { return Notice{.kind = Kind::Busy, .held = std::move(held)}; }

// The window is 1180 × 720: without a friends dock the stack's corner is 24 px in from it.
constexpr float corner_x = 1180 - 24, corner_y = 720 - 24;

// One frame as the window runs it, over the core's records: the core's step (the cards age, and
// the window wakes when the soonest runs out), the stack drawn, then its report applied as the
// drain applies it. `actions` keeps what the cards pushed besides the stack's own report.
struct StackTest : ::testing::Test {
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    toasts::NoticeStack notices;
    ui::Actions actions;

    StackTest() { core.set_apps({}); }
    void draw(const toolkit::Context& ctx)
    {
        const launcher::CoreView view = core.view();
        if (const auto due = notices::age_stack(notices, core.library, view.hub, ctx.has_focus(), ctx.now()))
            ctx.request_repaint_after(std::max(*due - ctx.now(), toolkit::Context::Clock::duration::zero()));
        ui::Actions pushed;
        toasts::notice_stack({view, notices}, ctx, pushed);
        for (const ui::UiAction& a : pushed) {
            if (const auto* report = a.get<ui::UiAction::Notices>())
                toasts::apply(notices, report->report);
            else
                actions.push_back(a);
        }
    }
    void frame() { ui.frame([&](const toolkit::Context& ctx) { draw(ctx); }); }
    // Past the entry slide, so the cards stand at their places in full colour.
    void settle()
    {
        frame();
        ui.advance(300ms);
        frame();
    }
    void click(ImVec2 at) { ui.click(at, [&](const toolkit::Context& ctx) { draw(ctx); }); }
    const toasts::NoticeCard* card(std::uint64_t seq)
    {
        auto it = std::ranges::find(notices.cards, seq, &toasts::NoticeCard::seq);
        return it == notices.cards.end() ? nullptr : &*it;
    }
};

// The unlock card paints the achievement's own icon, fetched from its app's repository through
// GitLab; until it is there (and for an icon that fails) the golden trophy.
struct UnlockCard : ::testing::Test {
    fakes::FakeGitlab gitlab;
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx(), test::token_config(gitlab.url())};

    UnlockCard()
    {
        gitlab.add_project(gitlab.make_project("ovra/moonbase"));
        fx.set_apps({test::sample_app("moonbase", "Moonbase")});
    }
    void frame()
    {
        ui.frame([&](const toolkit::Context& ctx) {
            ui::Actions pushed;
            toasts::notice_stack({launcher::core_view(fx.app()), fx.app().notices}, ctx, pushed);
            fetch_icons(std::move(pushed));
        });
    }
    // The icon fetches drawing asked for, started as the drain does after the frame.
    void fetch_icons(ui::Actions pushed)
    {
        std::erase_if(pushed, [](const ui::UiAction& a) { return !a.get<ui::UiAction::LoadAchievementIcon>(); });
        launcher::apply_actions(fx.app(), std::move(pushed));
    }
    static Notice unlock(std::string icon)
    {
        Notice n{.kind = Kind::Achievement, .id = "podium", .app = "moonbase", .icon = std::move(icon)};
        n.label = "Podium";
        return n;
    }
    // The texture of the icon once the cache has it.
    const toolkit::Texture* loaded(const std::string& icon)
    {
        const toolkit::Texture* got = nullptr;
        ui.frame([&](const toolkit::Context& ctx) {
            ui::Actions pushed;
            got = achievements::load_icon(launcher::core_view(fx.app()), ctx, fx.app().apps[0], icon, pushed);
            fetch_icons(std::move(pushed));
        });
        return got;
    }
};

TEST_F(UnlockCard, ShowsTheAchievementsIconOnceFetched)
{
    std::vector<unsigned char> pixels(16 * 16 * 4, 220);
    std::string png;
    stbi_write_png_to_func(
        [](void* out, void* data, int size) { static_cast<std::string*>(out)->append(static_cast<char*>(data), size); },
        &png, 16, 16, 4, pixels.data(), 16 * 4);
    gitlab.set_file("ovra/moonbase", "main", ".ovra/podium.png", png);
    toasts::show(fx.app().notices, unlock("podium.png"));
    frame();
    EXPECT_TRUE(achievements::icon_known("moonbase", "podium.png")) << "the card asked for its icon";
    const toolkit::Texture* texture = nullptr;
    for (int i = 0; i < 500 && !texture; ++i) {
        frame();
        texture = loaded("podium.png");
        if (!texture) std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(texture);
    frame();
    const auto drawn = ui.textures_drawn();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), texture->id()), drawn.end());
    const auto where = ui.texture_bounds(texture->id());
    ASSERT_TRUE(where);
    EXPECT_NEAR(where->width(), 42, 1.5) << "the 42 px square, its smoothed rim included";
}

TEST_F(UnlockCard, WithoutAFileTheTrophyStays)
{
    toasts::show(fx.app().notices, unlock("missing.png"));
    for (int i = 0; i < 100; ++i) {
        frame();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_FALSE(loaded("missing.png"));
    frame();
    // The golden ring of the vector look (#ECC05C, at the card's opacity) is on the card.
    bool gold = false;
    for (const ImDrawList* list : ui.draw_data()->CmdLists)
        for (const ImDrawVert& v : list->VtxBuffer)
            gold = gold || (v.col & 0x00FFFFFF) == (IM_COL32(0xEC, 0xC0, 0x5C, 0) & 0x00FFFFFF);
    EXPECT_TRUE(gold);
}

TEST_F(StackTest, ThreeNewestCardsAndThePillForTheRest)
{
    for (auto [id, name] : {std::pair{1, "Ada"}, {2, "Bo"}, {3, "Cy"}})
        toasts::show(notices, online(id, name));
    settle();
    EXPECT_TRUE(ui.find_text("Ada") && ui.find_text("Bo") && ui.find_text("Cy"));
    EXPECT_FALSE(ui.find_text_containing("more"));

    toasts::show(notices, online(4, "Dee"));
    settle();
    EXPECT_FALSE(ui.find_text("Ada"));
    const toolkit::DrawnText* pill = ui.find_text("+1 more");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->color, IM_COL32(160, 160, 170, 255));

    // Newest at the bottom, 70 px cards 10 px apart, the pill 10 px above the topmost.
    auto dee = ui.text_rect("Dee"), bo = ui.text_rect("Bo"), more = ui.text_rect("+1 more");
    ASSERT_TRUE(dee && bo && more);
    EXPECT_GE(dee->min.y, corner_y - 70);
    EXPECT_LE(dee->max.y, corner_y);
    EXPECT_GE(bo->min.y, corner_y - 3 * 70 - 20);
    EXPECT_LE(bo->max.y, corner_y - 2 * 70 - 20);
    EXPECT_LE(more->max.y, corner_y - 3 * 70 - 30);
    EXPECT_GE(dee->min.x, corner_x - 320 + 74);

    // The pill dismisses the hidden card although it is not drawn.
    click(more->center());
    EXPECT_TRUE(card(1)->leaving());
    EXPECT_FALSE(card(2)->leaving());
    ui.advance(300ms);
    frame();
    EXPECT_EQ(card(1), nullptr);
    EXPECT_FALSE(ui.find_text_containing("more"));
    EXPECT_TRUE(actions.empty());
}

TEST_F(StackTest, AgesOnlyWhileFocusedAndNotUnderThePointer)
{
    toasts::show(notices, online(1, "Ada"));
    settle();
    ui.ctx().set_focus(false);
    frame();
    ui.advance(20s);
    ui.ctx().clear_repaint_deadline(ui.now());
    frame();
    EXPECT_FALSE(card(1)->leaving());
    const auto unfocused = ui.ctx().repaint_deadline();
    EXPECT_TRUE(!unfocused || *unfocused > ui.now() + 23h) << "an idle unfocused stack asks for nothing";

    ui.ctx().set_focus(true);
    frame();
    ui.ctx().clear_repaint_deadline(ui.now());
    frame();
    // Idle and focused: one repaint at the moment the card would expire.
    auto deadline = ui.ctx().repaint_deadline();
    ASSERT_TRUE(deadline);
    EXPECT_GT(*deadline - ui.now(), 5s);

    // The pointer rests on the card: it stands still.
    auto rect = ui.text_rect("Ada");
    ASSERT_TRUE(rect);
    ui.mouse_move(rect->center());
    frame();
    ui.advance(10s);
    frame();
    EXPECT_FALSE(card(1)->leaving());
    EXPECT_TRUE(card(1)->held);

    ui.mouse_move(ImVec2(10, 10));
    frame();
    ui.advance(6s);
    frame();
    EXPECT_TRUE(card(1)->leaving());
    ui.advance(300ms);
    frame();
    EXPECT_TRUE(notices.cards.empty());
}

// A card is its window's animated area from the frame it comes to the frame it goes: sliding in,
// resting, fading and sliding out, the frames differ from the page without it in their animated
// areas alone (the window repaints only there, never the whole page under it). At rest the card
// is drawn alike at its place, so an animation elsewhere on the page repaints its own part alone.
TEST_F(StackTest, ACardIsTheFramesAnimatedAreaFromItsComingToItsGoing)
{
    const auto page_and_stack = [&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted("The page under the notices");
        ImGui::End();
        draw(ctx);
    };
    const auto digest = [&] {
        ui.frame(page_and_stack);
        return toolkit::frame_digest(*ui.draw_data());
    };
    ui.ctx().set_focus(true);
    // A first card lives its life: the sizes of text it draws are in the font atlas after it, and
    // a rebuild of the atlas is no change of the page.
    toasts::show(notices, online(2, "Ada"));
    for (int i = 0; i < 400 && card(1); ++i) {
        ui.advance(50ms);
        digest();
    }
    ASSERT_FALSE(card(1));
    digest();
    const toolkit::FrameDigest bare = digest(); // the page before any card
    ASSERT_TRUE(bare.areas.empty());
    // A frame with the card over the page as it was; `moved`: drawn otherwise than before.
    toolkit::FrameDigest last = bare;
    const auto card_over_the_page = [&](const toolkit::FrameDigest& d, bool moved) {
        EXPECT_EQ(d.still, bare.still) << "the page under the card counts as changed";
        ASSERT_EQ(d.areas.size(), 1u);
        EXPECT_EQ(d.looks != last.looks, moved);
        EXPECT_EQ(d.whole() != last.whole(), moved);
        last = d;
    };
    toasts::show(notices, online(1, "Ada"));
    card_over_the_page(digest(), true); // the card's window appears
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ui.advance(30ms);
        card_over_the_page(digest(), true);
    }
    ui.advance(1s);
    last = digest();
    {
        SCOPED_TRACE("at rest");
        card_over_the_page(digest(), false);
        card_over_the_page(digest(), false);
    }

    ui.advance(10s);
    last = digest();
    ASSERT_TRUE(card(2) && card(2)->leaving());
    int frames = 0;
    for (; frames < 50; ++frames) {
        SCOPED_TRACE(frames);
        ui.advance(30ms);
        const toolkit::FrameDigest next = digest();
        if (!card(2)) break; // the frame in which it went
        card_over_the_page(next, true);
    }
    EXPECT_GE(frames, 4);
    ASSERT_FALSE(card(2)) << "the card never left";
    const toolkit::FrameDigest gone = digest();
    EXPECT_EQ(gone.still, bare.still) << "the page alone again, as before the card came";
    EXPECT_TRUE(gone.areas.empty());
}

TEST_F(StackTest, CloseButtonShowsOnHoverAndOnlyDismisses)
{
    core.set_apps({test::sample_app("alpha", "Alpha")});
    toasts::show(notices, playing(1, "Ada", "alpha"));
    settle();
    EXPECT_FALSE(ui.find_text("×"));
    const ImVec2 close(corner_x - 14, corner_y - 70 + 14);
    ui.mouse_move(ImVec2(corner_x - 200, corner_y - 35));
    frame();
    const toolkit::DrawnText* x = ui.find_text("×");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->color, IM_COL32(105, 105, 115, 255));

    click(close);
    EXPECT_TRUE(card(1)->leaving());
    EXPECT_TRUE(actions.empty()) << "the body click is not considered";
}

TEST_F(StackTest, BusySummaryShowsItsHeldNotices)
{
    const std::vector<Notice> held = {online(1, "Ada"), online(2, "Bo"), playing(3, "Cy", "alpha")};
    struct Case {
        const char* name;
        ImVec2 at; // relative to the card's top-left corner (the card is 112 px high)
        bool shows;
    };
    const float left = corner_x - 320, top = corner_y - 112;
    const Case cases[] = {
        {"the body", {200, 20}, true},
        {"Show all", {74 + 20, 112 - 27}, true},
        {"Dismiss", {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices = {};
        toasts::show(notices, busy(held));
        settle();
        EXPECT_TRUE(ui.find_text("While you were busy"));
        EXPECT_TRUE(ui.find_text("1 friend playing,"));
        EXPECT_TRUE(ui.find_text("2 friends came online"));
        ImVec2 at(left + c.at.x, top + c.at.y);
        if (std::string_view(c.name) == "Dismiss") {
            auto r = ui.text_rect("Dismiss");
            ASSERT_TRUE(r);
            at = r->center();
        }
        click(at);
        ASSERT_EQ(notices.cards.size(), c.shows ? 4u : 1u);
        EXPECT_TRUE(notices.cards[0].leaving());
        if (c.shows) {
            EXPECT_EQ(notices.cards[3].notice.name, "Cy");
        }
    }
    EXPECT_TRUE(actions.empty());
}

TEST_F(StackTest, BusySummaryTooltipAndAchievementGlint)
{
    toasts::show(notices, busy({online(1, "Ada"), playing(2, "Bo", "alpha")}));
    settle();
    ui.mouse_move(ImVec2(corner_x - 120, corner_y - 100));
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_TRUE(ui.find_text_containing("1 friend playing, 1 friend came online\nClick to see them"));

    // The glint sweeps once, from 0.156 s after the card was first drawn, for 1.1 s.
    ui.mouse_move(ImVec2(10, 10));
    notices = {};
    Notice achievement{.kind = Kind::Achievement, .id = "a1"};
    achievement.label = "First lap";
    toasts::show(notices, achievement);
    const ImU32 band = ui::style::from_premultiplied(34, 31, 24, 34);
    frame();
    EXPECT_FALSE(ui.color_bounds(band));
    ui.advance(600ms);
    frame();
    EXPECT_TRUE(ui.color_bounds(band));
    ui.advance(1s);
    ui.ctx().clear_repaint_deadline(ui.now());
    frame();
    EXPECT_FALSE(ui.color_bounds(band));
}

TEST_F(StackTest, AccentBarAndFrameColours)
{
    toasts::show(notices, online(1, "Ada"));
    settle();
    // The bar along the left edge (the accent word shares its colour further right).
    auto bar = ui.color_bounds(IM_COL32(88, 166, 255, 255));
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->min.x, corner_x - 320, 1);
    EXPECT_NEAR(bar->min.y, corner_y - 70, 1);
    EXPECT_NEAR(bar->max.y, corner_y, 1);
    EXPECT_TRUE(ui.color_bounds(IM_COL32(30, 30, 35, 255)));
    EXPECT_TRUE(ui.color_bounds(IM_COL32(92, 214, 92, 255))) << "the online dot";
    const toolkit::DrawnText* title = ui.find_text("Ada");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->family, "bold");
    EXPECT_EQ(title->color, IM_COL32(245, 245, 247, 255));
    const toolkit::DrawnText* word = ui.find_text("online");
    ASSERT_TRUE(word);
    EXPECT_EQ(word->color, IM_COL32(88, 166, 255, 255));
}

TEST_F(StackTest, SitsAboveTheFriendsDockWhenOneIsStored)
{
    ui.ctx().memory().set_temp(toolkit::make_id("friends-dock"),
                               toolkit::Rect{ImVec2(900, 500), ImVec2(1100, 700)});
    toasts::show(notices, online(1, "Ada"));
    settle();
    auto bar = ui.color_bounds(IM_COL32(88, 166, 255, 255));
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->min.x, 1100 - 320, 1);
    EXPECT_NEAR(bar->max.y, 500 - 12, 1);
}

TEST_F(StackTest, EntersFromTheRightAndFadesIn)
{
    toasts::show(notices, online(1, "Ada"));
    frame();
    auto first = ui.text_rect("Ada");
    ASSERT_TRUE(first);
    EXPECT_GT(first->min.x, corner_x - 320 + 74 + 40);
    const auto next = ui.ctx().repaint_deadline();
    ASSERT_TRUE(next) << "the entry asks for its next frame";
    EXPECT_LE(*next, ui.now());
    ui.advance(300ms);
    frame();
    auto rested = ui.text_rect("Ada");
    ASSERT_TRUE(rested);
    EXPECT_FLOAT_EQ(rested->min.x, corner_x - 320 + 74);
}

// A card's entry and an unlock's glint ask for their frames by deadlines, so the loop draws each
// frame of them once: none repeats the one before, and the frames stop with the last one that
// moved. The glint's last frames are those in which its band still crosses the card.
TEST_F(StackTest, EntriesAndTheGlintDrawNoFrameTwice)
{
    const auto draw_frame = [&](const toolkit::Context& ctx) { draw(ctx); };
    ASSERT_LT(ui.run_until_idle(draw_frame), 100) << "the empty stack settles";
    Notice achievement{.kind = Kind::Achievement, .id = "a1"};
    achievement.label = "First lap";
    const ImU32 band = ui::style::from_premultiplied(34, 31, 24, 34);
    const struct {
        const char* name;
        Notice notice;
        double at_most_seconds; // from the first frame to the last
    } cases[] = {
        {"a friend online", online(1, "Ada"), 0.26 + 0.05},
        // The band leaves the 320-point card some 0.68 s after the card was first drawn, long
        // before the sweep's 1.1 s end.
        {"an unlock", achievement, 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices = {};
        toasts::show(notices, c.notice);
        ui.ctx().request_repaint_after({}); // the notice's arrival
        const auto start = ui.now();
        std::vector<std::uint64_t> digests;
        bool banded = false;
        int drawn = 0;
        for (; drawn < 200; ++drawn) {
            std::vector<std::uint64_t> one;
            if (ui.run_until_idle(draw_frame, 1, &one) == 0) break;
            digests.push_back(one.front());
            banded |= ui.color_bounds(band).has_value();
        }
        ASSERT_LT(drawn, 200) << "the card never rests";
        EXPECT_GE(drawn, 10);
        for (std::size_t i = 1; i < digests.size(); ++i) EXPECT_NE(digests[i], digests[i - 1]) << "frame " << i;
        EXPECT_LE(std::chrono::duration<double>(ui.now() - start).count(), c.at_most_seconds);
        EXPECT_EQ(banded, c.notice.kind == Kind::Achievement);
        EXPECT_FALSE(ui.color_bounds(band)) << "the last frame shows the card as it rests";
    }
}

// ---- answering through the hub ------------------------------------------------------------

// The cards on a launcher whose hub talks to the fake social server: what the buttons and body
// clicks push goes through the drain, and the test looks at what that did (the request the server
// saw, the page that opened, the game that started). Alpha is installed (its program records its
// starts), Beta can be installed, Gamma is not in the library; the signed-in user is Mae, id 42.
struct NoticeAnswers : ::testing::Test {
    fakes::FakeSocial social;
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    test::TempDir dir;
    app_test::FakePrograms games{dir / "log"};

    NoticeAnswers()
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")});
        fx.install("alpha", "1.0");
        test::write_text(fx.install_dir() / "alpha" / "game",
                         "#!/bin/sh\nexec " + (test::fake_bin_dir() / "fake-program").string() + " \"$@\"\n");
        app().apps[1].newest = test::sample_build("beta", "1.0");
        app().hub.emplace(social.url(), [] { return std::optional<std::string>("tok"); }, "", ui.ctx().repaint());
        set_me(true);
    }
    launcher::LauncherApp& app() { return fx.app(); }
    hub::Hub& hub() { return *app().hub; }
    ui::FrameUi own; // the window's records: the open profile page's among them
    void set_me(bool known)
    {
        hub().shared()->with([&](hub::HubState& s) {
            s.status = hub::ServerStatus::Reachable;
            s.me.reset();
            if (!known) return;
            s.me = social::Profile{};
            s.me->user.id = 42;
            s.me->user.display_name = "Mae";
        });
    }
    // The stack drawn, then everything it pushed drained, as the window's frame does.
    void frame()
    {
        ui.frame([&](const toolkit::Context& ctx) {
            ui::Actions pushed;
            toasts::notice_stack({launcher::core_view(app()), app().notices}, ctx, pushed);
            test::apply_actions(app(), own, std::move(pushed));
        });
    }
    void show(Notice notice)
    {
        app().notices = {};
        app().open_app.reset();
        own.selected.reset();
        own.social.profile.reset();
        social.clear_log();
        toasts::show(app().notices, std::move(notice));
        frame();
        ui.advance(300ms);
        frame();
    }
    void click(ImVec2 at) { ui.click(at, [&](const toolkit::Context& ctx) {
        ui::Actions pushed;
        toasts::notice_stack({launcher::core_view(app()), app().notices}, ctx, pushed);
        test::apply_actions(app(), own, std::move(pushed));
    }); }
    bool click_text(std::string_view text)
    {
        auto r = ui.text_rect(text);
        if (!r) return false;
        click(r->center());
        return true;
    }
    bool leaving() { return app().notices.cards.size() == 1 && app().notices.cards[0].leaving(); }
    std::optional<std::int64_t> profile_shown() { return own.social.profile ? std::optional(own.social.profile->user) : std::nullopt; }
    std::optional<std::string> app_shown()
    {
        if (!own.selected) return std::nullopt;
        return app().apps[*own.selected].app.id;
    }

    static Notice person(Kind kind, std::uint64_t user, std::string name, std::string app = "")
    {
        Notice n{.kind = kind, .user_id = user, .app = std::move(app)};
        n.name = std::move(name);
        return n;
    }
    static Notice invite(std::string app, std::optional<std::string> join)
    {
        Notice n = person(Kind::Invite, 7, "Bo", std::move(app));
        n.id = "i1";
        n.join = std::move(join);
        return n;
    }
};

TEST_F(NoticeAnswers, BodyClicksOpenTheAppOrAProfile)
{
    Notice achievement{.kind = Kind::Achievement, .id = "a1", .app = "beta"};
    achievement.label = "First lap";
    Notice stray_achievement{.kind = Kind::Achievement, .id = "a2", .app = "gamma"};
    stray_achievement.label = "Elsewhere";
    Notice badge{.kind = Kind::Badge, .id = "b1"};
    badge.label = "Pioneer";
    Notice party = person(Kind::PartyInvite, 9, "Kit");
    party.id = "p1";
    struct Case {
        const char* name;
        Notice notice;
        std::optional<std::string> app;       // the app page that opened
        std::optional<std::int64_t> profile;  // the profile page that opened
        bool me_known = true;
    };
    const Case cases[] = {
        {"friend playing a library app", playing(1, "Ada", "beta"), "beta", {}},
        {"friend playing an unknown app", playing(2, "Bo", "gamma"), {}, 2},
        {"friend online", online(3, "Cy"), {}, 3},
        {"friend request", person(Kind::FriendRequest, 4, "Dee"), {}, 4},
        {"friend accepted", person(Kind::FriendAccepted, 5, "Eve"), {}, 5},
        {"lobby invite for a library app", invite("alpha", "ovra://lobby/x"), "alpha", {}},
        {"lobby invite outside the library", invite("gamma", std::nullopt), {}, 7},
        {"party invite", party, {}, 9},
        {"party joining a library app", person(Kind::PartyJoining, 6, "Lee", "beta"), "beta", {}},
        {"party joining outside the library", person(Kind::PartyJoining, 6, "Lee", "gamma"), {}, 6},
        {"achievement of a library app", achievement, "beta", {}},
        {"achievement of an unknown app", stray_achievement, {}, {}},
        {"badge: the own profile", badge, {}, 42},
        {"badge before the own profile loaded", badge, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_me(c.me_known);
        show(c.notice);
        click(ImVec2(corner_x - 200, corner_y - 20 - (toasts::card_height(c.notice.kind) - 70)));
        EXPECT_TRUE(leaving());
        EXPECT_EQ(app_shown(), c.app);
        EXPECT_EQ(profile_shown(), c.profile);
        // Opening the own profile fetches it, and the answer names it the user's own: it must have
        // landed before the next case forgets who the user is.
        if (c.profile == 42) {
            ASSERT_TRUE(fx.pump_until(
                [&] { return hub().shared()->with([](hub::HubState& s) { return s.profiles.contains(42); }); }));
        }
    }
}

TEST_F(NoticeAnswers, ButtonsAnswerRequestsAndPartyInvitesOnTheServer)
{
    Notice request = person(Kind::FriendRequest, 7, "Bo");
    Notice party = person(Kind::PartyInvite, 9, "Kit");
    party.id = "p1";
    // A second invite for the decline: one that was accepted stays answered while its accept is
    // on its way, and a press on it then does nothing (as it must).
    Notice other_party = party;
    other_party.id = "p2";
    struct Case {
        const char* name;
        Notice notice;
        const char* button;
        const char* method;
        const char* path;
    };
    const Case cases[] = {
        {"accept a friend", request, "Accept", "POST", "/v1/friends/7"},
        {"accept a party", party, "Accept", "POST", "/v1/party/invites/p1/accept"},
        {"decline a party", other_party, "Decline", "DELETE", "/v1/party/invites/p2"},
        {"dismiss an invite", invite("alpha", "ovra://lobby/x"), "Dismiss", "DELETE", "/v1/invites/i1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.notice);
        ASSERT_TRUE(click_text(c.button));
        EXPECT_TRUE(leaving());
        EXPECT_TRUE(social.wait_for_request(c.method, c.path));
        EXPECT_FALSE(profile_shown());
    }

    // "View" opens the sender's profile and asks nothing of the server but the profile itself.
    show(request);
    ASSERT_TRUE(click_text("View"));
    EXPECT_TRUE(leaving());
    EXPECT_EQ(profile_shown(), 7);
    for (const auto& r : social.requests()) EXPECT_NE(r.method, "POST") << r.path;
}

TEST_F(NoticeAnswers, TheInviteRowOffersWhatTheAppAllowsHere)
{
    struct Case {
        const char* name;
        Notice notice;
        std::vector<std::string> row; // the row's texts, left to right
    };
    app().apps[1].job.state = launcher::InstallJob::None{};
    const Case cases[] = {
        {"installed, to join", invite("alpha", "10.0.0.2:7777"), {"Join", "Dismiss"}},
        {"installed, nothing to join", invite("alpha", std::nullopt), {"Launch", "Dismiss"}},
        {"installable, to join", invite("beta", "ovra://lobby/x"), {"Install & join", "Dismiss"}},
        {"installable", invite("beta", std::nullopt), {"Install", "Dismiss"}},
        {"not in the library", invite("gamma", "ovra://lobby/x"), {"Dismiss"}},
    };
    const float row_top = corner_y - 42, row_bottom = corner_y - 12;
    auto row_texts = [&] {
        std::vector<std::pair<float, std::string>> found;
        for (const toolkit::DrawnText& t : ui.texts())
            if (t.pos.y >= row_top - 1 && t.pos.y <= row_bottom) found.emplace_back(t.pos.x, t.text);
        std::ranges::sort(found);
        std::vector<std::string> texts;
        for (auto& [x, text] : found) texts.push_back(text);
        return texts;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.notice);
        EXPECT_EQ(row_texts(), c.row);
    }
    const toolkit::DrawnText* join = (show(invite("alpha", "10.0.0.2:7777")), ui.find_text("Join"));
    ASSERT_TRUE(join);
    EXPECT_TRUE(ui.color_bounds(ui::style::success)) << "a green Join";

    // While Beta downloads, its status line stands where the answer would be.
    app().apps[1].job.state = launcher::InstallJob::Downloading{0.42f};
    show(invite("beta", "ovra://lobby/x"));
    const auto texts = row_texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], ui::app_status_line(launcher::core_view(app()), 1).text);
    EXPECT_EQ(texts[1], "Dismiss");
    const toolkit::DrawnText* status = ui.find_text(texts[0]);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->color, IM_COL32(160, 160, 170, 255));
    EXPECT_EQ(status->size, 12);
}

TEST_F(NoticeAnswers, JoinStartsTheGameAndInstallAndJoinOpensItsPage)
{
    // Join: the invite is answered (it leaves the server's list) and the game starts with it.
    show(invite("alpha", "10.0.0.2:7777"));
    ASSERT_TRUE(click_text("Join"));
    EXPECT_TRUE(leaving());
    EXPECT_TRUE(social.wait_for_request("DELETE", "/v1/invites/i1"));
    auto starts = games.wait_for(1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{"--join", "10.0.0.2:7777"}));

    // Install & join: Beta's page opens and the join waits for the install; the invite stays.
    show(invite("beta", "ovra://lobby/x"));
    ASSERT_TRUE(click_text("Install & join"));
    EXPECT_TRUE(leaving());
    EXPECT_EQ(app_shown(), "beta");
    ASSERT_TRUE(app().pending_joins.contains("beta"));
    EXPECT_EQ(app().pending_joins.at("beta"), "ovra://lobby/x");
    for (const auto& r : social.requests()) EXPECT_NE(r.method, "DELETE") << r.path;
}

// ---- texts --------------------------------------------------------------------------------

TEST(NoticeTexts, CardTextsByKind)
{
    const std::int64_t now = 1'700'000'000;
    toasts::AppFacts library{"Star Rally", true, true};
    toasts::AppFacts stranger{"gamma", false, false};
    Notice invite{.kind = Kind::Invite, .user_id = 2, .id = "i1", .app = "rally"};
    invite.name = "Bo";
    invite.sent_at = now - 30;
    Notice lobby = invite;
    lobby.join = "ovra://lobby/abc";
    Notice hosting = invite;
    hosting.join = "10.0.0.2:7777";
    Notice achievement{.kind = Kind::Achievement, .id = "a", .app = "rally"};
    achievement.label = "Podium";
    achievement.description = "Finish third";
    Notice rare = achievement;
    rare.percent = 2.5;
    Notice five = achievement;
    five.percent = 5;
    Notice bare{.kind = Kind::Achievement, .id = "b"};
    bare.label = "Hello";
    Notice party{.kind = Kind::PartyInvite, .user_id = 4, .id = "p"};
    party.name = "Kit";
    party.members = 2;
    Notice party_app = party;
    party_app.app = "rally";
    Notice joining{.kind = Kind::PartyJoining, .user_id = 4, .app = "rally"};
    joining.name = "Kit";
    Notice host = playing(1, "Ada", "rally");
    host.hosting = true;
    Notice problem{.kind = Kind::Problem, .id = "state-save"};
    problem.label = "Couldn't save the launcher state";
    problem.description = "No space left on device";

    struct Case {
        const char* name;
        Notice notice;
        toasts::AppFacts app;
        toasts::CardText text;
    };
    const Case cases[] = {
        {"playing", playing(1, "Ada", "rally"), library, {"Ada", "is now playing ", "Star Rally", {}}},
        {"hosting", host, library, {"Ada", "is now hosting ", "Star Rally", {}}},
        {"invite", invite, library, {"Bo invited you", "to play ", "Star Rally", "Invite · just now"}},
        {"lobby invite", lobby, library, {"Bo invited you", "to play ", "Star Rally", "Lobby invite · just now"}},
        {"hosting invite", hosting, stranger,
         {"Bo invited you", "to play ", "gamma", "Hosting · not in your library"}},
        {"achievement", achievement, library, {"Podium", "Achievement unlocked · ", "Star Rally", "Finish third"}},
        {"rare", rare, library, {"Podium", "Achievement unlocked · ", "Star Rally", "Rare: 2.5% of players have it"}},
        {"five percent", five, library, {"Podium", "Achievement unlocked · ", "Star Rally", "Finish third"}},
        {"no app", bare, {}, {"Hello", "Achievement unlocked", {}, {}}},
        {"party", party, {}, {"Kit invited you", "to their ", "party", "3 with you · up to 8"}},
        {"party with app", party_app, library, {"Kit invited you", "to their ", "party", "Star Rally · 3 with you"}},
        {"joining installed", joining, library, {"Kit", "launched ", "Star Rally", "Party · joining their game…"}},
        {"joining to install", joining, {"Star Rally", true, false},
         {"Kit", "launched ", "Star Rally", "Party · installing it, then joining"}},
        {"joining elsewhere", joining, stranger, {"Kit", "launched ", "gamma", "Party · not in your library"}},
        {"problem", problem, {},
         {"Couldn't save the launcher state", "Your changes are kept; retrying", {}, "No space left on device"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toasts::card_text(c.notice, c.app, now), c.text);
    }
}

TEST(NoticeTexts, BusyPhrasesSplitOverTwoLines)
{
    Notice request{.kind = Kind::FriendRequest, .user_id = 9};
    Notice invite{.kind = Kind::Invite, .id = "i"};
    Notice badge{.kind = Kind::Badge, .id = "b"};
    Notice accepted{.kind = Kind::FriendAccepted, .user_id = 8};
    struct Case {
        std::vector<Notice> held;
        std::string body;
        std::optional<std::string> third;
    };
    const Case cases[] = {
        {{online(1, "a")}, "1 friend came online", {}},
        {{invite, request, badge}, "1 invite, 1 friend request,", "1 badge earned"},
        {{invite, invite, request, badge, accepted}, "2 invites, 1 friend request,", "1 new friend, 1 badge earned"},
    };
    for (const Case& c : cases) {
        toasts::CardText t = toasts::card_text(busy(c.held), {}, 0);
        EXPECT_EQ(t.title, "While you were busy");
        EXPECT_EQ(t.body, c.body);
        EXPECT_EQ(t.third, c.third);
    }
    EXPECT_EQ(notices::summary_line({invite, invite, request, badge}), "2 invites, 1 friend request, 1 badge earned");
}

TEST(NoticeTexts, PercentText)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0%"},       {0.05, "<0.1%"}, {0.1, "0.1%"},  {2.0, "2%"},
        {2.54, "2.5%"},  {9.96, "10%"},   {12.4, "12%"},  {100, "100%"},
    };
    for (auto [p, text] : cases) EXPECT_EQ(toasts::percent_text(p), text) << p;
}

TEST(NoticeTexts, LineLayoutCutsWithAnEllipsis)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    ui.frame([&](const toolkit::Context& ctx) {
        const toolkit::FontId plain{toolkit::proportional, 12.5f};
        const toolkit::FontId strong{"semibold", 12.5f};
        toasts::Line fits = toasts::line_layout(ctx, {{plain, "is now ", 1}, {strong, "online", 2}}, 200);
        ASSERT_EQ(fits.runs.size(), 2u);
        EXPECT_EQ(fits.runs[1].text, "online");

        toasts::Line cut = toasts::line_layout(
            ctx, {{plain, "is now playing ", 1}, {strong, "A Very Long Game Name Indeed", 2}}, 150);
        ASSERT_EQ(cut.runs.size(), 2u);
        EXPECT_TRUE(cut.runs[1].text.ends_with("…"));
        EXPECT_LE(cut.size.x, 150);
        EXPECT_GT(cut.size.x, 120);

        toasts::Line tiny = toasts::line_layout(ctx, {{plain, "Hello there", 1}}, 0);
        ASSERT_EQ(tiny.runs.size(), 1u);
        EXPECT_EQ(tiny.runs[0].text, "…");
    });
}

} // namespace
