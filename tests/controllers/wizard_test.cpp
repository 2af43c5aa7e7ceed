/*
 * Drives the pad setup wizard one frame at a time: each call to wizard_frame gets the wizard, that
 * frame's raw pad events, the keys pressed and an explicit time, and returns whether the wizard
 * runs on, is cancelled or asks to save. The wizard lives in a std::optional that wizard_frame
 * empties on cancel, so a test must check it before dereferencing it again. State carries over
 * from frame to frame in `capture`, which makes the order of the calls part of each test. The
 * later tests check pure lookups: the pad figure for each step, and the texts and layout searches
 * of the controller settings.
 */
#include "controllers/wizard.hpp"

#include <gtest/gtest.h>

#include "controllers/labels.hpp"

namespace controllers {
namespace {

using namespace std::chrono_literals;
// Times in the wizard tests are offsets from this fixed point, so a 60 s wait is tested without
// sleeping.
const pad::Time start = pad::Time{} + 100s;
const WizardKeys no_keys{};
const WizardKeys key_s{.s = true};
const WizardKeys key_enter{.enter = true};
const WizardKeys key_escape{.escape = true};
const WizardKeys key_backspace{.backspace = true};

// The first step's 10 s count from `at`.
std::optional<SetupWizard> started(pad::Time at = start)
{
    pad::ConnectedPad pad;
    pad.name = "Arcade Stick";
    return new_wizard(pad, std::nullopt, at);
}

RawPadInput press(int id) { return raw::Button{id, true}; }
RawPadInput release(int id) { return raw::Button{id, false}; }

TEST(WizardTimers, AStepLeftAloneIsSkippedAndTheNextOneCancels)
{
    auto w = started();
    // One millisecond short of the limit nothing changes; the skip comes at exactly 10 s.
    EXPECT_EQ(wizard_frame(w, {}, no_keys, start + 9999ms), WizardOutcome::Running);
    EXPECT_EQ(w->capture.step, 0);
    EXPECT_EQ(wizard_frame(w, {}, no_keys, start + 10s), WizardOutcome::Running);
    EXPECT_EQ(w->capture.step, 1) << "skipped at 10 s";
    EXPECT_EQ(w->capture.step_started, start + 10s);
    EXPECT_EQ(w->capture.idle_skips, 1);
    // Only 9 s into step 1, because the skip restarted the step time at 10 s. Its own limit is
    // therefore reached at 20 s.
    EXPECT_EQ(wizard_frame(w, {}, no_keys, start + 19s), WizardOutcome::Running);
    EXPECT_EQ(wizard_frame(w, {}, no_keys, start + 20s), WizardOutcome::Cancelled);
    EXPECT_FALSE(w) << "a second expiry in a row ends the wizard";
}

TEST(WizardTimers, AKeyOrAnAnswerBetweenExpiriesKeepsItRunning)
{
    // S after the first expiry resets the count: the next expiry only skips.
    auto w = started();
    wizard_frame(w, {}, no_keys, start + 10s);
    // S leaves step 1 at 12 s, so step 2 expires at 22 s. With the count back at 0, that expiry is
    // a first one again and skips instead of cancelling.
    wizard_frame(w, {}, key_s, start + 12s);
    EXPECT_EQ(w->capture.step, 2);
    EXPECT_EQ(w->capture.idle_skips, 0);
    EXPECT_EQ(wizard_frame(w, {}, no_keys, start + 22s), WizardOutcome::Running);
    EXPECT_EQ(w->capture.step, 3);

    // An answer does the same.
    auto a = started();
    wizard_frame(a, {}, no_keys, start + 10s); // step 0 skipped
    EXPECT_EQ(wizard_frame(a, {press(3)}, no_keys, start + 11s), WizardOutcome::Running);
    EXPECT_EQ(a->capture.step, 2) << "step 1 answered";
    EXPECT_EQ(a->capture.idle_skips, 0);
    // The release arrives in the very frame in which step 2 expires (11 s + 10 s). It neither
    // answers the step nor holds off the skip.
    EXPECT_EQ(wizard_frame(a, {release(3)}, no_keys, start + 21s), WizardOutcome::Running);
    EXPECT_EQ(a->capture.step, 3);
}

TEST(WizardTimers, CountdownReadsTenThenOneThenNothing)
{
    const auto w = started();
    // Remaining time is rounded up to whole seconds: at 1 ms there are 9999 ms left, shown as 10,
    // and at 9999 ms the last millisecond still shows 1. Past the limit it stays at 0 instead of
    // going negative.
    const struct {
        std::chrono::milliseconds at;
        int left;
    } cases[] = {{0ms, 10}, {1ms, 10}, {999ms, 10}, {1000ms, 9}, {9000ms, 1}, {9999ms, 1}, {10s, 0}, {25s, 0}};
    for (const auto& c : cases) EXPECT_EQ(seconds_left(w->capture, start + c.at), c.left) << c.at.count() << " ms";
}

TEST(WizardFlow, SkipBackAndTheReview)
{
    auto w = started();
    // Steps run from 0 to 19, so 19 presses reach the last one and the twentieth opens the review.
    // Frames may share one time; a key press needs no time to pass.
    for (int i = 0; i < 19; ++i) wizard_frame(w, {}, key_s, start);
    EXPECT_EQ(w->capture.step, 19);
    wizard_frame(w, {}, key_s, start + 1s);
    EXPECT_TRUE(at_review(*w));
    wizard_frame(w, {}, key_s, start + 2s);
    EXPECT_EQ(w->capture.step, kReviewStep) << "S at the review does nothing";
    // The review has no idle timer.
    EXPECT_EQ(wizard_frame(w, {}, no_keys, start + 60s), WizardOutcome::Running);
    ASSERT_TRUE(w);

    wizard_skip(*w, start + 61s);
    EXPECT_EQ(w->capture.step, kReviewStep) << "Skip at the review only restarts the step time";
    EXPECT_EQ(w->capture.step_started, start + 61s);

    wizard_frame(w, {}, key_backspace, start + 62s);
    EXPECT_EQ(w->capture.step, 19);
    // More calls than there are steps: 19 reach step 0 and the other six must leave it there.
    for (int i = 0; i < 25; ++i) wizard_back(*w, start + 63s);
    EXPECT_EQ(w->capture.step, 0) << "never below step 0";
}

TEST(WizardFlow, BackForgetsTheAnswerOfTheStepReturnedTo)
{
    auto w = started();
    wizard_frame(w, {press(0)}, no_keys, start);
    // One frame carries the release of the last button and the press of the next, and still counts
    // as a single answer.
    wizard_frame(w, {release(0), press(1)}, no_keys, start);
    wizard_frame(w, {release(1), press(2)}, no_keys, start);
    ASSERT_EQ(w->capture.step, 3);
    ASSERT_EQ(w->capture.answers.size(), 3u);
    wizard_back(*w, start + 1s);
    EXPECT_EQ(w->capture.step, 2);
    // Going from step 3 back to step 2 drops answer 2 alone, and answer_of returns null for a step
    // without one. Answers 0 and 1 stay, which is all that can_save asks for.
    EXPECT_EQ(answer_of(w->capture, 2), nullptr);
    ASSERT_NE(answer_of(w->capture, 1), nullptr);
    EXPECT_EQ(binding_text(*answer_of(w->capture, 1)), "b1");
    EXPECT_TRUE(can_save(w->capture));
}

TEST(WizardFlow, SavingNeedsTheFirstTwoAnswers)
{
    // Only step 0 answered: Enter at the review does nothing, the wizard goes on.
    auto w = started();
    // Button 4 answers step 0; the S presses below then pass step 1 without an answer, so can_save
    // stays false.
    wizard_frame(w, {press(4)}, no_keys, start);
    wizard_frame(w, {release(4)}, no_keys, start);
    while (!at_review(*w)) wizard_frame(w, {}, key_s, start);
    EXPECT_FALSE(can_save(w->capture));
    EXPECT_EQ(wizard_frame(w, {}, key_enter, start + 1s), WizardOutcome::Running);
    ASSERT_TRUE(w);

    // Both answered: Enter, or the pad's own A at the review, asks to save.
    auto ok = started();
    // Buttons 4 and 5 answer steps 0 and 1, the A and B steps. The review reads the pad through
    // these fresh answers, which is why press(4) below saves and press(5) goes back.
    wizard_frame(ok, {press(4)}, no_keys, start);
    wizard_frame(ok, {release(4), press(5)}, no_keys, start);
    wizard_frame(ok, {release(5)}, no_keys, start);
    while (!at_review(*ok)) wizard_frame(ok, {}, key_s, start);
    EXPECT_EQ(wizard_frame(ok, {}, key_enter, start + 1s), WizardOutcome::Save);
    ASSERT_TRUE(ok) << "the caller saves and ends it";
    EXPECT_EQ(wizard_frame(ok, {press(4)}, no_keys, start + 2s), WizardOutcome::Save) << "A on the pad";
    // B on the pad goes back to step 19.
    wizard_frame(ok, {release(4)}, no_keys, start + 3s);
    EXPECT_EQ(wizard_frame(ok, {press(5)}, no_keys, start + 4s), WizardOutcome::Running);
    EXPECT_EQ(ok->capture.step, 19);
}

TEST(WizardFlow, EscapeCancelsBeforeAnythingElse)
{
    auto w = started();
    // Both keys come in one frame: Escape wins, and the wizard is gone rather than moved on to
    // step 1.
    EXPECT_EQ(wizard_frame(w, {}, WizardKeys{.escape = true, .s = true}, start), WizardOutcome::Cancelled);
    EXPECT_FALSE(w);
    EXPECT_EQ(wizard_frame(w, {}, key_escape, start), WizardOutcome::Cancelled) << "no wizard: nothing to do";
}

TEST(WizardFigure, EachStepLightsItsOwnControl)
{
    namespace held = pad::held;
    // Indexed by step number, so the order here is the order in which the wizard asks for the
    // controls.
    const std::uint32_t bits[] = {held::A,          held::B,           held::X,        held::Y,
                                  held::LeftBumper, held::RightBumper, held::LeftTrigger, held::RightTrigger,
                                  held::Back,       held::Start,       held::LeftStick,  held::RightStick,
                                  held::DpadUp,     held::DpadDown,    held::DpadLeft,   held::DpadRight};
    for (int step = 0; step < 16; ++step) {
        const pad::ConnectedPad p = step_figure_pad(step);
        EXPECT_EQ(p.buttons, bits[step]) << step;
        // A trigger step sets the analogue value as well as the held bit; at every other button
        // step both triggers must rest at 0.
        EXPECT_EQ(p.left_trigger, step == 6 ? 1.0f : 0.0f) << step;
        EXPECT_EQ(p.right_trigger, step == 7 ? 1.0f : 0.0f) << step;
        EXPECT_EQ(p.left_x, 0.0f);
    }
    // Stick steps move one axis to its end and hold no button. Comparing all four axes at once
    // also catches a step that moves the wrong stick.
    const struct {
        int step;
        float lx, ly, rx, ry;
    } sticks[] = {{16, -1, 0, 0, 0}, {17, 0, 1, 0, 0}, {18, 0, 0, -1, 0}, {19, 0, 0, 0, 1}};
    for (const auto& s : sticks) {
        const pad::ConnectedPad p = step_figure_pad(s.step);
        EXPECT_EQ(p.buttons, 0u);
        EXPECT_EQ(std::tuple(p.left_x, p.left_y, p.right_x, p.right_y), std::tuple(s.lx, s.ly, s.rx, s.ry)) << s.step;
    }
}

// ---- labels ----------------------------------------------------------------------------------

TEST(ControllerLabels, OptionValues)
{
    using R = OptionRow;
    using F = pad::PadFamily;
    // Left at its defaults, swap_confirm has no value of its own, so its label depends on the pad
    // family: On for Nintendo, Off for PlayStation. An explicit true or false overrides the
    // family.
    EffectiveInput defaults;
    EffectiveInput custom;
    custom.fullscreen = false;
    custom.start_in_controller_mode = true;
    custom.invert_y = true;
    custom.deadzone = 0.3f;
    // Zero rumble reads "Off", not "0%".
    custom.rumble = 0.0f;
    custom.swap_confirm = false;
    custom.glyphs = GlyphStyle::PlayStation;
    EffectiveInput half = defaults;
    half.rumble = 0.55f;
    half.deadzone = 0.05f;
    half.swap_confirm = true;
    const struct {
        R row;
        const EffectiveInput& input;
        F family;
        const char* text;
    } cases[] = {
        {R::Fullscreen, defaults, F::Xbox, "On"},
        {R::Fullscreen, custom, F::Xbox, "Off"},
        {R::ControllerMode, defaults, F::Xbox, "Off"},
        {R::ControllerMode, custom, F::Xbox, "On"},
        {R::InvertY, custom, F::Xbox, "On"},
        {R::Deadzone, defaults, F::Xbox, "15%"},
        {R::Deadzone, custom, F::Xbox, "30%"},
        {R::Deadzone, half, F::Xbox, "5%"},
        {R::Rumble, defaults, F::Xbox, "100%"},
        {R::Rumble, half, F::Xbox, "55%"},
        {R::Rumble, custom, F::Xbox, "Off"},
        {R::SwapConfirm, defaults, F::Nintendo, "On (follows the pad)"},
        {R::SwapConfirm, defaults, F::PlayStation, "Off (follows the pad)"},
        {R::SwapConfirm, custom, F::Nintendo, "Off"},
        {R::SwapConfirm, half, F::Xbox, "On"},
        {R::Glyphs, defaults, F::Nintendo, "Auto"},
        {R::Glyphs, custom, F::Xbox, "PlayStation"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(option_value_label(c.row, c.input, c.family), c.text) << static_cast<int>(c.row) << " " << c.text;
}

TEST(ControllerLabels, PowerAndSavedLayouts)
{
    using K = pad::PadPower::Kind;
    // Only Battery and Charging show a percentage; an unknown state gives an empty text.
    const std::pair<pad::PadPower, const char*> powers[] = {{{K::Wired}, "Wired"},
                                                            {{K::Battery, 80}, "Battery 80%"},
                                                            {{K::Charging, 40}, "Charging · 40%"},
                                                            {{K::Charged}, "Charged"},
                                                            {{K::Unknown}, ""}};
    for (const auto& [power, text] : powers) EXPECT_EQ(power_label(power), text);

    pad::ConnectedPad p;
    // The first GUID byte becomes the first two hex digits of a mapping line, here "ab".
    p.guid[0] = 0xAB;
    const std::vector<pad::ConnectedPad> pads{p};
    const std::string mine = "ab000000000000000000000000000000,Pad,a:b0,platform:Linux,";
    EXPECT_FALSE(layout_pad_absent(mine, pads));
    EXPECT_FALSE(layout_pad_absent("  AB000000000000000000000000000000,Pad,a:b0,  ", pads)) << "any case, trimmed";
    EXPECT_TRUE(layout_pad_absent(mine, {}));
    EXPECT_TRUE(layout_pad_absent("00000000000000000000000000000000,Other,a:b0,", pads));
    EXPECT_EQ(mapping_name_field(" ab,Pad One,a:b0, "), "Pad One");
    // Without a comma there is no name field, so the result is empty. The GUID field below is
    // trimmed but keeps its case, so matching has to ignore case itself.
    EXPECT_EQ(mapping_name_field("ab"), "");
    EXPECT_EQ(mapping_guid_field(" AB00,Pad"), "AB00");

    InputPrefs prefs;
    // Stored with spaces around it, yet found by its GUID and returned trimmed.
    prefs.mappings = {"  " + mine + "  "};
    EXPECT_EQ(saved_mapping_for(prefs, p), mine);
    EXPECT_EQ(saved_mapping_for(prefs, pad::ConnectedPad{}), std::nullopt);

    EXPECT_EQ(shown_pad({}, 0), nullptr);
    pad::ConnectedPad q;
    // Deliberately different from its place in the list: shown_pad's second argument is a
    // position, so 1 finds the pad whose index is 2.
    q.index = 2;
    const std::vector<pad::ConnectedPad> two{p, q};
    EXPECT_EQ(shown_pad(two, 1)->index, 2u);
    EXPECT_EQ(shown_pad(two, 5)->index, 0u) << "past the end: the first pad";
}

} // namespace
} // namespace controllers
