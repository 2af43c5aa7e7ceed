#pragma once
#include <optional>
// What big picture mode reads beyond its own record: the core's view, the pads connected, the
// interface sounds, the setup wizard while it runs and the notice cards (for the notify cue).
// Everything is borrowed for the frame that built it; nothing here is written.

namespace launcher {
struct CoreView;
}
namespace pad {
class PadReader;
}
namespace sound {
class SoundThread;
}
namespace controllers {
struct SetupWizard;
}
namespace toasts {
struct NoticeStack;
}

namespace bigpicture {

struct View {
    const launcher::CoreView& core;
    const pad::PadReader* pads = nullptr;           // none when the "gamepads" thread could not start
    const sound::SoundThread* sounds = nullptr;     // none: no sound is ever asked for
    // The setup wizard's slot (its input step may end the wizard within the frame).
    const std::optional<controllers::SetupWizard>* wizard = nullptr;
    const toasts::NoticeStack* notices = nullptr;   // the notice cards the notify cue rings for

    // The setup wizard while it runs.
    const controllers::SetupWizard* running_wizard() const;
};

} // namespace bigpicture
