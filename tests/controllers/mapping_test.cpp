/*
 * Checks how raw gamepad input becomes one comma-separated mapping line. The text test covers
 * bindings, names, GUID hex and wizard prompts on their own. The capture tests feed one input at a
 * time into a WizardCapture, which carries the current step, the answers and what it has seen of
 * held or resting inputs from call to call. Order therefore matters: a held input has to return to
 * rest before it can answer again. Results are read back through binding_text or as a whole line
 * from mapping_line.
 */
#include "controllers/mapping.hpp"

#include <gtest/gtest.h>

#include "controllers/prefs.hpp"

namespace controllers {
namespace {

using namespace std::chrono_literals;
const pad::Time t0 = pad::Time{} + 10s;
const std::string zero_guid(32, '0');

RawPadInput button(int id, bool pressed) { return raw::Button{id, pressed}; }
RawPadInput axis(int id, float value) { return raw::Axis{id, value}; }
RawPadInput hat(int x, int y) { return raw::Hat{0, x, y}; }

TEST(MappingText, BindingsNamesAndGuid)
{
    using K = Binding::Kind;
    using H = Binding::Half;
    // The half sets the sign in front, the fourth value appends "~", and the fifth is the hat
    // direction after the dot.
    const std::pair<Binding, std::string> bindings[] = {
        {{K::Button, 0}, "b0"},
        {{K::Button, 12}, "b12"},
        {{K::Axis, 3}, "a3"},
        {{K::Axis, 2, H::Positive}, "+a2"},
        {{K::Axis, 5, H::Negative}, "-a5"},
        {{K::Axis, 1, H::Full, true}, "a1~"},
        {{K::Hat, 0, H::Full, false, 1}, "h0.1"},
    };
    for (const auto& [b, text] : bindings) EXPECT_EQ(binding_text(b), text);

    // Commas separate the fields of a mapping line, so one left in the name would shift everything
    // after it.
    EXPECT_EQ(mapping_name("Pad, Wireless"), "Pad Wireless");
    // Nothing is left of a name made only of control characters, so "Controller" stands in and the
    // name field is never empty here.
    EXPECT_EQ(mapping_line({}, zero_guid, "\x01\x02\t", "Linux"), zero_guid + ",Controller,platform:Linux,");
    // The bytes c2 9f are one control character, U+009F in UTF-8; both go, and the spaces around
    // the name are trimmed.
    EXPECT_EQ(mapping_line({}, zero_guid, "  Pad\xc2\x9f  ", "Linux"), zero_guid + ",Pad,platform:Linux,");

    std::array<std::uint8_t, 16> guid{};
    EXPECT_EQ(controller::guid_hex(guid), zero_guid);
    // Setting the first and last bytes pins the byte order, the two digits per byte and the lower
    // case.
    guid[0] = 0x03;
    guid[15] = 0xAB;
    EXPECT_EQ(controller::guid_hex(guid), "030000000000000000000000000000ab");

    EXPECT_EQ(wizard_prompt(0, pad::PadFamily::PlayStation), "Press the bottom face button (Cross)");
    EXPECT_EQ(wizard_prompt(2, pad::PadFamily::Nintendo), "Press the left face button (Y)");
    // The prompt uses the minus sign U+2212, not the ASCII hyphen.
    EXPECT_EQ(wizard_prompt(8, pad::PadFamily::Nintendo), "Press \u2212 (the left middle button)");
    EXPECT_EQ(wizard_prompt(7, pad::PadFamily::Xbox), "Pull the right trigger (RT)");
    EXPECT_EQ(wizard_prompt(19, pad::PadFamily::Xbox), "Move the right stick all the way up");
}

// A capture at the given step, as the wizard leaves it after skipping there.
WizardCapture at_step(int step)
{
    WizardCapture c;
    c.step = step;
    c.step_started = t0;
    return c;
}

TEST(MappingCapture, AFullLineFromAnswers)
{
    WizardCapture c = at_step(0);
    EXPECT_EQ(capture_step_input(c, button(0, true), t0 + 1s), Capture::Answered);
    // Held through the next step: nothing until it is let go.
    EXPECT_EQ(capture_step_input(c, button(0, true), t0 + 2s), Capture::Nothing);
    EXPECT_EQ(capture_step_input(c, button(0, false), t0 + 2s), Capture::Nothing); // re-arms only
    EXPECT_EQ(capture_step_input(c, button(0, true), t0 + 3s), Capture::Nothing); // a is taken already
    // The refused press neither answered nor moved the wizard on, so b is still being asked for.
    EXPECT_EQ(c.step, 1);
    capture_step_input(c, button(0, false), t0 + 3s);
    EXPECT_EQ(capture_step_input(c, button(1, true), t0 + 4s), Capture::Answered);
    // An answer restarts the step's time at the moment of the input.
    EXPECT_EQ(c.step_started, t0 + 4s);
    capture_step_input(c, button(1, false), t0 + 4s);

    c.step = 16; // the rest skipped
    EXPECT_EQ(capture_step_input(c, axis(0, -1.0f), t0 + 5s), Capture::Answered);
    // Skipped steps leave no field at all, and the platform comes last.
    EXPECT_EQ(mapping_line(c.answers, zero_guid, "Pad, Wireless", "Linux"),
              zero_guid + ",Pad Wireless,a:b0,b:b1,leftx:a0,platform:Linux,");
    InputPrefs prefs;
    EXPECT_TRUE(replace_saved_layout(prefs, mapping_line(c.answers, zero_guid, "Pad, Wireless", "Linux")));

    // On the review, the new a and b buttons.
    capture_step_input(c, axis(0, 0.0f), t0 + 6s);
    // Step 20 is the review: presses are no longer recorded but compared with the new answers, so
    // b1 reports B, b0 reports A and b5 nothing.
    c.step = 20;
    EXPECT_EQ(capture_step_input(c, button(1, true), t0 + 7s), Capture::ReviewB);
    capture_step_input(c, button(1, false), t0 + 7s);
    EXPECT_EQ(capture_step_input(c, button(0, true), t0 + 8s), Capture::ReviewA);
    capture_step_input(c, button(0, false), t0 + 8s);
    EXPECT_EQ(capture_step_input(c, button(5, true), t0 + 9s), Capture::Nothing);
}

TEST(MappingCapture, AxesTriggersAndHats)
{
    struct Case {
        const char* name;
        int step;
        std::vector<RawPadInput> inputs; // the last one answers
        std::string expected;            // "" for no answer
    };
    // The first value seen on a trigger counts as its rest. Resting at -1 and pulled to +1 gives
    // a2; resting at +1 and pulled to -1 gives the inverted a2~.
    const Case cases[] = {
        {"trigger resting low", 6, {axis(2, -1.0f), axis(2, 1.0f)}, "a2"},
        {"trigger resting high", 6, {axis(2, 1.0f), axis(2, -1.0f)}, "a2~"},
        {"d-pad as a hat", 12, {hat(0, -1)}, "h0.1"},
        {"d-pad as an axis", 12, {axis(7, 0.0f), axis(7, -1.0f)}, "-a7"},
        {"an axis first seen at its end rests there", 12, {axis(7, -1.0f)}, ""},
        {"a hat diagonal", 12, {hat(1, -1)}, ""},
        {"stick left reporting -1", 16, {axis(0, -1.0f)}, "a0"},
        {"stick left reporting +1", 16, {axis(0, 1.0f)}, "a0~"},
        {"a small stick move", 16, {axis(0, -0.5f)}, ""},
        {"no buttons on stick steps", 16, {button(3, true)}, ""},
        {"no hats on stick steps", 17, {hat(0, -1)}, ""},
    };
    for (const auto& c : cases) {
        WizardCapture capture = at_step(c.step);
        Capture last = Capture::Nothing;
        for (const auto& input : c.inputs) last = capture_step_input(capture, input, t0);
        if (c.expected.empty()) {
            EXPECT_EQ(last, Capture::Nothing) << c.name;
            EXPECT_TRUE(capture.answers.empty()) << c.name;
        } else {
            EXPECT_EQ(last, Capture::Answered) << c.name;
            ASSERT_EQ(capture.answers.size(), 1u) << c.name;
            EXPECT_EQ(binding_text(capture.answers[0].second), c.expected) << c.name;
        }
    }
}

TEST(MappingCapture, UsedAxesAreRefused)
{
    WizardCapture c = at_step(12);
    capture_step_input(c, axis(7, 0.0f), t0); // seen at rest
    EXPECT_EQ(capture_step_input(c, axis(7, -1.0f), t0), Capture::Answered); // dpup: -a7
    capture_step_input(c, axis(7, 0.0f), t0);
    EXPECT_EQ(capture_step_input(c, axis(7, -1.0f), t0), Capture::Nothing); // the same half again
    capture_step_input(c, axis(7, 0.0f), t0);
    // The refusal left the wizard on step 13, and the positive half of axis 7 is still free, so it
    // becomes dpdown.
    EXPECT_EQ(capture_step_input(c, axis(7, 1.0f), t0), Capture::Answered); // dpdown: +a7
    capture_step_input(c, axis(7, 0.0f), t0);
    // A stick takes a whole axis, so it clashes with the halves the d-pad already holds.
    c.step = 16;
    EXPECT_EQ(capture_step_input(c, axis(7, -1.0f), t0), Capture::Nothing); // a stick on a used axis
    EXPECT_EQ(mapping_line(c.answers, zero_guid, "Pad", "Linux"), zero_guid + ",Pad,dpup:-a7,dpdown:+a7,platform:Linux,");
}

} // namespace
} // namespace controllers
