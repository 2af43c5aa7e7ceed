/*
 * Carries out the part of a controller action that reaches the saved input settings, the saved
 * layouts and the joystick reader. apply_controller_action visits the action: setting changes edit
 * app.state.input directly, while layout changes go through store_layout and remove_layout. Those
 * two save the state first and then pass the joined valid lines to the reader, and do neither when
 * nothing changed.
 */
#include "main/controller_actions.hpp"

#include <fmt/format.h>

#include "controllers/prefs.hpp"
#include "main/app.hpp"
#include "util/overload.hpp"

namespace controllers {

// Each visits every alternative of the controller action variant: compiled here once.
ControllerAction::ControllerAction(const ControllerAction&) = default;
ControllerAction::ControllerAction(ControllerAction&&) noexcept = default;
ControllerAction& ControllerAction::operator=(const ControllerAction&) = default;
ControllerAction& ControllerAction::operator=(ControllerAction&&) noexcept = default;
ControllerAction::~ControllerAction() = default;

namespace {

using A = ControllerAction;

// The valid saved lines to the joystick reader; nothing without one.
void send_mappings(const launcher::LauncherApp& app)
{
    if (!app.pads) return;
    // The whole joined set goes out, not just the line that changed, so one call serves both an
    // added and a removed layout.
    app.pads->set_mappings(joined_mappings(app.state.input.valid_mappings()));
}

void store_layout(launcher::LauncherApp& app, const std::string& line)
{
    // A false result ends the action here: no save, and the reader keeps the set it has.
    if (!replace_saved_layout(app.state.input, line)) return;
    app.state.save();
    send_mappings(app);
}

void remove_layout(launcher::LauncherApp& app, const std::string& guid)
{
    auto& lines = app.state.input.mappings;
    // The number of lines before and after tells whether the guid matched: 3 before and 3 after
    // means no layout went, so there is nothing to save or send.
    const std::size_t before = lines.size();
    remove_saved_layouts(app.state.input, guid);
    if (lines.size() == before) return;
    app.state.save();
    send_mappings(app);
}

} // namespace

std::string settings_title(const std::vector<launcher::LibraryEntry>& apps, const std::optional<std::string>& app)
{
    if (!app) return "Controllers";
    for (const launcher::LibraryEntry& entry : apps)
        if (entry.app.id == *app) return fmt::format("Controller settings · {}", entry.app.name);
    return fmt::format("Controller settings · {}", *app);
}

void apply_controller_action(launcher::LauncherApp& app, ControllerAction action)
{
    std::visit(util::Overload{
                   [&](A::Set& a) {
                       app.state.input.apply_change(a.app, a.change);
                       // With save false the change holds in memory only; nothing in this branch
                       // writes it.
                       if (a.save) app.state.save();
                   },
                   [&](A::ResetGame& a) {
                       // Erasing an app without settings of its own does nothing, though the save
                       // still runs.
                       app.state.input.per_app.erase(a.app);
                       app.state.save();
                   },
                   [&](A::TestRumble& a) {
                       // The rumble setting is the one in effect for the app. Without a reader the
                       // call gets a null pointer.
                       pad::request_rumble(app.pads ? &*app.pads : nullptr, a.pad,
                                           app.state.input.effective_for(a.app).rumble);
                   },
                   [&](A::WizardSave& a) { store_layout(app, a.line); },
                   [&](A::RemoveLayout& a) { remove_layout(app, a.guid); },
                   // The window's own records only.
                   [](A::Open&) {}, [](A::Close&) {}, [](A::CyclePad&) {}, [](A::StartWizard&) {},
                   [](A::WizardSkip&) {}, [](A::WizardBack&) {}, [](A::WizardCancel&) {},
               },
               action.action);
}

} // namespace controllers
