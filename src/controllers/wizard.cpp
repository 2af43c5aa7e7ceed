/*
 * Steps through the controls to be mapped, driven by one wizard_frame call per frame. Captured
 * inputs and the idle timer act on the step first; the resulting codes and those of the keys are
 * then carried out in order. Skipping and going back share restart_step, which also clears the
 * count of idle expiries.
 */
#include "controllers/wizard.hpp"

#include <algorithm>

namespace controllers {

namespace {

// The numbers must match what capture_step_input returns, since wizard_frame casts its result to
// this type.
enum class Code : int { None = 0, Answered = 1, Cancel = 3, Save = 4, Back = 5 };

void restart_step(WizardCapture& c, pad::Time now)
{
    c.step_started = now;
    c.idle_skips = 0;
}

} // namespace

SetupWizard new_wizard(pad::ConnectedPad pad, std::optional<pad::RemapHandle> remap, pad::Time now)
{
    SetupWizard w{std::move(remap), std::move(pad), {}};
    w.capture.step_started = now;
    return w;
}

bool at_review(const SetupWizard& wizard) { return wizard.capture.step >= kReviewStep; }

// The pointer refers into capture.answers and holds only until the answers change.
const Binding* answer_of(const WizardCapture& capture, int step)
{
    for (const auto& [s, binding] : capture.answers)
        if (s == step) return &binding;
    return nullptr;
}

bool can_save(const WizardCapture& capture) { return answer_of(capture, 0) && answer_of(capture, 1); }

int seconds_left(const WizardCapture& capture, pad::Time now)
{
    const auto left = capture.step_started + kIdleSkip - now;
    if (left <= pad::Time::duration::zero()) return 0;
    // Rounding up shows 10 with 9.2 seconds left, and 0 only once the idle skip is due.
    const auto whole = std::chrono::ceil<std::chrono::seconds>(left);
    return static_cast<int>(whole.count());
}

void wizard_skip(SetupWizard& wizard, pad::Time now)
{
    WizardCapture& c = wizard.capture;
    c.step = std::min(c.step + 1, kReviewStep);
    restart_step(c, now);
}

void wizard_back(SetupWizard& wizard, pad::Time now)
{
    WizardCapture& c = wizard.capture;
    // From the review this lands on the last step. At step 0 it stays there but still forgets the
    // answer.
    c.step = std::max(std::min(c.step, kReviewStep) - 1, 0);
    if (c.step < kStepCount) std::erase_if(c.answers, [&](const auto& a) { return a.first == c.step; });
    restart_step(c, now);
}

WizardOutcome wizard_frame(std::optional<SetupWizard>& wizard, const std::vector<RawPadInput>& inputs,
                           const WizardKeys& keys, pad::Time now)
{
    if (!wizard) return WizardOutcome::Cancelled;
    WizardCapture& c = wizard->capture;
    std::vector<Code> codes;
    for (const RawPadInput& input : inputs) codes.push_back(static_cast<Code>(capture_step_input(c, input, now)));
    if (c.step < kStepCount && now - c.step_started >= kIdleSkip) {
        ++c.idle_skips;
        // Left alone from step 0, the wizard moves to step 1 after 10 seconds and cancels after
        // 20.
        if (c.idle_skips >= 2) {
            codes.push_back(Code::Cancel);
        } else {
            // The skip keeps the count: a second expiry in a row ends the wizard.
            ++c.step;
            c.step_started = now;
        }
    }
    if (keys.escape) codes.push_back(Code::Cancel);
    if (keys.backspace) codes.push_back(Code::Back);
    if (c.step < kStepCount && keys.s) wizard_skip(*wizard, now);
    else if (c.step >= kStepCount && keys.enter) codes.push_back(Code::Save);

    for (Code code : codes) {
        switch (code) {
        // The reset destroys the capture that c refers to, so the loop must return at once.
        case Code::Cancel: wizard.reset(); return WizardOutcome::Cancelled;
        case Code::Save:
            if (can_save(wizard->capture)) return WizardOutcome::Save;
            break;
        case Code::Back: wizard_back(*wizard, now); break;
        default: break;
        }
    }
    return WizardOutcome::Running;
}

pad::ConnectedPad step_figure_pad(int step)
{
    namespace held = pad::held;
    static constexpr std::uint32_t step_bits[16] = {
        held::A,         held::B,          held::X,         held::Y,          held::LeftBumper, held::RightBumper,
        held::LeftTrigger, held::RightTrigger, held::Back,    held::Start,      held::LeftStick,  held::RightStick,
        held::DpadUp,    held::DpadDown,   held::DpadLeft,  held::DpadRight};
    pad::ConnectedPad p;
    // Steps 16 to 19 set no button bit, only one stick axis at full travel; the triggers at 6 and
    // 7 get both a bit and a full pull.
    if (step >= 0 && step < 16) p.buttons = step_bits[step];
    if (step == 6) p.left_trigger = 1.0f;
    if (step == 7) p.right_trigger = 1.0f;
    if (step == 16) p.left_x = -1.0f;
    if (step == 17) p.left_y = 1.0f;
    if (step == 18) p.right_x = -1.0f;
    if (step == 19) p.right_y = 1.0f;
    return p;
}

} // namespace controllers
