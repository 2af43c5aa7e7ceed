// The safety dialogs and menus on headless frames over a hub whose state the test sets: which
// dialog shows, what each pushes, the report dialog's states and the "Report sent" fade.
#include <gtest/gtest.h>

#include <functional>

#include "main/safety_actions.hpp"
#include "social/blocks.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/safety.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/core_parts.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/safety/dialogs.hpp"
#include "ui/safety/dialogs_state.hpp"
#include "ui/safety/menus.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace std::chrono_literals;

// The username is derived from the id, so 106 gives "user106", while the tests look people up on
// screen by display name.
social::UserSummary someone(std::int64_t id, std::string name)
{
    social::UserSummary u;
    u.id = id;
    u.username = "user" + std::to_string(id);
    u.display_name = std::move(name);
    return u;
}

// Each row clears the flag that won the row before, so the table proves the order of precedence
// and not just which dialogs can open. The last row has nothing set and must give None.
TEST(SafetyRules, TheBlockConfirmationHidesTheReportWhichHidesTheBlockedList)
{
    struct C {
        bool block, report, list;
        safety::OpenDialog open;
    };
    using D = safety::OpenDialog;
    for (C c : {C{true, true, true, D::ConfirmBlock}, C{false, true, true, D::Report}, C{false, false, true, D::BlockedList},
                C{false, false, false, D::None}}) {
        safety::Dialogs dialogs;
        if (c.block) dialogs.confirm_block = someone(1, "A");
        if (c.report) dialogs.report_form = safety::ReportForm{};
        dialogs.blocked_list_open = c.list;
        EXPECT_EQ(safety::open_dialog(dialogs), c.open);
    }
}

TEST(SafetyRules, TheReportSentNoticeFades)
{
    struct C {
        std::chrono::milliseconds at;
        std::optional<float> opacity;
    };
    // Opacity climbs over the first 200 ms, so 100 ms gives 0.5, then holds at 1. At 3850 ms it is
    // back to 0.5, which fits a linear fall over the last 300 ms. At 4000 ms the result is empty
    // rather than 0, which tells the caller there is no notice left to draw.
    for (C c : {C{0ms, 0.0f}, C{100ms, 0.5f}, C{200ms, 1.0f}, C{3000ms, 1.0f}, C{3850ms, 0.5f}, C{4000ms, std::nullopt}}) {
        SCOPED_TRACE(c.at.count());
        const auto opacity = safety::report_sent_opacity(c.at);
        // Both sides must agree on being empty before the values are read, because c.opacity is
        // dereferenced whenever the result holds a value.
        ASSERT_EQ(opacity.has_value(), c.opacity.has_value());
        if (opacity) {
            EXPECT_NEAR(*opacity, *c.opacity, 1e-4);
        }
    }
}

TEST(SafetyRules, TheBlockedListsHeightAndTheBlockItemsName)
{
    EXPECT_EQ(safety::blocked_list_height(400, 1000), 120);
    EXPECT_EQ(safety::blocked_list_height(800, 1000), 360);
    // The second argument caps the height: with 800 first, 1000 leaves 360 but 106 brings the
    // result down to 106.
    EXPECT_EQ(safety::blocked_list_height(800, 106), 106);
    EXPECT_EQ(safety::block_item_label("Ann Lee"), "Block Ann");
    // The name is cut at the first space, not at the hyphen. This one has 15 characters but 18
    // bytes in UTF-8, and it must come through whole.
    EXPECT_EQ(safety::block_item_label("Ämilia-Ångström Park"), "Block Ämilia-Ångström");
    EXPECT_EQ(safety::block_item_label("Bartholomewsworth Jones"), "Block Bartholomewsworth Jones") << "17 characters";
}

// Draws the dialogs without a window and records what they push. Nothing here applies the recorded
// actions, so a test changes the dialogs or the hub state itself and then draws again. Actions
// also pile up over frames, which is why tests clear them before a step that reads index 0.
struct SafetyUi : ::testing::Test {
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    ui::Actions actions;

