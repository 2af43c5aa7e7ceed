#pragma once
// The setup wizard in the controllers window (and, drawn larger, in big picture mode): its
// per-frame input, its painting and the button row under it.

#include <optional>

#include <imgui.h>

#include "controllers/pad_nav.hpp"
#include "controllers/wizard.hpp"
#include "main/controller_action.hpp"
#include "ui/actions.hpp"
#include "ui/forward.hpp"
#include "ui/toolkit/rect.hpp"

namespace controllers {

// The running wizard's captured inputs, idle timer and keys for this frame; a cancel acts at once,
// a save is pushed for the drain. Nothing without a wizard.
void wizard_input(std::optional<SetupWizard>& wizard, const toolkit::Context& ctx, ui::Actions& actions);

// The save of the wizard's answers as they stand: its layout's mapping line, none while steps 0
// and 1 lack answers.
ControllerAction::WizardSave save_request(const SetupWizard& wizard);

// Paints the wizard into the rectangle (its left, top and right are used); everything 1.45 times
// larger for big picture mode.
void controller_setup_wizard(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect,
                             const SetupWizard& wizard, pad::Time now, bool big_picture);

// The height the controllers window gives the wizard for a width.
float wizard_area_height(const SetupWizard& wizard, float width);

// "Skip" or "Save layout", "Back", "Cancel" and the keys' hint.
void wizard_footer(const toolkit::Context& ctx, const SetupWizard& wizard, ui::Actions& actions);

} // namespace controllers
