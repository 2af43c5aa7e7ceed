// The safety actions performed after the frame through the window's drain (the dialogs' own
// record, blocks and reports sent) and the rules that turn a report form into the body of
// POST /v1/reports.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_social.hpp"
#include "json/write.hpp"
#include "main/app.hpp"
#include "main/safety_actions.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/app_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using safety::ReportForm;
using social::ReportKind;
using social::ReportReason;

social::UserSummary reported(std::int64_t id, std::string name)
{
    social::UserSummary u;
    u.id = id;
    u.username = name;
    u.display_name = name;
    return u;
}

// Fills in just what the kind needs: a review names its app, a comment its id, and a profile
// neither. The target's id 106 is the one that the expected bodies and the block paths use.
ReportForm form_of(ReportKind kind, std::optional<ReportReason> reason, std::string details = "")
{
    ReportForm form;
    form.target = reported(106, "Noor");
    form.kind = kind;
    if (kind == ReportKind::Review) form.app = "starfall";
    if (kind == ReportKind::Comment) form.ref_id = 77;
    form.reason = reason;
    form.details = std::move(details);
    return form;
}

// The body as JSON (its key order is the writer's business), or "none".
nlohmann::json body_of(const std::optional<social::Report>& report)
{
    // A JSON string can't equal a report object, so a refused form and a body are never taken for
    // each other.
    if (!report) return "none";
    return nlohmann::json::parse(json::write(report->serialize()).value());
}

TEST(ReportRequest, TheBodyForEachForm)
{
    struct C {
        std::string name;
        ReportForm form;
        // The expected JSON text, or the word none when the form must not be sent.
        std::string body;
    };
    const std::string thousand(1000, 'x');
    std::string thousand_wide;
    for (int i = 0; i < 1000; ++i) thousand_wide += "é";
    // Details are trimmed before they are counted: 1000 letters with a blank at both ends are 1002
    // characters and still pass. The limit counts characters and not bytes, so 1000 two-byte
    // letters pass as 2000 bytes, while 1000 letters and one more are refused. The wide space and
    // line break of the comment case trim to nothing, and the details key is then left out.
    const std::vector<C> cases = {
        {"profile", form_of(ReportKind::Profile, ReportReason::Spam, "  ads  "),
         R"({"target_user":106,"kind":"profile","reason":"spam","details":"ads"})"},
        {"a name or picture goes out as kind name", form_of(ReportKind::Profile, ReportReason::Inappropriate),
         R"({"target_user":106,"kind":"name","reason":"inappropriate"})"},
        {"review carries the app", form_of(ReportKind::Review, ReportReason::Hate),
         R"({"target_user":106,"kind":"review","app":"starfall","reason":"hate"})"},
        {"comment carries its id", form_of(ReportKind::Comment, ReportReason::SelfHarm, "\u3000\n"),
         R"({"target_user":106,"kind":"comment","ref_id":77,"reason":"self_harm"})"},
        {"no reason yet", form_of(ReportKind::Profile, std::nullopt), "none"},
        {"1000 characters after trimming", form_of(ReportKind::Profile, ReportReason::Other, " " + thousand + " "),
         R"({"target_user":106,"kind":"profile","reason":"other","details":")" + thousand + R"("})"},
        {"1000 two-byte characters", form_of(ReportKind::Profile, ReportReason::Other, thousand_wide),
         R"({"target_user":106,"kind":"profile","reason":"other","details":")" + thousand_wide + R"("})"},
        {"1001 characters", form_of(ReportKind::Profile, ReportReason::Other, thousand + "é"), "none"},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.name);
        // The word none isn't valid JSON, so it is wrapped as a string instead of being parsed.
        EXPECT_EQ(body_of(safety::report_request(c.form)),
                  c.body == "none" ? nlohmann::json("none") : nlohmann::json::parse(c.body));
    }
}

TEST(ReportRequest, ProfilesOfferEveryReasonAndWritingsSeven)
{
    EXPECT_EQ(safety::report_reasons(ReportKind::Profile).size(), 10u);
    const std::vector<ReportReason> writings = {ReportReason::Harassment, ReportReason::Hate,     ReportReason::Sexual,
                                                ReportReason::Violence,   ReportReason::SelfHarm, ReportReason::Spam,
                                                ReportReason::Other};
    // The vectors are compared element by element, so the order of the reasons is checked along
    // with the choice.
    EXPECT_EQ(safety::report_reasons(ReportKind::Review), writings);
    EXPECT_EQ(safety::report_reasons(ReportKind::Comment), writings);
    EXPECT_EQ(safety::reason_label(ReportReason::Impersonation), "Pretending to be someone else");
}

// Sends safety actions the way the window does and lets a test look at the dialogs afterwards. The
// app and the dialog record live as long as the test, so what one act opens, the next one finds.
struct SafetyActions : ::testing::Test {
    fakes::FakeSocial social;
    toolkit::Headless ui;
    test::AppFixture fx{ui.ctx()};