    // The hub has to be built before a test runs, since hub() dereferences the optional without
    // checking it.
    SafetyUi()
    {
        core.hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>("t"); }, "", util::Repaint{});
    }
    hub::Hub& hub() { return *core.hub; }
    safety::Dialogs& dialogs() { return own; }
    safety::Dialogs own; // the dialogs' record, as the window keeps it
    // Changes the hub state in place. The dialogs read it when drawn, so a test must run a frame
    // before it looks for the effect.
    template <class F>
    void state(F&& f)
    {
        hub().shared()->with(std::forward<F>(f));
    }
    // The closure reads the dialogs and takes a new core view on each call, so one made before a
    // change still draws the current state. It captures this and must not outlive the fixture.
    toolkit::Headless::Draw draw()
    {
        return [this](const toolkit::Context& ctx) { safety::draw_dialogs(own, core.view(), ctx, actions); };
    }
    // Gives the i-th action as an A, or null when the index is past the end, the action is not a
    // safety one, it carries nothing, or it holds another kind. The pointer leads into the
    // recorded action, so use it before actions is cleared or grows.
    template <class A>
    const A* pushed(std::size_t i) const
    {
        if (i >= actions.size()) return nullptr;
        const auto* s = actions[i].get<launcher::UiAction::Safety>();
        return s && s->action ? s->action->get<A>() : nullptr;
    }
    // The target is the same person each time, so tests can search for fixed texts. Leaving out
    // the reason gives the form in which the dialog still asks for one.
    safety::ReportForm form(social::ReportKind kind, std::optional<social::ReportReason> reason = std::nullopt)
    {
        safety::ReportForm f;
        f.target = someone(106, "Noor Haddad");
        f.kind = kind;
        f.reason = reason;
        return f;
    }
};

TEST_F(SafetyUi, OnlyTheTopmostDialogIsDrawn)
{
    dialogs().confirm_block = someone(106, "Noor Haddad");
    dialogs().report_form = form(social::ReportKind::Profile);
    dialogs().blocked_list_open = true;
    // Dear ImGui fits a window to the content of its previous frame, so a new dialog needs a
    // second frame before its layout can be relied on.
    ui.frames(2, draw());
    EXPECT_NE(ui.find_text("Block Noor Haddad?"), nullptr);
    EXPECT_EQ(ui.find_text("Report Noor Haddad"), nullptr);
    EXPECT_EQ(ui.find_text("Blocked users"), nullptr);
    ui.press_key(ImGuiKey_Escape, draw());
    ASSERT_FALSE(actions.empty());
    // Escape must reach the dialog that is drawn: with all three open, the first action cancels
    // the block and leaves the report alone.
    EXPECT_TRUE(pushed<safety::SafetyAction::CancelBlock>(0));

    // The pushed CancelBlock changed nothing by itself, so the confirmation is removed by hand to
    // uncover the report underneath.
    dialogs().confirm_block.reset();
    actions.clear();
    ui.frames(2, draw());
    EXPECT_NE(ui.find_text("Report Noor Haddad"), nullptr);
    EXPECT_EQ(ui.find_text("Blocked users"), nullptr);
}

