/*
 * Drives the patch notes tags, cards, section, popup and hover notes without a real window and
 * checks the texts, colours and actions that each frame leaves. The fixture writes version lists
 * and notes straight into the app's records, and the drawing callbacks build a new view of those
 * records on every frame, so a change between frames shows in the next one. Drawing changes no app
 * record itself in these tests' terms: it pushes actions, which the fixture carries out for loads
 * and patch_notes::handle_action for the popup's answer. Clicks need several frames, since press
 * and release have to be seen separately.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "main/patch_notes_popup.hpp"
#include "records/state.hpp"
#include "markdown/markdown.hpp"
#include "support/app_fixture.hpp"
#include "ui/patch_notes/popup.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/memory.hpp"

namespace {

namespace style = ui::style;
using patchnotes::NotesOrigin;
using patchnotes::NotesState;
using patchnotes::VersionNotes;

// A function, so that the fixture can set the display size in a member's default initialiser.
toolkit::Headless::Options popup_display(float w, float h)
{
    toolkit::Headless::Options options;
    options.display = ImVec2(w, h);
    return options;
}

// ui stands before fx because fx is built from ui's context. The members are public since some
// test cases reach them through a PatchNotesPages reference, which protected access would not
// allow from a derived test class.
class PatchNotesPages : public ::testing::Test {
public:
    toolkit::Headless ui{popup_display(1180, 1000)};
    test::AppFixture fx{ui.ctx()};
    ui::Actions actions;

    // The order matters: the tests use index 0 and the id "alpha" for the same app, and index 1 is
    // "beta".
    void SetUp() override { fx.set_apps({test::sample_app("alpha", "Alpha"), test::sample_app("beta", "Beta")}); }

    launcher::LauncherApp& app() { return fx.app(); }
    patchnotes::PatchNotesShared& shared() { return *app().patch_notes.shared; }

    // The app's GitLab data as a finished fetch would leave it: one dated row per version.
    void rows(const std::string& id, const std::vector<std::string>& versions)
    {
        patchnotes::GitlabData data;
        for (const auto& v : versions) data.versions.push_back({v, "1 Mar 2024"});
        // Replaces an earlier list, so a test can call this again to change the number of versions
        // while the section keeps its open or closed state.
        shared().fetches.insert_or_assign(id, patchnotes::NotesFetch::ready(data));
    }
    // The default date differs from the 1 Mar 2024 that rows() gives, so a test can tell whether a
    // drawn date came from the notes or from the version list.
    void notes(const std::string& id, const std::string& version, std::string text,
               std::optional<std::string> date = "5 Mar 2024", NotesOrigin origin = NotesOrigin::Release)
    {
        shared().notes.insert_or_assign(patchnotes::NotesKey{id, version},
                                        VersionNotes{version, std::move(date), origin, std::move(text)});
    }
    // Takes an index where rows() and notes() take an id; the index is not checked and must belong
    // to an app set in SetUp.
    void newest(std::size_t index, const std::string& version)
    {
        app().apps[index].newest = test::sample_build(app().apps[index].app.id, version);
    }
    // A client whose fetch for the app is already under way: nothing starts, nothing arrives.
    void fetch_under_way(const std::string& id)
    {
        app().gitlab.emplace("http://127.0.0.1:9");
        // Overwrites any list from rows(), as both are kept under the app's id in the same map.
        shared().fetches.insert_or_assign(id, patchnotes::NotesFetch::loading());
    }

    toolkit::Headless::Draw section(std::size_t index = 0)
    {
        // The index is captured by value because the callback is used after this call has
        // returned; the app is reached through this and read afresh at each draw.
        return [this, index](const toolkit::Context& ctx) {
            patch_notes::draw_section({launcher::core_view(app()), app().patch_notes}, ctx, index, actions);
        };
    }
    // Carries out the loads the pages asked for, as the drain does after each frame.
    void carry_out_loads()
    {
        // The predicate does the work while it filters: loads are carried out and removed, and
        // other actions stay in the list. That is why a test can later take an empty list to mean
        // that nothing but loads was pushed.
        std::erase_if(actions, [&](const ui::UiAction& action) {
            const auto* load = action.get<ui::UiAction::LoadPatchNotes>();
            if (load) app().load_patch_notes(load->app, load->version);
            return load != nullptr;
        });
    }
    void draw_section(std::size_t index = 0)
    {
        // The first pass lets the section ask for its loads, the second draws what they left.
        // Loads asked for in the second pass are carried out too, so none stay behind in actions.
        for (int i = 0; i < 2; ++i) {
            ui.frame_in_window(section(index));
            carry_out_loads();
        }
    }
    // Defined further down, after click_in_window, which it calls.
    void click_section(ImVec2 at, std::size_t index = 0);

    std::optional<std::size_t> selected; // the window's open app page
    toolkit::Headless::Draw popup()
    {
        // Reads selected and the popup record when it draws, so a test may change either between
        // frames and go on using this callback.
        return [this](const toolkit::Context& ctx) {
            patch_notes::draw_popup({launcher::core_view(app()), app().patch_notes}, selected, app().whats_new, ctx,
                                    actions);
        };
    }
    // Only fills the record; nothing is visible until popup() has been drawn. The app is fixed to
    // "alpha", so the seen mark is expected under that id whichever page is opened.
    void show_popup(std::string version = "1.2")
    {
        app().patch_notes.popup =
            patchnotes::NotesPopup{"alpha", "Alpha",
                                   VersionNotes{version, "5 Mar 2024", NotesOrigin::Release,
                                                "- Faster loading\n- A new map: [the coast](https://example.com/coast)"}};
    }
    bool has(std::string_view text) const { return ui.find_text(text) != nullptr; }
};

// Opaque colours for results that are compared by number and not through a style constant.
ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

// Move, press, release and one more frame, each inside the full-display window.
void click_in_window(toolkit::Headless& ui, ImVec2 at, const toolkit::Headless::Draw& draw)
{
    // Each step gets a frame of its own, because ImGui reads the mouse state once per frame and a
    // press and release within one could be missed. The last frame is drawn after the release was
    // handled, so the recorded texts show the click's result.
    ui.mouse_move(at);
    ui.frame_in_window(draw);
    ui.mouse_button(0, true);
    ui.frame_in_window(draw);
    ui.mouse_button(0, false);
    ui.frame_in_window(draw);
    ui.frame_in_window(draw);
}

// Carries out no loads, unlike draw_section: whatever these frames push is still in actions for
// the test to see.
void PatchNotesPages::click_section(ImVec2 at, std::size_t index) { click_in_window(ui, at, section(index)); }

// ---- Tags and cards -------------------------------------------------------------------------

TEST_F(PatchNotesPages, TagTextIsMixedTowardWhiteOnAFaintFillOfItsColour)
{
    ui.frame_in_window([&](const toolkit::Context& ctx) { patch_notes::draw_tag(ctx, "Latest", style::accent); });
    ui.frame_in_window([&](const toolkit::Context& ctx) { patch_notes::draw_tag(ctx, "Latest", style::accent); });
    const auto* text = ui.find_text("Latest");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->family, "semibold");
    EXPECT_EQ(text->size, 11);
    EXPECT_EQ(text->color, rgb(98, 168, 236));
    // The channels are given already multiplied by the alpha of 56, so none of them can be above
    // 56.
    const auto fill = ui.color_bounds(style::from_premultiplied(0, 26, 50, 56));
    ASSERT_TRUE(fill);
    const toolkit::Rect tr = *ui.text_rect("Latest");
    // The fill is 12 px wider and 4 px taller than the text in total: for a text 30 px wide, any
    // fill from 40.5 to 43.5 px passes.
    EXPECT_NEAR(fill->width(), tr.width() + 12, 1.5); // less the anti-aliased fringe
    EXPECT_NEAR(fill->height(), tr.height() + 4, 1.5);
}

TEST_F(PatchNotesPages, CardStatesWithoutNotesHaveOneLineEach)
{
    // A state with the text and colour it should give. ready(std::nullopt) is an answer that holds
    // no notes, which has to read differently from a fetch that failed.
    struct Case {
        NotesState state;
        std::string text;
        ImU32 color;
    };
    const std::vector<Case> cases = {
        {NotesState::loading(), "Loading patch notes…", style::text_secondary},
        {NotesState::ready(std::nullopt), "No patch notes for this version.", style::text_dim},
        {NotesState::failed(), "Couldn't load the patch notes.", style::text_dim},
    };
    for (const Case& c : cases) {
        auto draw = [&](const toolkit::Context& ctx) { patch_notes::draw_card(ctx, "k", c.state, 210, actions); };
        ui.frame_in_window(draw);
        ui.frame_in_window(draw);
        const auto* t = ui.find_text(c.text);
        ASSERT_NE(t, nullptr) << c.text;
        EXPECT_EQ(t->color, c.color) << c.text;
        EXPECT_EQ(t->size, 14) << c.text;
        // One line is far below the 210 px at which a card collapses, so the button would be out
        // of place.
        EXPECT_FALSE(has("Show more")) << c.text;
    }
}

TEST_F(PatchNotesPages, LongNotesCollapseBehindShowMoreAndShortOnesDoNot)
{
    const NotesState short_notes = NotesState::ready(VersionNotes{"1.0", std::nullopt, NotesOrigin::Release, "One line."});
    std::string long_text;
    // Thirty paragraphs would need to be 7 px high each to fit into 210 px, so the card has to
    // collapse. The blank line keeps Markdown from joining them into one paragraph.
    for (int i = 0; i < 30; ++i) long_text += "Paragraph " + std::to_string(i) + " of the notes.\n\n";
    const NotesState long_notes = NotesState::ready(VersionNotes{"1.1", std::nullopt, NotesOrigin::Release, long_text});

    auto short_draw = [&](const toolkit::Context& ctx) { patch_notes::draw_card(ctx, "short", short_notes, 210, actions); };
    ui.frame_in_window(short_draw);
    ui.frame_in_window(short_draw);
    EXPECT_TRUE(has("One line."));
    EXPECT_FALSE(has("Show more"));

    auto long_draw = [&](const toolkit::Context& ctx) { patch_notes::draw_card(ctx, "long", long_notes, 210, actions); };
    ui.frame_in_window(long_draw);
    ui.frame_in_window(long_draw);
    ASSERT_TRUE(has("Show more"));
    EXPECT_EQ(ui.find_text("Show more")->color, rgb(61, 148, 233));
    const toolkit::Rect more = *ui.text_rect("Show more");
    // The button has to come at most 230 px below the top of the first paragraph: the collapsed
    // height plus 20 px for the gap.
    EXPECT_LT(more.min.y, ui.text_rect("Paragraph 0 of the notes.")->min.y + 210 + 20);
    // Hidden text can show up in two ways: it was skipped and never recorded, or it was recorded
    // with its top at or below the clip rectangle's lower edge, which is clip.w.
    const auto* hidden = ui.find_text("Paragraph 29 of the notes.");
    EXPECT_TRUE(hidden == nullptr || hidden->pos.y >= hidden->clip.w); // cut off by the collapsed area

    // The card remembers that it is open between frames: long_draw passes the same arguments
    // before and after the click.
    click_in_window(ui, more.center(), long_draw);
    ASSERT_TRUE(has("Show less"));
    const auto* last = ui.find_text("Paragraph 29 of the notes.");
    ASSERT_NE(last, nullptr);
    // Being recorded is not enough once the card is open: the last paragraph has to start above
    // the clip edge and above the button, which now follows the whole text.
    EXPECT_LT(last->pos.y, last->clip.w);
    EXPECT_LT(last->pos.y, ui.text_rect("Show less")->min.y);
    click_in_window(ui, ui.text_rect("Show less")->center(), long_draw);
    EXPECT_TRUE(has("Show more"));
}

// A 96 KB release description: parsed once, and each frame lays out only what is on screen.
TEST_F(PatchNotesPages, LongNotesAreParsedOnceAndDrawnOnlyWhereSeen)
{
    std::string text;
    int paragraphs = 0;
    // Whole blocks are added until 98304 bytes are reached, so the text may end slightly above
    // that. The counter goes up after each use: blocks are numbered from 0 and the last one is
    // paragraphs - 1.
    while (text.size() < 96 * 1024)
        text += fmt::format("## Version 1.{0}\n\n- Fixed a **crash** in `draw` number {0}\n\nParagraph {0} of the "
                            "notes, with [a link](https://example.com/{0}).\n\n",
                            paragraphs++);
    const NotesState notes = NotesState::ready(VersionNotes{"2.0", std::nullopt, NotesOrigin::Release, text});
    // Looks into the cache that drawing keeps in the context's memory. The id has to equal the one
    // the drawing code uses; with no cache found the count is 0, so a wrong id fails the checks
    // for 1.
    auto parses = [&] {
        auto* cache = ui.ctx().memory().temp<markdown::ParseCache>(toolkit::make_id("patch-notes-parse-cache"));
        return cache ? cache->parses() : 0u;
    };

    auto card = [&](const toolkit::Context& ctx) { patch_notes::draw_card(ctx, "long", notes, 210, actions); };
    // Twenty frames, so that parsing on each one would give a count of 20 and not 1.
    for (int i = 0; i < 20; ++i) ui.frame_in_window(card);
    EXPECT_EQ(parses(), 1u);
    // The text ends at "with " because the link after it is drawn as a separate piece.
    EXPECT_TRUE(has("Paragraph 0 of the notes, with "));
    // The text has more than 700 blocks with several pieces each, so laying out all of it would go
    // far beyond 40.
    EXPECT_LT(ui.texts().size(), 40u) << "only the collapsed area is laid out";
    // Nothing asks for further frames: between events the window sleeps.
    ui.ctx().clear_repaint_deadline(ui.now() + std::chrono::hours(1));
    ui.frame_in_window(card);
    EXPECT_FALSE(ui.ctx().repaint_deadline());

    // Expanded in a page that scrolls: still the one parse, still only the visible part.
    click_in_window(ui, ui.text_rect("Show more")->center(), card);
    for (int i = 0; i < 5; ++i) ui.frame_in_window(card);
    EXPECT_EQ(parses(), 1u);
    // A higher bound than for the collapsed card, since the open one fills the display, yet still
    // far below the piece count of the whole text.
    EXPECT_LT(ui.texts().size(), 200u);
    EXPECT_FALSE(has(fmt::format("Paragraph {} of the notes, with ", paragraphs - 1)));

    // The popup with the same text shares the parse; its list scrolls to the very end.
    app().patch_notes.popup =
        patchnotes::NotesPopup{"alpha", "Alpha", VersionNotes{"2.0", std::nullopt, NotesOrigin::Release, text}};
    ui.frames(4, popup());
    EXPECT_EQ(parses(), 1u);
    EXPECT_LT(ui.texts().size(), 200u);
    const toolkit::Rect first = *ui.text_rect("Paragraph 0 of the notes, with ");
    // ImGui sends the wheel to the window under the mouse, so the pointer has to rest on the list
    // before scrolling.
    ui.mouse_move(first.center());
    // Stops as soon as the last paragraph is drawn. The limit of 400 ends the loop if the list
    // stops moving, and the check below then fails.
    for (int i = 0; i < 400 && !has(fmt::format("Paragraph {} of the notes, with ", paragraphs - 1)); ++i) {
        ui.mouse_wheel(0, -50);
        ui.frame(popup());
    }
    ui.frames(2, popup());
    EXPECT_TRUE(has(fmt::format("Paragraph {} of the notes, with ", paragraphs - 1)));
    // The button is still there at the end of the list, so it does not scroll away with the notes.
    EXPECT_TRUE(has("Got it"));
    EXPECT_LT(ui.texts().size(), 200u);
    EXPECT_EQ(parses(), 1u);
}

// ---- The section ----------------------------------------------------------------------------

TEST_F(PatchNotesPages, WithoutClientOrRowsTheSectionIsAbsent)
{
    // A known newest build is not enough: with neither a client nor a version list, even its
    // number stays off the page.
    newest(0, "1.2");
    draw_section();
    EXPECT_FALSE(has("Patch notes"));
    EXPECT_FALSE(has("1.2"));
}

TEST_F(PatchNotesPages, UnfetchedNotesWithAClientShowTheNewestAndInstalledVersionsLoading)
{
    fetch_under_way("alpha");
    newest(0, "1.2");
    fx.install("alpha", "1.0");
    // The first frame reads no cache file itself: it asks for the shown card's with an action
    // (an earlier row's notes only once it is opened).
    ui.frame_in_window(section());
    // A set, so asking twice for the same version counts once; what matters is which versions were
    // asked for.
    std::set<std::optional<std::string>> asked;
    for (const auto& action : actions)
        if (const auto* load = action.get<ui::UiAction::LoadPatchNotes>(); load && load->app == "alpha")
            asked.insert(load->version);
    EXPECT_EQ(asked, (std::set<std::optional<std::string>>{"1.2"}));
    carry_out_loads();
    draw_section();
    ASSERT_TRUE(has("Patch notes"));
    EXPECT_EQ(ui.find_text("Patch notes")->family, "bold");
    EXPECT_EQ(ui.find_text("Patch notes")->size, 18);
    // No list has arrived yet, so the two come from the newest build, 1.2, and the installed one,
    // 1.0.
    EXPECT_TRUE(has("2 versions"));
    EXPECT_EQ(ui.find_text("1.2")->family, "semibold");
    EXPECT_EQ(ui.find_text("1.2")->size, 16);
    EXPECT_TRUE(has("Update"));
    EXPECT_TRUE(has("Earlier versions"));
    EXPECT_TRUE(has("1.0"));
    EXPECT_TRUE(has("Installed"));
    EXPECT_TRUE(has("Loading patch notes…"));
    // draw_section has taken the loads out, so anything left would be another kind of action that
    // drawing alone must not push.
    EXPECT_TRUE(actions.empty());
}

TEST_F(PatchNotesPages, NewestRowTagsFollowWhatIsInstalled)
{
    struct Case {
        std::optional<std::string> installed;
        std::vector<std::string> tags; // in drawing order on the page
    };
    // With nothing installed the newest row is "Latest"; with 1.2 installed that same row has both
    // tags; with 1.0 installed it turns into "Update" and the other tag moves to the 1.0 row
    // below.
    const std::vector<Case> cases = {
        {std::nullopt, {"Latest"}},
        {"1.2", {"Latest", "Installed"}},
        {"1.0", {"Update", "Installed"}},
    };
    rows("alpha", {"1.2", "1.1", "1.0"});
    notes("alpha", "1.2", "Faster.");
    newest(0, "1.2");
    for (const Case& c : cases) {
        // Clears the previous case's install, so each case starts from an app that is not
        // installed.
        app().state.installed.clear();
        if (c.installed) fx.install("alpha", *c.installed);
        draw_section();
        std::vector<std::string> tags;
        // Collects the tags in the order they were drawn, so the comparison also catches a tag
        // that is doubled or on the wrong side of another.
        for (const auto& t : ui.texts())
            if (t.text == "Latest" || t.text == "Update" || t.text == "Installed") tags.push_back(t.text);
        EXPECT_EQ(tags, c.tags) << c.installed.value_or("none");
        // The card's source line: the notes' date and their origin.
        EXPECT_TRUE(has("5 Mar 2024 · From the GitLab release"));
    }
    // Still looks at the last case's frame, where 1.0 is installed.
    ASSERT_TRUE(has("Installed"));
    EXPECT_EQ(ui.find_text("Installed")->color, rgb(151, 194, 123));
}

TEST_F(PatchNotesPages, MoreThanFourOlderVersionsHideBehindAButton)
{
    newest(0, "1.5");
    // The newest version does not count as older: of six, five are older, four are listed and one
    // is hidden, hence the singular on the button.
    rows("alpha", {"1.5", "1.4", "1.3", "1.2", "1.1", "1.0"});
    draw_section();
    for (const char* v : {"1.4", "1.3", "1.2", "1.1"}) EXPECT_TRUE(has(v)) << v;
    EXPECT_FALSE(has("1.0"));
    ASSERT_TRUE(has("Show 1 older version"));

    click_section(ui.text_rect("Show 1 older version")->center());
    EXPECT_TRUE(has("1.0"));
    ASSERT_TRUE(has("Show fewer versions"));
    click_section(ui.text_rect("Show fewer versions")->center());
    EXPECT_FALSE(has("1.0"));

    // Seven older ones: the count of the hidden.
    rows("alpha", {"1.5", "1.4", "1.3", "1.2", "1.1", "1.0", "0.9", "0.8"});
    draw_section();
    EXPECT_TRUE(has("Show 3 older versions"));

    // Exactly four older: every row, no button.
    rows("alpha", {"1.5", "1.4", "1.3", "1.2", "1.1"});
    draw_section();
    EXPECT_TRUE(has("1.1"));
    // Searches for a part of the label, which catches the singular and the plural with whatever
    // number.
    for (const auto& t : ui.texts()) EXPECT_EQ(t.text.find("older version"), std::string::npos) << t.text;
    EXPECT_FALSE(has("Show fewer versions"));
}

TEST_F(PatchNotesPages, AnEarlierRowOpensAndClosesOnClick)
{
    newest(0, "1.2");
    rows("alpha", {"1.2", "1.1"});
    // Gives the notes another date than the row, 2 Mar against 1 Mar, so the test can see which
    // one an open row shows.
    notes("alpha", "1.1", "Fixed the jump.", "2 Mar 2024", NotesOrigin::Changelog);
    draw_section();
    EXPECT_TRUE(has("⏵"));
    EXPECT_FALSE(has("Fixed the jump."));
    EXPECT_TRUE(has("1 Mar 2024")); // the row's own date

    click_section(ui.text_rect("1.1")->center());
    EXPECT_TRUE(has("⏷"));
    EXPECT_TRUE(has("Fixed the jump."));
    EXPECT_FALSE(has("2 Mar 2024")); // the row has a date of its own

    click_section(ui.text_rect("1.1")->center());
    EXPECT_FALSE(has("Fixed the jump."));
    // The clicks carried out no loads, so an empty list means the open row asked for none: its
    // notes were already in the records.
    EXPECT_TRUE(actions.empty());
}

// ---- The popup ------------------------------------------------------------------------------

TEST_F(PatchNotesPages, PopupShowsTheAppVersionSourceAndNotes)
{
    show_popup();
    ui.frames(4, popup());
    ASSERT_TRUE(has("What's new in Alpha 1.2"));
    EXPECT_EQ(ui.find_text("What's new in Alpha 1.2")->family, "bold");
    EXPECT_EQ(ui.find_text("What's new in Alpha 1.2")->size, 20);
    // One line made of three parts: the app's name, the notes' date and the words for their
    // origin.
    ASSERT_TRUE(has("Alpha just updated · 5 Mar 2024 · From the GitLab release"));
    EXPECT_EQ(ui.find_text("Alpha just updated · 5 Mar 2024 · From the GitLab release")->color, style::text_dim);
    EXPECT_TRUE(has("Faster loading"));
    // The link is a piece of its own within the list item, so its colour can be checked apart from
    // the text before it.
    EXPECT_EQ(ui.find_text("the coast")->color, style::accent);
    EXPECT_TRUE(has("Got it"));
    EXPECT_TRUE(has("All patch notes"));
    EXPECT_TRUE(actions.empty());
}

// Each way to close the popup pushes one answer, and only "All patch notes" names an app to open.
// The answer is then handled, which has to remove the popup from the next frames.
TEST_F(PatchNotesPages, PopupButtonsEscapeAndBackdropPushTheirAnswer)
{
    struct Case {
        std::string name;
        // Takes the fixture as an argument, so the table's lambdas need no captures.
        std::function<void(PatchNotesPages&)> act;
        std::optional<std::string> open_app;
    };
    const std::vector<Case> cases = {
        {"Got it", [](PatchNotesPages& t) { t.ui.click(t.ui.text_rect("Got it")->center(), t.popup()); }, std::nullopt},
        {"All patch notes",
         [](PatchNotesPages& t) { t.ui.click(t.ui.text_rect("All patch notes")->center(), t.popup()); }, "alpha"},
        {"×", [](PatchNotesPages& t) { t.ui.click(t.ui.text_rect("×")->center(), t.popup()); }, std::nullopt},
        {"Escape", [](PatchNotesPages& t) { t.ui.press_key(ImGuiKey_Escape, t.popup()); }, std::nullopt},
        {"backdrop", [](PatchNotesPages& t) { t.ui.click(ImVec2(8, 8), t.popup()); }, std::nullopt},
    };
    for (const Case& c : cases) {
        show_popup();
        ui.frames(4, popup());
        // Empties the list just before the act, so the count of one below covers the act alone,
        // and a click that answered on both press and release would fail.
        actions.clear();
        ASSERT_TRUE(has("Got it")) << c.name;
        c.act(*this);
        ASSERT_EQ(actions.size(), 1u) << c.name;
        const auto* pushed = actions[0].get<ui::UiAction::PatchNotes>();
        ASSERT_NE(pushed, nullptr) << c.name;
        EXPECT_EQ(pushed->action.open_app, c.open_app) << c.name;

        // Does two things: it checks that only an answer with an app leads to a further action,
        // and it clears the popup record, which the frames below depend on.
        EXPECT_EQ(patch_notes::handle_action(app(), pushed->action).has_value(), c.open_app.has_value()) << c.name;
        actions.clear();
        ui.frames(2, popup());
        EXPECT_FALSE(has("Got it")) << c.name;
        // Handling the answer marked 1.2 as seen; the mark is removed so that the next case starts
        // like the first.
        app().state.patch_notes_seen.clear();
    }
}

TEST_F(PatchNotesPages, PopupWaitsForTheWhatsNewWindowAndHidesAllNotesOnItsOwnPage)
{
    show_popup();
    app().whats_new.shown.reset();
    // Starts the launcher's own window. The popup record stays set all the while, so the popup is
    // held back, not lost, and appears once that window is reset.
    app().whats_new.shown.begin();
    ui.frames(4, popup());
    EXPECT_FALSE(has("Got it"));

    app().whats_new.shown.reset();
    // With the app's page already open, the button leading there has no use, while the rest of the
    // popup stays.
    selected = 0; // Alpha's page is open
    ui.frames(4, popup());
    EXPECT_TRUE(has("Got it"));
    EXPECT_FALSE(has("All patch notes"));

    // The record is still set here as well: a library that is loading is enough to hide the popup.
    app().library.state = ui::LibraryState::Loading{};
    ui.frames(2, popup());
    EXPECT_FALSE(has("Got it"));
}

TEST_F(PatchNotesPages, HandlingTheAnswerMarksTheVersionSeenAndMayOpenThePage)
{
    struct Case {
        std::optional<std::string> open_app;
        std::optional<std::string> opens;
    };
    // No app, a known app, and an id that is not in the library. The last one must open nothing
    // but still close the popup and mark the version.
    for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{"beta", "beta"}, Case{"gone", std::nullopt}}) {
        app().state.patch_notes_seen.clear();
        show_popup("1.2");
        auto follow = patch_notes::handle_action(app(), patch_notes::PatchNotesAction{c.open_app});
        EXPECT_FALSE(app().patch_notes.popup);
        // The mark belongs to the popup's app: in the "beta" case it is still "alpha" that has
        // seen 1.2.
        EXPECT_EQ(app().state.patch_notes_seen.at("alpha"), "1.2");
        ASSERT_EQ(follow.has_value(), c.opens.has_value()) << c.open_app.value_or("none");
        if (c.opens) {
            const auto* open = follow->get<ui::UiAction::OpenApp>();
            ASSERT_NE(open, nullptr);
            EXPECT_EQ(open->app, c.opens);
        }
        // Saved: a fresh read of state.json knows it too.
        EXPECT_EQ(launcher::State::load().patch_notes_seen.at("alpha"), "1.2");
    }
    // Without a popup there is nothing to mark, but the page still opens.
    app().state.patch_notes_seen.clear();
    // The last case in the loop has already taken the popup away, so this answer finds none.
    auto follow = patch_notes::handle_action(app(), patch_notes::PatchNotesAction{"alpha"});
    ASSERT_TRUE(follow);
    EXPECT_TRUE(app().state.patch_notes_seen.empty());
}

// ---- Hover notes ----------------------------------------------------------------------------

TEST_F(PatchNotesPages, HoverNotesShowTheNewestBuildsNotesWhileTheCardIsHovered)
{
    // The card's right edge is at x = 284. A mouse at 286, 2 px outside, still counts as on the
    // card, while one at 290, 6 px outside, does not.
    const toolkit::Rect card{ImVec2(100, 100), ImVec2(284, 346)};
    struct Case {
        std::string name;
        bool hovered;
        ImVec2 mouse;
        bool with_build;
        bool shows;
    };
    rows("alpha", {"1.2"});
    notes("alpha", "1.2", "- Faster loading\n- A new map");
    const std::vector<Case> cases = {
        {"hovered", true, ImVec2(150, 150), true, true},
        {"just outside the edge", true, ImVec2(286, 150), true, true},
        {"too far out", true, ImVec2(290, 150), true, false},
        {"not hovered", false, ImVec2(150, 150), true, false},
        {"no newest build", true, ImVec2(150, 150), false, false},
    };
    for (const Case& c : cases) {
        app().apps[0].newest.reset();
        if (c.with_build) newest(0, "1.2");
        // Filled by hand, since no real card is drawn: hovered and the mouse position can then
        // disagree, and the notes must appear only when both agree.
        ui::Response response;
        response.hovered = c.hovered;
        response.rect = card;
        auto draw = [&](const toolkit::Context& ctx) {
            patch_notes::show_hover_notes({launcher::core_view(app()), app().patch_notes}, ctx, app().apps[0], response,
                                          card, actions);
        };
        ui.mouse_move(c.mouse);
        ui.frames(2, draw);
        EXPECT_EQ(has("Update to 1.2"), c.shows) << c.name;
        if (c.shows) {
            // Searches for a part because the list items are drawn as one text; the check for "A
            // new map" in that same text depends on it.
            const auto* lines = ui.find_text_containing("Faster loading");
            ASSERT_NE(lines, nullptr) << c.name;
            EXPECT_EQ(lines->color, style::text_secondary);
            EXPECT_NE(lines->text.find("A new map"), std::string::npos);
        }
    }
}

TEST_F(PatchNotesPages, HoverNotesSayLoadingWhileTheFetchRuns)
{
    fetch_under_way("alpha");
    // The heading needs only the newest build, so the version is named before any notes have
    // arrived.
    newest(0, "1.3");
    ui::Response response;
    response.hovered = true;
    const toolkit::Rect card{ImVec2(100, 100), ImVec2(284, 346)};
    ui.mouse_move(ImVec2(150, 150));
    ui.frames(2, [&](const toolkit::Context& ctx) {
        patch_notes::show_hover_notes({launcher::core_view(app()), app().patch_notes}, ctx, app().apps[0], response, card,
                                      actions);
    });
    EXPECT_TRUE(has("Update to 1.3"));
    ASSERT_TRUE(has("Loading patch notes…"));
    EXPECT_EQ(ui.find_text("Loading patch notes…")->color, style::text_dim);
}

} // namespace
