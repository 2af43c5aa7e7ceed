/*
 * Tests the What's new window from its size and spacing rules up to its links. A test puts
 * state().shown into loading, ready or failed, lets the window settle and reads back the recorded
 * texts. The window itself only pushes actions: closing and opening a link happen when the test
 * plays the drain's part with mark_seen() or apply_actions(). The link tests put a fake opener
 * first on PATH and read its records from a log folder, so both variables are set before the
 * actions are applied.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "main/drain.hpp"
#include "markdown/markdown.hpp"
#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/whats_new/window.hpp"
#include "whatsnew/whats_new.hpp"

namespace {

namespace style = ui::style;

toolkit::Headless::Options display(float w, float h)
{
    toolkit::Headless::Options options;
    options.display = ImVec2(w, h);
    options.setup = ui::install_fonts; // the launcher's fonts
    return options;
}

std::vector<markdown::Block> notes(std::string_view text) { return markdown::parse(text); }

// The starts of the fake xdg-open: one .rec file each, its arguments as "arg ..." lines.
std::vector<std::vector<std::string>> opener_starts(const std::filesystem::path& log)
{
    std::vector<std::vector<std::string>> starts;
    std::error_code ec;
    // With an error_code, a log folder that doesn't exist yet gives an empty range instead of an
    // exception, so it reads as no starts at all.
    for (const auto& entry : std::filesystem::directory_iterator(log, ec)) {
        if (entry.path().extension() != ".rec") continue;
        std::istringstream in(test::read_text(entry.path()));
        std::vector<std::string> args;
        // Lines with another prefix are skipped, and the four characters of "arg " are cut off:
        // "arg --help" gives "--help".
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("arg ")) args.push_back(line.substr(4));
        // A directory is listed in no set order, so neither are the starts.
        starts.push_back(args);
    }
    return starts;
}

// The opener is a process of its own and writes its record in its own time, so this polls for
// about 3 s (300 × 10 ms). It returns as soon as n starts are there and won't notice a later extra
// one. After the time is up it returns what it finds, perhaps fewer than n, so callers have to
// check the size.
std::vector<std::vector<std::string>> wait_for_starts(const std::filesystem::path& log, std::size_t n)
{
    for (int i = 0; i < 300; ++i) {
        auto starts = opener_starts(log);
        if (starts.size() >= n) return starts;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return opener_starts(log);
}

// The members are public because the dismissal test's lambdas reach them through a
// WhatsNewWindow&. TEST_F makes a subclass, and a subclass can't use protected members through a
// reference to its base.
class WhatsNewWindow : public ::testing::Test {
public:
    toolkit::Headless ui{display(1180, 720)};
    whatsnew::WhatsNewState whats_new{"1.4.0"};
    launcher::State saved; // the state the drain records the seen build in
    ui::Actions actions;

    whatsnew::WhatsNewState& state() { return whats_new; }

    void ready(std::vector<whatsnew::WhatsNewEntry> entries)
    {
        // Whatever the previous step left is dropped first, so the new entries always arrive in a
        // fresh state.
        state().shown.reset();
        state().shown.succeed(std::move(entries));
    }

    toolkit::Headless::Draw draw()
    {
        // Unlike the window, the test's list keeps its actions from frame to frame; that is how a
        // dismissal pushed twice would show up.
        return [this](const toolkit::Context& ctx) { whats_new::window(whats_new, ctx, actions); };
    }
    // The modal is laid out unseen in the frame it opens; let it settle.
    void settle()
    {
        ui.frames(4, draw());
        // Only what happens after settling is left for a test to count.
        actions.clear();
    }
    std::size_t seen_count() const
    {
        std::size_t n = 0;
        // is<>() adds 1 for a match and 0 otherwise.
        for (const auto& a : actions) n += a.is<ui::UiAction::WhatsNewSeen>();
        return n;
    }
};

TEST(WhatsNewSizes, ContentWidthAndListHeightFollowTheScreen)
{
    struct Case {
        float screen;
        float width;
        float height;
    };
    // The widths fit the screen less 104, capped at 560: 800 gives 696 and so 560, 400 gives 296.
    // The heights fit the screen less 330, but at least 140: 600 gives 270, while 400 gives 70 and
    // so 140.
    for (const Case& c : {Case{800, 560, 470}, Case{600, 496, 270}, Case{400, 296, 140}}) {
        EXPECT_EQ(whats_new::content_width(c.screen), c.width) << c.screen;
        EXPECT_EQ(whats_new::list_height_limit(c.screen), c.height) << c.screen;
    }
}

TEST(WhatsNewBlocks, SpaceBeforeEachBlockDependsOnItsNeighbour)
{
    struct Case {
        std::string text;
        std::vector<float> spaces;
    };
    // One number per block, and each list item is a block, so the first text has five. The first
    // block gets 10, one after a heading 6, an item after an item 4, and a heading further down
    // 16. In "# One" followed by "## Two" the 16 before a heading wins over the 6 after one. The
    // remaining pairs get 10.
    const std::vector<Case> cases = {
        {"# Title\n\nSome text.\n\n- one\n- two\n\n```\ncode\n```", {10, 6, 10, 4, 10}},
        {"# One\n\n## Two", {10, 16}},
        {"- item\n\n# After a list", {10, 16}},
        {"First.\n\n```\nx\n```\n\nLast.", {10, 10, 10}},
    };
    for (const Case& c : cases) {
        const auto list = notes(c.text);
        // A mismatch has to end the test here, since the loop uses positions in list to index
        // c.spaces.
        ASSERT_EQ(list.size(), c.spaces.size()) << c.text;
        for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(whats_new::space_before(list, i), c.spaces[i]) << c.text << " #" << i;
    }
}

TEST_F(WhatsNewWindow, ClosedDrawsNothingAndLoadingShowsTheSpinnerLine)
{
    // Nothing has been loaded yet, so shown is idle, and that is what keeps the window closed.
    ui.frames(3, draw());
    EXPECT_EQ(ui.find_text("What's new in Ovra Launcher"), nullptr);

    state().shown.reset();
    state().shown.begin();
    settle();
    ASSERT_NE(ui.find_text("What's new in Ovra Launcher"), nullptr);
    EXPECT_EQ(ui.find_text("What's new in Ovra Launcher")->family, "bold");
    EXPECT_EQ(ui.find_text("What's new in Ovra Launcher")->size, 20);
    const auto* version = ui.find_text("You're on version " + state().launcher_version + ".");
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->color, style::text_dim);
    const auto* loading = ui.find_text("Loading release notes…");
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->color, style::text_secondary);
    EXPECT_NE(ui.find_text("Got it"), nullptr);
    EXPECT_TRUE(actions.empty());
}

TEST_F(WhatsNewWindow, UnavailableSaysThereAreNoNotes)
{
    state().shown.reset();
    // The reason given here is not the sentence looked for below; the window has its own wording
    // for a failure.
    state().shown.fail("nothing to show");
    settle();
    const auto* text = ui.find_text("There are no release notes for this version.");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->size, 14);
    EXPECT_EQ(text->color, style::text_secondary);
}

TEST_F(WhatsNewWindow, ReleasesShowTheirVersionsDatesAndEveryKindOfBlock)
{
    ready({
        {"2.1.0", notes("# Big changes\n\nNow **faster** and `leaner`.\n\n## Fixes\n\n- Crash on start\n  - only on Tuesdays\n\n"
                        "```\nlauncher --reset\n```"),
         "10 Nov 2026"},
        {"2.0.0", notes("### Smaller heading\n\n*Quietly* better."), std::nullopt},
    });
    settle();

    struct Expect {
        std::string text;
        std::string family;
        float size;
        ImU32 color;
    };
    // The styled runs of a paragraph are recorded as separate texts, hence "Now " with its
    // trailing blank. The three heading levels differ in size: 17, 15.5 and 14. Emphasis has no
    // look of its own, so "Quietly" is expected in the style of plain words.
    const std::vector<Expect> expected = {
        {"2.1.0", "semibold", 15, style::text},
        {"10 Nov 2026", "proportional", 12.5f, style::text_dim},
        {"2.0.0", "semibold", 15, style::text},
        {"Big changes", "bold", 17, style::text},
        {"Fixes", "semibold", 15.5f, style::text},
        {"Smaller heading", "semibold", 14, style::text_secondary},
        {"Now ", "proportional", 14, style::text_secondary},
        {"faster", "bold", 14, style::text},
        {"leaner", "monospace", 12.5f, style::text},
        {"Crash on start", "proportional", 14, style::text_secondary},
        {"only on Tuesdays", "proportional", 14, style::text_secondary},
        {"launcher --reset", "monospace", 12.5f, style::text_secondary},
        {"Quietly", "proportional", 14, style::text_secondary},
    };
    for (const Expect& e : expected) {
        const auto* t = ui.find_text(e.text);
        ASSERT_NE(t, nullptr) << e.text;
        EXPECT_EQ(t->family, e.family) << e.text;
        EXPECT_FLOAT_EQ(t->size, e.size) << e.text;
        EXPECT_EQ(t->color, e.color) << e.text;
    }
    // Newest first, and the dated release's date at the row's right end.
    EXPECT_LT(ui.text_rect("2.1.0")->min.y, ui.text_rect("2.0.0")->min.y);
    EXPECT_GT(ui.text_rect("10 Nov 2026")->min.x, ui.text_rect("Big changes")->max.x);
    // A nested item sits one step (18 px) further in than an outer one.
    EXPECT_NEAR(ui.text_rect("only on Tuesdays")->min.x - ui.text_rect("Crash on start")->min.x, 18, 0.5);
}

TEST_F(WhatsNewWindow, GotItCloseEscapeAndTheBackdropEachMarkTheVersionSeenOnce)
{
    struct Case {
        std::string name;
        std::function<void(WhatsNewWindow&)> act;
    };
    // The point (10, 10) counts as backdrop: the content is at most 560 px wide on an 1180 px
    // display, which leaves the corner free.
    const std::vector<Case> cases = {
        {"Got it", [](WhatsNewWindow& t) { t.ui.click(t.ui.text_rect("Got it")->center(), t.draw()); }},
        {"×", [](WhatsNewWindow& t) { t.ui.click(t.ui.text_rect("×")->center(), t.draw()); }},
        {"Escape", [](WhatsNewWindow& t) { t.ui.press_key(ImGuiKey_Escape, t.draw()); }},
        {"backdrop", [](WhatsNewWindow& t) { t.ui.click(ImVec2(10, 10), t.draw()); }},
    };
    for (const Case& c : cases) {
        // The round before closed the window through mark_seen(), so each case has to open it
        // again.
        state().shown.reset();
        state().shown.fail("nothing to show");
        settle();
        ASSERT_NE(ui.find_text("Got it"), nullptr) << c.name;
        c.act(*this);
        EXPECT_EQ(seen_count(), 1u) << c.name;
        // seen_count() alone would miss an action of another kind pushed beside the expected one.
        EXPECT_EQ(actions.size(), 1u) << c.name;

        // What the drain does with it: closed, and the running build recorded as seen.
        whatsnew::mark_seen(state(), {saved.whats_new, [] {}});
        // Being idle again is what makes the two frames below draw no window and push nothing
        // more.
        EXPECT_TRUE(state().shown.idle());
        ASSERT_TRUE(saved.whats_new) << c.name;
        EXPECT_EQ(saved.whats_new->version, state().launcher_version);
        actions.clear();
        ui.frames(2, draw());
        EXPECT_EQ(ui.find_text("Got it"), nullptr) << c.name;
        EXPECT_TRUE(actions.empty()) << c.name;
    }
}

TEST(WhatsNewLinkRuns, ALinkIsAccentAndUnderlinedFromTheFrameAfterThePointerReachesIt)
{
    toolkit::Headless ui{display(800, 600)};
    const auto list = notes("Read the [docs](https://example.com/docs) first.");
    ui::Actions actions;
    ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
    auto draw = [&](const toolkit::Context& ctx) {
        whats_new::blocks(ctx, std::nullopt, list, actions);
        // ImGui sets the cursor back at the start of each frame, so it is read right after the
        // blocks have asked for theirs.
        cursor = ImGui::GetMouseCursor();
    };
    for (int i = 0; i < 3; ++i) ui.frame_in_window(draw);
    const auto* link = ui.find_text("docs");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->color, style::accent);
    EXPECT_EQ(ui.find_text("Read the ")->color, style::text_secondary);
    const toolkit::Rect rect = *ui.text_rect("docs");
    // The underline has the link's own colour and lies below its letters, so it shows as a lower
    // bottom edge of all that is accent. This is the edge without it.
    const float bottom_plain = ui.color_bounds(style::accent)->max.y;

    // The pointer over it: a hand and the address at once, the underline from the next frame.
    ui.mouse_move(rect.center());
    ui.frame_in_window(draw);
    EXPECT_EQ(cursor, ImGuiMouseCursor_Hand);
    EXPECT_NEAR(ui.color_bounds(style::accent)->max.y, bottom_plain, 0.01);
    ui.frame_in_window(draw);
    EXPECT_NE(ui.find_text("https://example.com/docs"), nullptr);
    EXPECT_GT(ui.color_bounds(style::accent)->max.y, bottom_plain + 0.5f);

    // Over the plain words: no hand, no address, and the underline goes.
    ui.mouse_move(ui.text_rect("Read the ")->center());
    ui.frame_in_window(draw);
    // The underline follows the pointer one frame late, so a second frame has to pass before it
    // can be gone.
    ui.frame_in_window(draw);
    EXPECT_NE(cursor, ImGuiMouseCursor_Hand);
    EXPECT_EQ(ui.find_text("https://example.com/docs"), nullptr);
    EXPECT_NEAR(ui.color_bounds(style::accent)->max.y, bottom_plain, 0.01);
}

TEST_F(WhatsNewWindow, ClickingALinkOpensItOnceAndKeepsTheWindow)
{
    const test::TempDir dir;
    const std::filesystem::path log = dir / "starts";
    // The fake's folder comes first, so a lookup by name finds it before a program of the same
    // name in the system folders.
    const test::ScopedEnv path{"PATH", test::fake_bin_dir().string() + ":/usr/bin:/bin"};
    const test::ScopedEnv fake_log{"OVRA_FAKE_LOG", log.string()};

    ready({{"2.1.0", notes("Read the [guide](https://example.com/guide) first."), std::nullopt}});
    settle();
    ASSERT_NE(ui.find_text("guide"), nullptr);
    EXPECT_EQ(ui.find_text("guide")->color, style::accent);
    const toolkit::Rect rect = *ui.text_rect("guide");
    ui.mouse_move(rect.center());
    ui.frames(2, draw());
    EXPECT_TRUE(opener_starts(log).empty()); // hovering opens nothing

    ui.click(rect.center(), draw());
    // The click asks for the opening; the drain performs it.
    ASSERT_EQ(actions.size(), 1u);
    const auto* open = actions[0].get<ui::UiAction::OpenLink>();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->target, "https://example.com/guide");
    EXPECT_TRUE(opener_starts(log).empty()) << "opened while drawing";
    test::AppFixture fx{ui.ctx()}; // the drain that opens
    launcher::apply_actions(fx.app(), std::move(actions));
    // A moved-from list has no promised content, so it is cleared before the next frames; the
    // empty check at the end then speaks for those frames alone.
    actions.clear();
    ui.frames(2, draw());
    auto starts = wait_for_starts(log, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // a second start would have landed by now
    starts = opener_starts(log);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], std::vector<std::string>{"https://example.com/guide"});
    EXPECT_TRUE(actions.empty()); // a link is no dismissal
    EXPECT_NE(ui.find_text("Got it"), nullptr);
}

TEST(WhatsNewLinks, OnlyWebAndMailLinksReachTheBrowser)
{
    const test::TempDir dir;
    const std::filesystem::path log = dir / "starts";
    const test::ScopedEnv path{"PATH", test::fake_bin_dir().string() + ":/usr/bin:/bin"};
    const test::ScopedEnv fake_log{"OVRA_FAKE_LOG", log.string()};
    struct Case {
        std::string address;
        bool opens;
    };
    // The first address holds characters that a shell would expand, and it has to arrive
    // unchanged. A blank is enough to refuse an https address, and a path or an option without a
    // scheme is refused as well.
    const std::vector<Case> cases = {
        {"https://example.com/a?b=1&c=$(id)", true},
        {"mailto:support@example.com", true},
        {"file:///etc/passwd", false},
        {"--help", false},
        {"javascript:alert(1)", false},
        {"https://example.com/a b", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    std::size_t opened = 0;
    ui::Actions actions;
    for (const Case& c : cases) {
        // Result and list have to agree: a refused address returns false and pushes nothing, so
        // opened stays at 2 after the first two cases.
        EXPECT_EQ(whats_new::open_link(c.address, actions), c.opens) << c.address;
        opened += c.opens;
        ASSERT_EQ(actions.size(), opened) << c.address;
        if (c.opens) {
            EXPECT_EQ(actions.back().get<ui::UiAction::OpenLink>()->target, c.address);
        }
    }
    // What the drain gets is opened as it stands, one argument each.
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};
    launcher::apply_actions(fx.app(), std::move(actions));
    const auto starts = wait_for_starts(log, opened);
    ASSERT_EQ(starts.size(), opened);
    // The records come in no set order, so each start is compared with both accepted addresses.
    for (const auto& args : starts) {
        ASSERT_EQ(args.size(), 1u);
        EXPECT_TRUE(args[0] == cases[0].address || args[0] == cases[1].address) << args[0];
    }
}

TEST_F(WhatsNewWindow, ALongListScrollsWithinTheHeightLimit)
{
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Line number " + std::to_string(i) + " of the notes.\n\n";
    ready({{"3.0.0", notes(text), std::nullopt}});
    settle();
    // 720 − 330 = 390 px of list at most: the window stays on screen, the last lines are out of view.
    ASSERT_NE(ui.find_text_containing("number 0 "), nullptr);
    // Text scrolled wholly out of view is not recorded, so a missing line means that it lies
    // outside the visible part.
    EXPECT_EQ(ui.find_text_containing("number 39 "), nullptr);
    ASSERT_NE(ui.find_text("Got it"), nullptr);
    EXPECT_LT(ui.text_rect("Got it")->max.y, 720);
    // Kept for the end of the test, where the reopened list has to start at the same height.
    const float list_top = ui.text_rect("3.0.0")->min.y;
    // The bound comes to 450 px. Forty paragraphs of 14 px text need at least 560 even without
    // their spacing, so a list without a limit would break it.
    EXPECT_LT(ui.text_rect("Got it")->min.y - list_top, 390 + 18 + 40 + 2);

    // The wheel over the list brings the end into view.
    ui.mouse_move(ImVec2(590, list_top + 100));
    // Each turn of the wheel gets its own frame. The 40 × 5 steps may overshoot, since scrolling
    // stops at the end of the list.
    for (int i = 0; i < 40; ++i) {
        ui.mouse_wheel(0, -5);
        ui.frame(draw());
    }
    EXPECT_NE(ui.find_text_containing("number 39 "), nullptr);
    EXPECT_EQ(ui.find_text_containing("number 0 "), nullptr);
    EXPECT_TRUE(actions.empty());

    // Closed and opened again by hand, the list starts at the top.
    state().shown.reset();
    // The window has to be drawn closed before it opens again; otherwise this would only swap the
    // notes in an open one and not test the return to the top.
    ui.frames(2, draw());
    EXPECT_EQ(ui.find_text("3.0.0"), nullptr);
    ready({{"3.0.0", notes(text), std::nullopt}});
    settle();
    EXPECT_NE(ui.find_text_containing("number 0 "), nullptr);
    EXPECT_EQ(ui.find_text_containing("number 39 "), nullptr);
    EXPECT_NEAR(ui.text_rect("3.0.0")->min.y, list_top, 0.5);
}

} // namespace