    SafetyActions()
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        app().hub.emplace(social.url(), [] { return std::optional<std::string>("token"); }, "", util::Repaint{});
    }
    launcher::LauncherApp& app() { return fx.app(); }
    // A reference into the record that act hands to the drain, so each read shows the state after
    // the latest action.
    safety::Dialogs& dialogs() { return own.social.safety; }
    // Takes any one alternative of SafetyAction, wraps it as the shared constant a UI action
    // carries, and applies it at once as a list of one.
    template <class A>
    void act(A a)
    {
        const auto action = std::make_shared<const safety::SafetyAction>(safety::SafetyAction{std::move(a)});
        test::apply_actions(app(), own, {launcher::UiAction::Safety{action}});
    }
    ui::FrameUi own;
};

// Follows one report from actions without a dialog, through filling in and sending, to a second
// form that is opened and closed.
TEST_F(SafetyActions, TheReportDialogsLife)
{
    using A = safety::SafetyAction;
    act(A::SetReason{ReportReason::Spam}); // no dialog: ignored
    act(A::SendReport{ReportForm{}});
    EXPECT_FALSE(dialogs().report_form);

    // Plants a failure from an earlier report, so the Idle seen after opening shows that the
    // status was reset.
    app().hub->shared()->with([](hub::HubState& s) { s.report_status = hub::ReportFailed{"old"}; });
    act(A::OpenReport{form_of(ReportKind::Profile, std::nullopt)});
    EXPECT_EQ(app().hub->report_status().kind, hub::ReportStatus::Kind::Idle);
    act(A::SendReport{*dialogs().report_form}); // no reason: nothing is sent
    EXPECT_EQ(app().hub->report_status().kind, hub::ReportStatus::Kind::Idle);

    act(A::SetReason{ReportReason::Harassment});
    act(A::SetDetails{"mean"});
    act(A::SetAlsoBlock{true});
    // The held answer must be scripted before SendReport. Otherwise the block could be answered,
    // and stop being pending, before the check that follows the send.
    const auto block_held = std::make_shared<fakes::Hold>();
    social.script("PUT", "/v1/blocks/106", fakes::held_reply(block_held));
    ASSERT_TRUE(dialogs().report_form);
    EXPECT_EQ(dialogs().report_form->reason, ReportReason::Harassment);
    EXPECT_EQ(dialogs().report_form->details, "mean");
    act(A::SendReport{*dialogs().report_form});
    EXPECT_TRUE(app().hub->is_block_pending(106)); // blocked first
    // The report arrives although the answer to the block is still held, so sending it doesn't
    // wait for the block to be confirmed.
    ASSERT_TRUE(social.wait_for_request("POST", "/v1/reports"));
    ASSERT_TRUE(social.wait_for_request("PUT", "/v1/blocks/106"));
    block_held->release();
    EXPECT_TRUE(dialogs().report_form); // the dialog closes itself once it sees Sent

    // The form before had also_block set. The new one starts with it off, so the choice doesn't
    // carry over to another report.
    act(A::OpenReport{form_of(ReportKind::Comment, std::nullopt)}); // replaces the open form
    EXPECT_EQ(dialogs().report_form->kind, ReportKind::Comment);
    EXPECT_FALSE(dialogs().report_form->also_block);
    act(A::CloseReport{});
    EXPECT_FALSE(dialogs().report_form);
}

TEST_F(SafetyActions, TheBlockConfirmationAndTheBlockedList)
{
    using A = safety::SafetyAction;
    // The block's answer waits until its pending state has been looked at: on a busy machine
    // the request could otherwise be answered before the next line runs.
    const auto block_held = std::make_shared<fakes::Hold>();
    social.script("PUT", "/v1/blocks/106", fakes::held_reply(block_held));
    act(A::ConfirmBlock{reported(106, "Noor")});
    act(A::ConfirmBlock{reported(107, "Kai")}); // replaces
    // One question is open at a time: the second person has taken the place of the first, with
    // nothing sent for either.
    EXPECT_EQ(dialogs().confirm_block->id, 107);
    act(A::CancelBlock{});
    EXPECT_FALSE(dialogs().confirm_block);
    // Opened again after the cancel, so that Block is seen to close the question itself.
    act(A::ConfirmBlock{reported(106, "Noor")});
    act(A::Block{reported(106, "Noor")});
    EXPECT_FALSE(dialogs().confirm_block);
    EXPECT_TRUE(app().hub->is_block_pending(106));
    act(A::ShowBlockedList{true});
    EXPECT_TRUE(dialogs().blocked_list_open);
    act(A::ShowBlockedList{false});
    EXPECT_FALSE(dialogs().blocked_list_open);
    // Makes sure the request has reached the fake server before its answer is let go.
    ASSERT_TRUE(social.wait_for_request("PUT", "/v1/blocks/106"));
    block_held->release();

    // A dialog belongs to the hub it was opened with; without a hub the actions are discarded.
    act(A::ConfirmBlock{reported(107, "Kai")});
    // The hub goes while the question is still open, which leaves a dialog whose hub no longer
    // exists.
    app().hub.reset();
    // Unblocking 106 has nothing to do with the open question about 107. It shows that any next
    // action clears the dialogs once the hub is gone, even though the action itself is dropped.
    act(A::Unblock{106});
    EXPECT_FALSE(dialogs().confirm_block);
    // With no hub, opening is discarded too, so no question appears that couldn't be answered.
    act(A::ConfirmBlock{reported(107, "Kai")});
    EXPECT_FALSE(dialogs().confirm_block);
}

} // namespace
