#include "main/controller_actions.hpp"

#include <fmt/format.h>

#include "controllers/labels.hpp"
#include "controllers/mapping.hpp"
#include "main/app.hpp"
#include "util/overload.hpp"

namespace controllers {

namespace {

using A = ControllerAction;

void start_wizard(launcher::LauncherApp& app, std::uint64_t index)
{
    std::vector<pad::ConnectedPad> pads;
    if (app.pads) pads = app.pads->connected_pads();
    std::optional<pad::ConnectedPad> found;
    for (pad::ConnectedPad& p : pads)
        if (p.index == index) {
            found = std::move(p);
            break;
        }
    if (!found) return;
    std::optional<pad::RemapHandle> remap;
    if (app.pads) remap.emplace(pad::start_remap_thread(app.window.repaint, found->guid));
    app.controller_notice.reset();
    app.wizard.reset();
    app.wizard = new_wizard(std::move(*found), std::move(remap), app.window.now());
}

void remove_layout(launcher::LauncherApp& app, const std::string& guid)
{
    auto& lines = app.state.input.mappings;
    const std::size_t before = lines.size();
    remove_saved_layouts(app.state.input, guid);
    if (lines.size() == before) return;
    app.state.save();
    send_mappings(app);
    app.controller_notice = "Removed the saved layout.";
}

} // namespace

std::string settings_title(const std::vector<launcher::LibraryEntry>& apps, const std::optional<std::string>& app)
{
    if (!app) return "Controllers";
    for (const launcher::LibraryEntry& entry : apps)
        if (entry.app.id == *app) return fmt::format("Controller settings · {}", entry.app.name);
    return fmt::format("Controller settings · {}", *app);
}

void test_rumble(const launcher::LauncherApp& app, const std::optional<std::string>& app_id, std::uint64_t pad)
{
    pad::request_rumble(app.pads ? &*app.pads : nullptr, pad, app.state.input.effective_for(app_id).rumble);
}

void forget_app_settings(launcher::LauncherApp& app, const std::string& app_id)
{
    app.state.input.per_app.erase(app_id);
    app.state.save();
}

void send_mappings(const launcher::LauncherApp& app)
{
    if (!app.pads) return;
    app.pads->set_mappings(joined_mappings(app.state.input.valid_mappings()));
}

void save_layout(launcher::LauncherApp& app)
{
    if (!app.wizard) return;
    const SetupWizard wizard = std::move(*app.wizard);
    app.wizard.reset();
    const std::string guid = controller::guid_hex(wizard.pad.guid);
    const std::string line = mapping_line(wizard.capture.answers, guid, wizard.pad.name, "Linux");
    if (!can_save(wizard.capture)) return;
    if (!replace_saved_layout(app.state.input, line)) return;
    app.state.save();
    send_mappings(app);
    app.controller_notice =
        fmt::format("Saved a layout for {}. Games get it the next time they start.", wizard.pad.name);
}

void apply_controller_action(launcher::LauncherApp& app, ControllerAction action)
{
    const auto now = app.window.now();
    std::visit(util::Overload{
                   [&](A::Open& a) {
                       app.controllers_target = ControllersTarget{std::move(a.app)};
                       app.selected_pad = 0;
                   },
                   [&](A::Close&) { app.controllers_target.reset(); },
                   [&](A::Set& a) {
                       app.state.input.apply_change(a.app, a.change);
                       if (a.save) app.state.save();
                   },
                   [&](A::ResetGame& a) { forget_app_settings(app, a.app); },
                   [&](A::TestRumble& a) { test_rumble(app, a.app, a.pad); },
                   [&](A::CyclePad& a) {
                       const auto count =
                           static_cast<long long>(std::max<std::size_t>(app.pads ? app.pads->connected_pads().size() : 0, 1));
                       long long next = (static_cast<long long>(app.selected_pad) + a.step) % count;
                       if (next < 0) next += count;
                       app.selected_pad = static_cast<std::size_t>(next);
                   },
                   [&](A::StartWizard& a) { start_wizard(app, a.pad); },
                   [&](A::WizardSkip&) {
                       if (app.wizard) wizard_skip(*app.wizard, now);
                   },
                   [&](A::WizardBack&) {
                       if (app.wizard) wizard_back(*app.wizard, now);
                   },
                   [&](A::WizardCancel&) { app.wizard.reset(); },
                   [&](A::WizardSave&) { save_layout(app); },
                   [&](A::RemoveLayout& a) { remove_layout(app, a.guid); },
               },
               action.action);
}

} // namespace controllers
