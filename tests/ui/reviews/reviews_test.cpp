// The reviews section's own decisions (play-time notes, dates, the editor's post row), its actions
// performed after the frame against a hub at the fake social server, and what it draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "fakes/fake_social.hpp"
#include "main/review_actions.hpp"
#include "main/safety_actions.hpp"
#include "playtime/texts.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/core_parts.hpp"
#include "support/hub_drain.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/reviews/section.hpp"
#include "ui/reviews/texts.hpp"
#include "ui/toolkit/headless.hpp"
#include "support/wheel.hpp"

namespace {

using namespace std::chrono_literals;
using reviews::ReviewUi;
using launcher::ReviewAction;

TEST(ReviewTexts, PlayTimeNotes)
{
    EXPECT_FALSE(reviews::playtime_note(0, 5000));
    // 50 seconds played since the review still give the short form; 61 seconds, in the next check,
    // name both times.
    EXPECT_EQ(reviews::playtime_note(3600, 3650), playtime::duration_text(3600) + " at review");
    EXPECT_EQ(reviews::playtime_note(3600, 3661),
              playtime::duration_text(3661) + " on record (" + playtime::duration_text(3600) + " at review)");
    EXPECT_EQ(reviews::playtime_note(3600, std::nullopt), playtime::duration_text(3600) + " at review");
}

// The later of the two times decides the text: "Edited" appears once updated_at is past
// created_at, and the age then counts from the edit.
TEST(ReviewTexts, DatesSayEditedWithTheLaterTime)
{
    social::Review r;
    r.created_at = 100;
    r.updated_at = 100;
    EXPECT_EQ(reviews::date_text(r, 130), "just now");
    r.updated_at = 200;
    // The expected words are borrowed from the play-time texts, so a change of wording there does
    // not break this test. The age is measured from the edit at 200, hence exactly two days, not
    // from the creation at 100.
    const std::string later = playtime::last_played_text(200 + 2 * 86400, 200);
    std::string lowered = later;
    lowered[0] = static_cast<char>(std::tolower(lowered[0]));
    EXPECT_EQ(reviews::date_text(r, 200 + 2 * 86400), "Edited " + lowered);
    // Created at 5000 but read at 100, the review has a negative age, and the text must not count
    // backwards. An updated_at of 0 is earlier than created_at, so it does not make the review an
    // edited one.
    r.created_at = 5000; // in the future
    r.updated_at = 0;
    EXPECT_EQ(reviews::date_text(r, 100), "just now");
}

TEST(ReviewTexts, ThePostRowFollowsTheChoiceTheLimitsAndTheSave)
{
    ReviewUi ui;
    // The first flag tells whether a review exists already and picks "Post review" or "Update";
    // the second tells that a save is under way.
    auto row = reviews::post_row(ui, false, false);
    EXPECT_FALSE(row.enabled) << "no recommendation, even for an empty text";
    EXPECT_TRUE(row.pick_first);
    EXPECT_EQ(row.button, "Post review");
    ui.recommend = ReviewUi::Recommend::Yes;
    row = reviews::post_row(ui, false, false);
    EXPECT_TRUE(row.enabled);
    EXPECT_FALSE(row.pick_first);

    // The counter starts at 1600 characters, so 1599 shows none; past 2000 it is marked as over
    // and the button goes off. The fourth text is 41 × 5 = 205 characters, far below that limit,
    // yet it is refused with a message: the number of lines is limited too.
    struct Case {
        std::string text;
        std::optional<std::string> counter;
        bool over;
        bool enabled;
        bool message;
    } cases[] = {
        {std::string(1599, 'a'), std::nullopt, false, true, false},
        {std::string(1600, 'a'), "1600/2000", false, true, false},
        {std::string(2001, 'a'), "2001/2000", true, false, false},
        {[] { std::string s; for (int i = 0; i < 41; ++i) s += "line\n"; return s; }(), std::nullopt, false, false, true},
        {std::string(1600, 'a').replace(0, 2, "é"), "1599/2000", false, true, false},
    };
    // The replacement swaps two one-byte letters for the two UTF-8 bytes of "é", so size() stays
    // 1600 while the characters fall to 1599, one short of where the counter starts. A count of
    // bytes would show "1600/2000" here.
    cases[4].counter = std::nullopt; // "é" is one character: 1599 in all
    for (const Case& c : cases) {
        ui.text = c.text;
        row = reviews::post_row(ui, true, false);
        EXPECT_EQ(row.counter, c.counter);
        EXPECT_EQ(row.counter_over, c.over);
        EXPECT_EQ(row.enabled, c.enabled);
        EXPECT_EQ(row.message.has_value(), c.message);
        EXPECT_EQ(row.button, "Update");
    }
    ui.text.clear();
    row = reviews::post_row(ui, true, true);
    EXPECT_EQ(row.button, "Saving…");
    EXPECT_FALSE(row.enabled);
}

// Somebody's review, written and last changed at one time.
social::Review made_review(std::int64_t id, std::string name, bool recommended, std::string body)
{
    social::Review r;
    r.author.id = id;
    r.author.display_name = std::move(name);
    r.recommended = recommended;
    r.body = std::move(body);
    r.created_at = r.updated_at = 1'700'000'000;
    return r;
}

// A launcher with a hub at the fake social server, its status reachable.
class ReviewActions : public ::testing::Test {
protected:
    toolkit::Headless headless{ui::install_fonts};
    // Declared before core, so it is destroyed after it: the hub inside core goes away while the
    // server it talks to still exists.
    fakes::FakeSocial fake;
    test::CoreParts core;

