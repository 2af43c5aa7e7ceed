/*
 * Lays out the controllers modal while a target is set and passes clicks on as actions. The
 * wizard's input is taken first, then the modal opens at a size derived from the screen, and a
 * title row, a note and a scrolling child fill it. Inside that child the body shows either the
 * running wizard or the page and options, stacked or side by side. The target, selected pad,
 * notice and wizard live in ControllersUi, which window_step updates when the pushed actions are
 * performed.
 */
#include "ui/controllers/window.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "main/controller_actions.hpp"
#include "ui/controllers/options.hpp"
#include "ui/controllers/page.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/controllers/wizard.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/controllers/look.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/whats_new/modal.hpp"

namespace controllers {

namespace {

using namespace look;

// Drawing the modal and forgetting it must use the same name, or closing would leave the state of
// the open one behind.
constexpr const char* modal_name = "controllers";

void title_row(const launcher::CoreView& core, const std::optional<std::string>& app_id,
               const toolkit::Context& ctx, float width, ui::Actions& actions)
{
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const toolkit::FontId font = ui::bold_font(20);
    // The 48 px kept free are the 36 px of the close button and a 12 px gap.
    const std::string title = ui::cut_text(ctx, settings_title(core.apps, app_id), font, width - 48);
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(pos.x, pos.y + (36 - ui::text_size(ctx, title, font).y) / 2),
                   title, font, ui::style::text);
    ImGui::SetCursorScreenPos(ImVec2(pos.x + width - 36, pos.y));
    if (ui::icon_button(ctx, "×", "Close").clicked) push(actions, ControllerAction::Close{});
    ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + 36));
    ImGui::Dummy(ImVec2(width, 0));
}

void page_body(ControllersUi& own, const launcher::CoreView& core, const std::optional<std::string>& app_id, const toolkit::Context& ctx,
               float width, ui::Actions& actions)
{
    // A running wizard takes the whole body. It is painted into a rectangle at most 720 px wide,
    // so its height has to be worked out first and reserved afterwards, or the footer buttons
    // would land on top of it.
    if (own.wizard) {
        ImGui::Dummy(ImVec2(0, 14));
        const float w = std::min(ImGui::GetContentRegionAvail().x, 720.f);
        const float h = wizard_area_height(*own.wizard, w);
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        controller_setup_wizard(ctx, ImGui::GetWindowDrawList(), {pos, ImVec2(pos.x + w, pos.y + h)}, *own.wizard,
                                ctx.now(), false);
        ImGui::Dummy(ImVec2(w, h));
        ImGui::Dummy(ImVec2(0, 10));
        wizard_footer(ctx, *own.wizard, actions);
        return;
    }
    // The two columns need room for 400 + 28 px plus the options. At 860 the options get 432 px
    // and at 760 still 332; below that both parts are stacked at full width.
    if (width < 760) {
        controllers_page(core, own, app_id, ctx, actions);
        controller_options_panel(core, own.selected_pad, app_id, ctx, actions);
        return;
    }
    ImGui::BeginGroup();
    ImGui::PushItemWidth(400);
    if (ImGui::BeginChild("page-column", ImVec2(400, 0), ImGuiChildFlags_AutoResizeY)) controllers_page(core, own, app_id, ctx, actions);
    // EndChild is due whatever BeginChild returned, so it stands outside the if; the same holds
    // for the other children here.
    ImGui::EndChild();
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    ImGui::SameLine(0, 28);
    if (ImGui::BeginChild("options-column", ImVec2(width - 428, 0), ImGuiChildFlags_AutoResizeY))
        controller_options_panel(core, own.selected_pad, app_id, ctx, actions);
    ImGui::EndChild();
}

void window_content(ControllersUi& own, const launcher::CoreView& core, const std::optional<std::string>& app_id,
                    const toolkit::Context& ctx, WindowSize size, ui::Actions& actions)
{
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    title_row(core, app_id, ctx, size.width, actions);
    ui::label(ctx, ui::styled_text(app_id ? "Changes here are for this game only; the rest follow Settings → Controllers."
                                          : "Games get these when they start. A game's own settings still win over them.",
                                   {toolkit::proportional, 13}, ui::style::text_dim));
    ImGui::Dummy(ImVec2(0, 12));
    {
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + size.width, p.y + 1), ui::style::outline);
        ImGui::Dummy(ImVec2(size.width, 1));
    }
    // Applies to the next window begun, so nothing may come between this and BeginChild. The child
    // grows with its content up to size.height and scrolls beyond that.
    ImGui::SetNextWindowSizeConstraints(ImVec2(size.width, 0), ImVec2(size.width, size.height));
    if (ImGui::BeginChild("controllers-page", ImVec2(size.width, 0), ImGuiChildFlags_AutoResizeY)) {
        page_body(own, core, app_id, ctx, size.width, actions);
        // The window's position and size don't move with the scroll offset, so the 28 px fades
        // stay at the visible edges.
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        const ui::Rect visible{w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)};
        ImDrawList* list = ImGui::GetWindowDrawList();
        // A fade marks content hidden on that side. The half pixel ignores rounding: with a
        // maximum of 300 and a scroll of 299.8, the lower fade is already gone.
        if (ImGui::GetScrollY() > 0.5f)
            ui::vertical_gradient(list, {visible.min, ImVec2(visible.max.x, visible.min.y + 28)}, ui::style::dialog,
                                  ui::style::with_alpha(ui::style::dialog, 0));
        if (ImGui::GetScrollMaxY() - ImGui::GetScrollY() > 0.5f)
            ui::vertical_gradient(list, {ImVec2(visible.min.x, visible.max.y - 28), visible.max},
                                  ui::style::with_alpha(ui::style::dialog, 0), ui::style::dialog);
    }
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

} // namespace

// A 1280 by 720 screen gives 860 by 580, as 1176 is capped. An 800 by 360 screen gives 696 by 240,
// where the height is held at its minimum; the width has none.
WindowSize window_size(float screen_width, float screen_height)
{
    return {std::min(screen_width - 104, 860.f), std::max(screen_height - 140, 240.f)};
}

void controllers_window(ControllersUi& own, const launcher::CoreView& core, const toolkit::Context& ctx,
                        ui::Actions& actions)
{
    // A closed window still has to drop its modal state, so the early return comes after that
    // call.
    if (!own.target) {
        whats_new::forget_modal(modal_name);
        return;
    }
    own.pad_view_requested = true;
    // Runs before anything is drawn, so the frame shows the wizard as this frame's keys and pad
    // inputs left it. The wizard may change here, so later code must look at own.wizard again.
    wizard_input(own.wizard, ctx, actions);
    const std::optional<std::string> app_id = own.target->app;
    const ImVec2 screen = ImGui::GetMainViewport()->Size;
    const WindowSize size = window_size(screen.x, screen.y);
    whats_new::Modal modal(modal_name, size.width);
    if (!modal.open()) return;
    window_content(own, core, app_id, ctx, size, actions);
    // Dismissing the modal during a setup cancels the wizard and leaves the window open on the
    // page. Both arms name the variant type because the conditional operator needs a common one.
    if (modal.dismissed()) push(actions, own.wizard ? ControllerAction::Variant{ControllerAction::WizardCancel{}}
                                                    : ControllerAction::Variant{ControllerAction::Close{}});
}

} // namespace controllers