TEST_F(SafetyUi, TheReportDialogsStates)
{
    dialogs().report_form = form(social::ReportKind::Comment);
    ui.frames(2, draw());
    EXPECT_NE(ui.find_text("Report Noor Haddad's comment"), nullptr);
    EXPECT_NE(ui.find_text("Pick a reason first."), nullptr);
    EXPECT_NE(ui.find_text("Self-harm or suicide"), nullptr);
    EXPECT_EQ(ui.find_text("Cheating"), nullptr) << "comments offer seven reasons";
    // The click only pushes SetReason. The form keeps its empty reason until the test sets it
    // further down.
    ui.click(ui.text_rect("Spam or scams")->center(), draw());
    ASSERT_TRUE(pushed<safety::SafetyAction::SetReason>(0));
    EXPECT_EQ(pushed<safety::SafetyAction::SetReason>(0)->reason, social::ReportReason::Spam);

    // Send carries the form as the dialog holds it.
    actions.clear();
    dialogs().report_form->reason = social::ReportReason::Spam;
    ui.frames(2, draw());
    ASSERT_TRUE(ui.text_rect("Send report"));
    ui.click(ui.text_rect("Send report")->center(), draw());
    const auto* send = pushed<safety::SafetyAction::SendReport>(0);
    ASSERT_TRUE(send);
    // The whole form is compared, so target, kind and reason must all travel with the action.
    EXPECT_EQ(send->form, *dialogs().report_form);

    // Sending: Escape leaves it open and the button reads "Sending…".
    actions.clear();
    // Progress lives in the hub state and not in the form, so the open dialog changes without its
    // own record being touched.
    state([](hub::HubState& s) { s.report_sending = true; });
    ui.frames(2, draw());
    EXPECT_NE(ui.find_text("Sending…"), nullptr);
    ui.press_key(ImGuiKey_Escape, draw());
    EXPECT_TRUE(actions.empty());

    // Refused: the sentence under the form, which stays open.
    state([](hub::HubState& s) {
        s.report_sending = false;
        // The expected text is the dialog's own "Couldn't send it: " followed by the sentence for
        // this refusal.
        s.report_status = hub::ReportFailed{hub::too_many_reports};
    });
    ui.frames(2, draw());
    EXPECT_NE(ui.find_text("Couldn't send it: You've sent a lot of reports. Try again later."), nullptr);
    // A failure must not push CloseReport, or the form would be lost before a second try.
    EXPECT_TRUE(actions.empty());

    // Sent: closed in the same frame, and the notice shows.
    state([this](hub::HubState& s) { s.report_status = hub::ReportSent{hub().shared()->now() - 1s}; }); // faded in
    // A report sent one second ago falls between 200 ms and 3000 ms, where the notice is fully
    // opaque. A single frame is enough to prove that the dialog asks to close in the first draw
    // that sees the result.
    ui.frame(draw());
    ASSERT_FALSE(actions.empty());
    EXPECT_TRUE(pushed<safety::SafetyAction::CloseReport>(0));
    dialogs().report_form.reset(); // as the drain does
    ui.frame(draw());                 // the notice's window lays itself out first
    EXPECT_NE(ui.find_text("Report sent"), nullptr);
}