    template <class F>
    auto with(F&& f)
    {
        // The plain auto return type drops references, so a state returned by the function comes
        // back as a copy and does not follow later changes.
        return core.hub->shared()->with(std::forward<F>(f));
    }

    void SetUp() override
    {
        fake.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        core.set_apps({test::sample_app("starfall", "Starfall")});
        core.hub.emplace(fake.url(), [] { return std::optional<std::string>("tok"); }, "http://127.0.0.1:9",
                         util::Repaint{});
        with([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
    }
    hub::Hub& hub() { return *core.hub; }
    // As the window's drain performs it: the section's record kept in `own`, the request on the hub.
    void act(ReviewAction::Variant a)
    {
        // The editor's record and the hub's local state have changed when this returns; the
        // server's answer to a sent request comes later, so tests wait for mine_pending to clear.
        test::apply_to_hub(core, own, {launcher::UiAction::Review{ReviewAction{"starfall", std::move(a)}}});
    }
    ReviewUi ui()
    {
        // A lookup with find leaves own.reviews as it is; before the first action there is no
        // record, and the editor's defaults stand in. The caller gets a copy, so it must call ui()
        // again to see a later change.
        const auto it = own.reviews.find("starfall");
        return it != own.reviews.end() ? it->second : ReviewUi{};
    }
    // "Post review" as the section pushes it: the editor's choice and text.
    ReviewAction::Post post() { return {ui().recommend == ReviewUi::Recommend::Yes, ui().text}; }
    test::SocialRecords own;
    // The app's reviews as a loaded, fresh page (none is asked for during the test).
    void seed_reviews(std::vector<social::Review> page, std::optional<bool> can_review = std::nullopt)
    {
        with([&](hub::HubState& s) {
            hub::ReviewState& state = s.reviews["starfall"];
            // Taken before the page is moved away in the next line, after which its size can no
            // longer be relied on.
            state.summary.total = page.size();
            state.reviews = std::move(page);
            if (can_review) state.can_review = *can_review;
            state.loaded = true;
            state.fetched_at = hub::Clock::now();
        });
    }
    // A copy taken at the moment of the call; operator[] adds an empty entry when the app has none
    // yet.
    hub::ReviewState state() { return with([](hub::HubState& s) { return s.reviews["starfall"]; }); }
    bool wait(const std::function<bool()>& done)
    {
        // Polls for at least 5000 × 2 ms = 10 s before giving up. The condition is asked once more
        // at the end, so it must be free of side effects.
        for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(2ms);
        return done();
    }
    void load()
    {
        // my_review stays null until the reviews have arrived, which makes it the sign of a
        // finished load. A failed ASSERT_TRUE here leaves load() but not the test that called it.
        hub().reviews("starfall");
        ASSERT_TRUE(wait([&] { return hub().my_review("starfall") != nullptr; }));
    }
    std::size_t puts()
    {
        std::size_t n = 0;
        for (auto& r : fake.requests()) n += r.method == "PUT" && r.path == "/v1/apps/starfall/reviews/me";
        return n;
    }
};

TEST_F(ReviewActions, PostBeforeTheUserIsKnownKeepsTheEditorAndSaysWhy)
{
    load();
    act(ReviewAction::Edit{true});
    act(ReviewAction::SetRecommend{true});
    act(ReviewAction::SetText{"Lovely  \n\n\n\nthing"});
    // The hub's `me` is still empty, so the post is refused locally: the failure is in the state
    // as soon as act() returns, without a wait.
    act(post());
    EXPECT_EQ(ui().text, "Lovely  \n\n\n\nthing") << "nothing typed is lost";
    EXPECT_EQ(ui().recommend, ReviewUi::Recommend::Yes);
    EXPECT_TRUE(ui().editing) << "nothing was sent: the editor stays";
    ASSERT_TRUE(state().save_status.failure());
    EXPECT_EQ(*state().save_status.failure(), reviews::profile_unknown_text);
    EXPECT_EQ(puts(), 0u);

    // Choosing again clears the sentence; once the user is known the cleaned text is sent.
    act(ReviewAction::SetRecommend{true});
    EXPECT_FALSE(state().save_status.failure());
    social::Profile me;
    me.user.id = 42;
    me.user.display_name = "Mae";
    with([&](hub::HubState& s) { s.me = me; });
    act(post());
    EXPECT_FALSE(ui().editing) << "the save went out: the editor closes";
    // The review stands in `mine` before the server has answered; mine_pending covers that gap,
    // and the request is counted once it clears.
    ASSERT_TRUE(state().mine);
    // Cleaning drops the two spaces at the line's end and cuts the four line breaks to three, that
    // is two blank lines.
    EXPECT_EQ(state().mine->body, "Lovely\n\n\nthing");
    ASSERT_TRUE(wait([&] { return !state().mine_pending; }));
    EXPECT_EQ(puts(), 1u);
    EXPECT_TRUE(state().save_status.is<hub::ReviewSaveStatus::Done>());
}

TEST_F(ReviewActions, EditFillsTheEditorAndDeleteEmptiesItAtOnce)
{
    social::Profile me;
    me.user.id = 42;
    with([&](hub::HubState& s) { s.me = me; });
    load();
    social::Review mine;
    mine.author.id = 42;
    mine.recommended = false;
    mine.body = "Too hard";
    // Planted after the load, when the page has already arrived: an own review to fill the editor
    // from and an earlier failed save to clear.
    with([&](hub::HubState& s) {
        s.reviews["starfall"].mine = mine;
        s.reviews["starfall"].save_status.kind = hub::ReviewSaveStatus::Failed{"earlier"};
    });
    // Unfolds somebody's text first, so the end of the test can tell that deleting resets the
    // editor but not this set.
    act(ReviewAction::ToggleExpanded{101, true});
    act(ReviewAction::Edit{true});
    EXPECT_TRUE(ui().editing);
    EXPECT_EQ(ui().text, "Too hard");
    EXPECT_EQ(ui().recommend, ReviewUi::Recommend::No);
    EXPECT_FALSE(state().save_status.failure()) << "opening the editor clears a shown error";
    act(ReviewAction::SetText{"changed"});
    act(ReviewAction::Edit{false});
    EXPECT_FALSE(ui().editing);
    EXPECT_EQ(ui().text, "changed") << "closing keeps the text";
    act(ReviewAction::Edit{true});
    EXPECT_EQ(ui().text, "Too hard") << "the next Edit overwrites it from the review";

    act(ReviewAction::AskDelete{true});
    EXPECT_TRUE(ui().confirm_delete);
    act(ReviewAction::Delete{});
    EXPECT_EQ(ui().text, "");
    EXPECT_FALSE(ui().editing);
    EXPECT_FALSE(ui().confirm_delete);
    EXPECT_EQ(ui().recommend, ReviewUi::Recommend::Unset);
    EXPECT_TRUE(ui().expanded.contains(101)) << "unfolded texts stay unfolded";
    EXPECT_FALSE(state().mine);
    ASSERT_TRUE(wait([&] { return !state().mine_pending; }));
}

TEST_F(ReviewActions, TheSectionDrawsNothingBeforeAPageAndTheFailureAfterIt)
{
    // apply_reads hands the reads a frame asked for to the hub, so the first draw is what starts
    // the loading. Clearing before each frame leaves the last frame's actions to return.
    auto draw = [&] {
        ui::Actions actions;
        for (int i = 0; i < 3; ++i) {
            actions.clear();
            headless.frame_in_window([&](const toolkit::Context& ctx) { reviews::draw_section(own.reviews, core.view(), ctx, 0, actions); });
            test::apply_reads(hub(), actions);
        }
        return actions;
    };
    // The held reply keeps the list from arriving between the draw and the check; without it the
    // answer could win the race and the heading appear. It applies to one request and then passes
    // the server's own answer on.
    const auto held = std::make_shared<fakes::Hold>();
    fake.script("GET", "/v1/apps/starfall/reviews", fakes::held_reply(held, {.times = 1, .passthrough = true}));
    draw();
    EXPECT_FALSE(headless.find_text("Reviews")) << "not loaded: not even the heading";
    held->release();
    ASSERT_TRUE(wait([&] { return hub().my_review("starfall") != nullptr; }));
    with([](hub::HubState& s) { s.reviews["starfall"].save_status.kind = hub::ReviewSaveStatus::Failed{"Not allowed."}; });
    draw();
    EXPECT_TRUE(headless.find_text("Reviews"));
    EXPECT_TRUE(headless.find_text("Mixed")) << "3 reviews, 2 positive";
    EXPECT_TRUE(headless.find_text("Couldn't save your review: Not allowed."));
    EXPECT_TRUE(headless.find_text("Review Starfall")) << "can_review: the editor for a new review";
    EXPECT_TRUE(headless.find_text("Post review"));
    EXPECT_TRUE(headless.find_text("Pick 👍 or 👎 first."));
    EXPECT_TRUE(headless.find_text("Juno"));
    EXPECT_TRUE(headless.find_text("Not recommended"));

    // Unreachable: the list stays, the editor goes.
    with([](hub::HubState& s) { s.status = hub::ServerStatus::Unreachable; });
    draw();
    EXPECT_TRUE(headless.find_text("Juno"));
    EXPECT_FALSE(headless.find_text("Post review"));
}

// Sixty reviews: once the cards have been measured, only those in view are laid out; the column
// still scrolls to its last card, and its name opens that reviewer's profile.
TEST_F(ReviewActions, ALongColumnLaysOutOnlyTheCardsInView)
{
    std::vector<social::Review> page;
    // Ids run from 500 to 559, so the last card, "Reviewer 59", belongs to user 559.
    for (int i = 0; i < 60; ++i)
        page.push_back(made_review(500 + i, fmt::format("Reviewer {}", i), i % 2 == 0,
                                   i % 3 == 0 ? "Short." : "A longer review that says a little more about the game and its levels."));
    seed_reviews(std::move(page));
    ui::Actions actions;
    const toolkit::Headless::Draw section = [&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("reviews", nullptr, ImGuiWindowFlags_NoDecoration);
        reviews::draw_section(own.reviews, core.view(), ctx, 0, actions);
        ImGui::End();
        // actions is not cleared here, so it gathers what the frames push until the test clears it
        // before its click.
        test::apply_reads(hub(), actions);
    };
    const auto cards_drawn = [&] {
        const auto all = headless.text_strings();
        return std::count_if(all.begin(), all.end(), [](const std::string& t) { return t.starts_with("Reviewer "); });
    };
    // ImGui hides the texts of a card scrolled out of its window by itself; a card laid out is
    // one whose window was begun in the frame.
    const auto cards_laid_out = [] {
        int n = 0;
        // The context keeps windows of earlier frames in this list, so Active picks those begun in
        // the current one. A child window's name has its parent's path in front, up to the last
        // '/'; the part after it starts with the card's own id.
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            const std::string_view name(w->Name);
            n += w->Active && name.substr(name.rfind('/') + 1).starts_with("review_");
        }
        return n;
    };
    headless.frames(4, section);
    EXPECT_TRUE(headless.text_rect("Reviewer 0"));
    EXPECT_FALSE(headless.text_rect("Reviewer 59")) << "far below the view, so not laid out";
    EXPECT_GE(cards_drawn(), 3);
    EXPECT_LE(cards_drawn(), 12) << "a 720-point window has room for a handful of cards";
    EXPECT_GE(cards_laid_out(), 3);
    EXPECT_LE(cards_laid_out(), 12);

    ASSERT_TRUE(test::wheel_to_end(headless, ImVec2(300, 400), section));
    const auto last = headless.text_rect("Reviewer 59");
    ASSERT_TRUE(last) << "the column scrolls to its last card";
    EXPECT_LE(last->max.y, 720);
    EXPECT_FALSE(headless.text_rect("Reviewer 0"));
    EXPECT_LE(cards_drawn(), 12) << "scrolled, still only the cards in view";
    EXPECT_LE(cards_laid_out(), 12);

    // Drops what the earlier frames had gathered, so the ids below come from the click alone.
    actions.clear();
    headless.click(last->center(), section);
    std::vector<std::int64_t> opened;
    for (const auto& a : actions)
        if (const auto* social_action = a.get<ui::UiAction::Social>())
            if (const auto* open = std::get_if<launcher::SocialAction::OpenProfile>(&social_action->social.action))
                opened.push_back(open->user);
    EXPECT_EQ(opened, (std::vector<std::int64_t>{559}));
}

// The section as the game page has it: below the fold of a scrolling page at first, its cards
// met while out of view, then scrolled to. Every card shows once it is in view.
TEST_F(ReviewActions, CardsFirstMetBelowTheFoldShowWhenScrolledTo)
{
    std::vector<social::Review> three;
    for (int i = 0; i < 3; ++i) three.push_back(made_review(700 + i, fmt::format("Player {}", i), true, fmt::format("Review text {}.", i)));
    seed_reviews(std::move(three), true);
    ui::Actions actions;
    // The draw below captures this by reference, so setting it later scrolls the same page instead
    // of building a second one.
    bool at_end = false;
    const toolkit::Headless::Draw page = [&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Dummy(ImVec2(10, 1500)); // the game page's header, art and cards above the reviews
        reviews::draw_section(own.reviews, core.view(), ctx, 0, actions);
        ImGui::Dummy(ImVec2(10, 200));
        // ImGui applies the new scroll position in the following frame, and the maximum comes from
        // the layout measured before. Asking again in each frame lets the page reach its end as
        // the cards get their heights.
        if (at_end) ImGui::SetScrollY(ImGui::GetScrollMaxY());
        ImGui::End();
        test::apply_reads(hub(), actions);
        actions.clear();
    };
    headless.frames(6, page);
    EXPECT_FALSE(headless.text_rect("Review text 0.")) << "below the fold";
    at_end = true;
    headless.frames(6, page);
    for (int i = 0; i < 3; ++i) {
        const auto body = headless.text_rect(fmt::format("Review text {}.", i));
        ASSERT_TRUE(body) << "card " << i << " is in view and drawn";
        EXPECT_GT(body->min.y, 0);
        EXPECT_LT(body->max.y, ImGui::GetIO().DisplaySize.y);
    }
}

TEST_F(ReviewActions, OtherPeoplesReviewsHaveTheReportMenuOnceTheUserIsKnown)
{
    load();
    ui::Actions actions;
    // The section in a window over the whole display, the same window every frame and click.
    const toolkit::Headless::Draw section = [&](const toolkit::Context& ctx) {
        // Emptied in each frame, so after a click the list holds what the last frame pushed.
        actions.clear();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("reviews", nullptr, ImGuiWindowFlags_NoDecoration);
        reviews::draw_section(own.reviews, core.view(), ctx, 0, actions);
        ImGui::End();
        test::apply_reads(hub(), actions);
    };
    auto frame = [&](int n = 3) { headless.frames(n, section); };
    auto menus = [&] {
        std::vector<ImVec2> out;
        // Texts come in drawing order, so the first mark is that of the topmost card.
        for (const toolkit::DrawnText& t : headless.texts())
            if (t.text == "⋯") out.push_back(t.pos);
        return out;
    };
    frame();
    ASSERT_TRUE(headless.find_text("Juno"));
    EXPECT_TRUE(menus().empty()) << "the signed-in user is not known yet";

    social::Profile me;
    me.user.id = 104; // Tomás: his own review gets no menu
    me.user.display_name = "Tomás";
    with([&](hub::HubState& s) { s.me = me; });
    frame();
    const std::vector<ImVec2> shown = menus();
    ASSERT_EQ(shown.size(), 2u) << "Juno's and Wren's";
    const toolkit::DrawnText* juno = headless.find_text("Juno");
    EXPECT_NEAR(shown[0].y, juno->pos.y, 12) << "on the name row";
    // The date moved left of the menu, not under it.
    const toolkit::DrawnText* date = headless.find_text_containing("Edited");
    ASSERT_TRUE(date);
    EXPECT_LT(date->pos.x, shown[0].x);

    // pos is the text's top left corner; the small offset puts the pointer onto the mark itself.
    headless.click(ImVec2(shown[0].x + 4, shown[0].y + 6), section);
    frame(1);
    EXPECT_TRUE(headless.find_text("Block Juno"));
    const auto item = headless.text_rect("Report review…");
    ASSERT_TRUE(item);
    headless.click(item->center(), section);
    ASSERT_EQ(actions.size(), 1u);
    const auto* pushed = actions[0].get<ui::UiAction::Safety>();
    ASSERT_TRUE(pushed);
    const auto* report = pushed->action->get<safety::SafetyAction::OpenReport>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->form.kind, social::ReportKind::Review);
    EXPECT_EQ(report->form.target.id, 101);
    EXPECT_EQ(report->form.app, "starfall");
}

} // namespace
