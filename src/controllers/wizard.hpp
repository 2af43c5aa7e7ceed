#pragma once
// The controller setup wizard's record and its flow without any drawing: the per-frame input
// (captured pad inputs, the idle timer, the keys), skipping, going back, the countdown, and the
// pad record the wizard's figure shows for a step. Time is passed in, so the timers are plain
// arithmetic. Saving the answers is the core's (it changes the state and tells the reader).

#include <cstdint>
#include <optional>
#include <vector>

#include "controllers/mapping.hpp"
#include "controllers/pad_reader.hpp"
#include "controllers/remap.hpp"

namespace controllers {

inline constexpr auto kIdleSkip = std::chrono::seconds(10);
inline constexpr int kReviewStep = kStepCount;

struct SetupWizard {
    std::optional<pad::RemapHandle> remap; // none without a joystick reader; dropping it stops the thread
    pad::ConnectedPad pad;                 // as it was when the wizard started
    WizardCapture capture;
};

// A new wizard for the pad: no answers, step 0 started at `now`.
SetupWizard new_wizard(pad::ConnectedPad pad, std::optional<pad::RemapHandle> remap, pad::Time now);

// The keys pressed during this frame.
struct WizardKeys {
    bool escape = false;
    bool backspace = false;
    bool s = false;
    bool enter = false;
};

// What a frame of wizard input asks of the caller.
enum class WizardOutcome : std::uint8_t { Running, Cancelled, Save };

// One frame: the pad inputs waiting on the remap channel (given, in order), the idle timer,
// then the keys. A cancel drops the wizard. Save is returned only when steps 0 and 1 have
// answers; the wizard is then still there for the caller to save.
WizardOutcome wizard_frame(std::optional<SetupWizard>& wizard, const std::vector<RawPadInput>& inputs,
                           const WizardKeys& keys, pad::Time now);

// "Skip": the next step without an answer (at the review only the step time restarts).
void wizard_skip(SetupWizard& wizard, pad::Time now);
// "Back": one step back (not below 0), forgetting that step's answer.
void wizard_back(SetupWizard& wizard, pad::Time now);

bool at_review(const SetupWizard& wizard);
// Steps 0 and 1 (the confirm and back buttons) both have answers.
bool can_save(const WizardCapture& capture);
// The answer of a step, if any.
const Binding* answer_of(const WizardCapture& capture, int step);
// Whole seconds left before the idle timer skips the step, rounded up, never below 0.
int seconds_left(const WizardCapture& capture, pad::Time now);

// The pad record the figure shows for a step 0–19: only that step's control pressed or moved.
pad::ConnectedPad step_figure_pad(int step);

} // namespace controllers
