/*
 * Applies controllers actions to the window's own records, leaving the core untouched. window_step
 * ignores other kinds of action and dispatches by alternative, with helpers for starting a wizard
 * and for the notices. It must run before the core performs the same action, because the removal
 * notice is found by comparing the mappings as they still are with a trial removal.
 */
#include "ui/controllers/window_ui.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "controllers/prefs.hpp"
#include "main/core_view.hpp"
#include "main/window_link.hpp"
#include "controllers/pad_reader.hpp"
#include "records/state.hpp"
#include "util/overload.hpp"
#include "util/text.hpp"

namespace controllers {

namespace {

using A = ControllerAction;

// A core without a pad reader counts as having no pads, so callers need no null check.
std::vector<pad::ConnectedPad> connected(const launcher::CoreView& core)
{
    return core.pads ? core.pads->connected_pads() : std::vector<pad::ConnectedPad>{};
}

// `index` is the pad's own index and not its place in the list. If the pad has gone since the
// click, nothing changes and a wizard already running goes on.
void start_wizard(ControllersUi& own, const launcher::CoreView& core, const launcher::WindowLink& window,
                  std::uint64_t index)
{
    std::vector<pad::ConnectedPad> pads = connected(core);
    const auto found = std::find_if(pads.begin(), pads.end(), [&](const pad::ConnectedPad& p) { return p.index == index; });
    if (found == pads.end()) return;
    // Without a pad reader the wizard gets no remap handle; wizard_input then has just the
    // keyboard to feed it.
    std::optional<pad::RemapHandle> remap;
    if (core.pads) remap.emplace(pad::start_remap_thread(window.repaint, found->guid));
    own.notice.reset();
    // The old wizard's remap thread stops before the new one reads.
    own.wizard.reset();
    // The pad is moved out of the local list here, so its GUID had to be read before this line.
    own.wizard = new_wizard(std::move(*found), std::move(remap), window.now());
}

// The wizard ends; the notice tells of the layout the core is about to store.
void end_with_save(ControllersUi& own, const std::string& line)
{
    if (!own.wizard) return;
    // The name and the answer check are taken out first, because the reset below destroys the
    // wizard they come from.
    const std::string pad_name = own.wizard->pad.name;
    const bool answered = can_save(own.wizard->capture);
    own.wizard.reset();
    // The wizard has ended either way, but the notice appears only for a line that can be stored.
    // save_request sends an empty line when the answers don't suffice.
    if (!answered || !is_valid_mapping_line(util::trim(line))) return;
    own.notice = fmt::format("Saved a layout for {}. Games get it the next time they start.", pad_name);
}

// The core removes the GUID's lines when there are any; only then does the notice change.
void note_removal(ControllersUi& own, const launcher::CoreView& core, const std::string& guid)
{
    // Tries the removal on a copy and compares counts. If two of three lines belong to the GUID,
    // the copy shrinks to one and the notice is set; with no match the old notice stays.
    InputPrefs after = core.state.input;
    remove_saved_layouts(after, guid);
    if (after.mappings.size() != core.state.input.mappings.size()) own.notice = "Removed the saved layout.";
}

} // namespace

void window_step(ControllersUi& own, const launcher::CoreView& core, const launcher::UiAction& action,
                 const launcher::WindowLink& window)
{
    const auto* controllers = action.get<launcher::UiAction::Controllers>();
    if (!controllers) return;
    const auto now = window.now();
    // There is no catch-all handler, so an action kind added to the variant has to be given a case
    // here, even an empty one.
    std::visit(util::Overload{
                   [&](const A::Open& a) {
                       // A newly opened window starts TEST at the first pad, whatever was selected
                       // before.
                       own.target = ControllersTarget{a.app};
                       own.selected_pad = 0;
                   },
                   [&](const A::Close&) { own.target.reset(); },
                   [&](const A::CyclePad& a) {
                       // The count is at least 1, so the remainder never divides by zero when no
                       // pad is connected. It is signed because C++ keeps the sign: with three
                       // pads, going back from 0 gives -1 % 3 = -1, and adding 3 selects the last
                       // one, 2.
                       const auto count = static_cast<long long>(std::max<std::size_t>(connected(core).size(), 1));
                       long long next = (static_cast<long long>(own.selected_pad) + a.step) % count;
                       if (next < 0) next += count;
                       own.selected_pad = static_cast<std::size_t>(next);
                   },
                   [&](const A::StartWizard& a) { start_wizard(own, core, window, a.pad); },
                   [&](const A::WizardSkip&) {
                       if (own.wizard) wizard_skip(*own.wizard, now);
                   },
                   [&](const A::WizardBack&) {
                       if (own.wizard) wizard_back(*own.wizard, now);
                   },
                   [&](const A::WizardCancel&) { own.wizard.reset(); },
                   [&](const A::WizardSave& a) { end_with_save(own, a.line); },
                   [&](const A::RemoveLayout& a) { note_removal(own, core, a.guid); },
                   // The core's alone.
                   [](const A::Set&) {}, [](const A::ResetGame&) {}, [](const A::TestRumble&) {},
               },
               controllers->controller.action);
}

} // namespace controllers