TEST_F(SafetyUi, TheDialogButtonsShareOneLine)
{
    struct C {
        std::string name;
        std::function<void()> open;
        const char* primary;
    };
    const std::vector<C> cases = {
        {"report", [&] { dialogs().report_form = form(social::ReportKind::Profile, social::ReportReason::Hate); },
         "Send report"},
        {"block", [&] { dialogs().confirm_block = someone(106, "Noor Haddad"); }, "Block"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        // The report form from the first case is still set when the second opens its confirmation.
        // That works because the confirmation hides the report, so just one "Cancel" is on screen.
        c.open();
        ui.frames(2, draw());
        const auto primary = ui.text_rect(c.primary);
        const auto cancel = ui.text_rect("Cancel");
        ASSERT_TRUE(primary && cancel);
        // Centres are compared with a tolerance of 1.5 because the labels may differ slightly in
        // height. The next check puts Cancel wholly to the left of the main button.
        EXPECT_NEAR(cancel->center().y, primary->center().y, 1.5);
        EXPECT_LT(cancel->max.x, primary->min.x);
    }
}

// The block list starts out unfetched, and that counts as not blocked, so the box is offered. Once
// the list holds id 106, the same form is drawn without it.
TEST_F(SafetyUi, TheAlsoBlockBoxOnlyForPeopleNotBlocked)
{
    dialogs().report_form = form(social::ReportKind::Profile, social::ReportReason::Hate);
    ui.frames(2, draw());
    EXPECT_NE(ui.find_text("Also block Noor Haddad"), nullptr);
    state([](hub::HubState& s) { s.blocks = std::vector<social::Blocked>{{someone(106, "Noor Haddad"), 1}}; });
    ui.frames(2, draw());
    EXPECT_EQ(ui.find_text("Also block Noor Haddad"), nullptr);
}

TEST_F(SafetyUi, TheBlockedUsersDialog)
{
    dialogs().blocked_list_open = true;
    ui.frames(2, draw());
    EXPECT_NE(ui.find_text("Loading…"), nullptr) << "never fetched";
    state([](hub::HubState& s) {
        // An engaged but empty list means fetched with nobody in it, unlike the unset one above,
        // which reads as loading. The error appears beside the empty text and does not replace it.
        s.blocks.emplace();
        s.blocks_error = "Couldn't reach the server.";
    });
    ui.frames(2, draw());
    EXPECT_NE(ui.find_text("You haven't blocked anyone."), nullptr);
    EXPECT_NE(ui.find_text("Couldn't reach the server."), nullptr);
    state([](hub::HubState& s) {
        s.blocks = std::vector<social::Blocked>{{someone(107, "Kai"), 0}};
        // A pending block for 108 stands next to the listed 107, and the Unblock that is clicked
        // must still name 107.
        s.blocking.push_back(hub::PendingBlock{108, true, true});
    });
    ui.frames(2, draw());
    EXPECT_NE(ui.find_text("Kai"), nullptr);
    ui.click(ui.text_rect("Unblock")->center(), draw());
    ASSERT_FALSE(actions.empty());
    ASSERT_TRUE(pushed<safety::SafetyAction::Unblock>(0));
    EXPECT_EQ(pushed<safety::SafetyAction::Unblock>(0)->user, 107);
    actions.clear();
    ui.click(ui.text_rect("Done")->center(), draw());
    ASSERT_TRUE(pushed<safety::SafetyAction::ShowBlockedList>(0));
    // Opening and closing share one action, so the flag has to be checked as well as the type.
    EXPECT_FALSE(pushed<safety::SafetyAction::ShowBlockedList>(0)->open);
}

TEST_F(SafetyUi, TheMenusItems)
{
    struct C {
        social::ReportKind kind;
        const char* report;
    };
    for (C c : {C{social::ReportKind::Comment, "Report comment…"}, C{social::ReportKind::Review, "Report review…"},
                C{social::ReportKind::Profile, "Report…"}}) {
        // The menu items are drawn straight into the frame, with no popup to open first. Only the
        // report label depends on the kind; the block item uses the first name for all three.
        ui.frames(2, [&](const toolkit::Context& ctx) {
            safety::draw_report_menu(hub(), ctx, someone(106, "Noor Haddad"), form(c.kind), actions);
        });
        EXPECT_NE(ui.find_text(c.report), nullptr) << c.report;
        EXPECT_NE(ui.find_text("Block Noor"), nullptr);
    }
    // With 106 in the list, the user menu shows "Blocked" and offers Unblock.
    state([](hub::HubState& s) { s.blocks = std::vector<social::Blocked>{{someone(106, "Noor Haddad"), 1}}; });
    ui.frames(2, [&](const toolkit::Context& ctx) { safety::draw_user_menu(hub(), someone(106, "Noor Haddad"), ctx, actions); });
    EXPECT_NE(ui.find_text("Blocked"), nullptr);
    ui.click(ui.text_rect("Unblock")->center(),
             [&](const toolkit::Context& ctx) { safety::draw_user_menu(hub(), someone(106, "Noor Haddad"), ctx, actions); });
    ASSERT_TRUE(pushed<safety::SafetyAction::Unblock>(0));
}

TEST_F(SafetyUi, TheSuspendedScreenFollowsTheHub)
{
    // Starts as true so that the false expected below can only come from the call.
    bool shown = true;
    ui.frame([&](const toolkit::Context& ctx) { shown = safety::draw_suspended_screen(core.view(), ctx, actions); });
    EXPECT_FALSE(shown);
    // This sets a ban that has no end time, which differs from having no ban: the screen shows and
    // reads "until further notice".
    state([](hub::HubState& s) { s.ban = std::optional<std::uint64_t>{}; });
    ui.frames(2, [&](const toolkit::Context& ctx) { shown = safety::draw_suspended_screen(core.view(), ctx, actions); });
    EXPECT_TRUE(shown);
    EXPECT_NE(ui.find_text("until further notice"), nullptr);
}

} // namespace
