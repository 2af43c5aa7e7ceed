/*
 * Feeds keys and pad inputs to the setup wizard, paints its current step or the review, and draws
 * the buttons below. wizard_input advances the wizard directly, while the footer's buttons and a
 * finished save go out as actions. The painting takes a const wizard and a time, so drawing can't
 * move it on. Both ways of saving build their line through save_request.
 */
#include "ui/controllers/wizard.hpp"

#include <fmt/format.h>

#include "controllers/mapping.hpp"
#include "main/controller_action.hpp"
#include "ui/controllers/figure.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/controllers/look.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace controllers {

namespace {

using namespace look;


// Key repeat is off, so holding Backspace or S moves one step and doesn't run through several.
bool pressed(ImGuiKey key) { return ImGui::IsKeyPressed(key, false); }

} // namespace

// Call once a frame while a wizard may be running. The wizard is passed as the optional itself, so
// wizard_frame can act on the whole of it and not just its fields.
void wizard_input(std::optional<SetupWizard>& wizard, const toolkit::Context& ctx, ui::Actions& actions)
{
    if (!wizard) return;
    const pad::Time now = ctx.now();
    // Takes everything the remap thread has queued since the last frame, in order. Without a remap
    // handle the list stays empty and the keys alone drive the wizard.
    std::vector<RawPadInput> inputs;
    if (wizard->remap)
        while (auto input = wizard->remap->try_input()) inputs.push_back(*input);
    const WizardKeys keys{pressed(ImGuiKey_Escape), pressed(ImGuiKey_Backspace), pressed(ImGuiKey_S),
                          pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeypadEnter)};
    // The save writes state.json, so it waits for the drain like the Save button's.
    if (wizard_frame(wizard, inputs, keys, now) == WizardOutcome::Save) push(actions, save_request(*wizard));
    // Asks for a frame at least four times a second, so the countdown and the timed skip go on
    // while the user does nothing.
    ctx.request_repaint_after(std::chrono::milliseconds(250));
}

ControllerAction::WizardSave save_request(const SetupWizard& wizard)
{
    // An empty line stands for "can't be saved". The check is repeated here so that callers can't
    // turn insufficient answers into a mapping.
    if (!can_save(wizard.capture)) return {};
    return {mapping_line(wizard.capture.answers, controller::guid_hex(wizard.pad.guid), wizard.pad.name, "Linux")};
}

// Paints to the draw list and submits no items, so the caller must reserve the area itself. `now`
// serves the countdown.
void controller_setup_wizard(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect,
                             const SetupWizard& wizard, pad::Time now, bool big_picture)
{
    // One factor scales fonts and offsets for big picture mode; the figure scales with the
    // rectangle's width instead.
    const float k = big_picture ? 1.45f : 1.0f;
    const float left = rect.min.x, top = rect.min.y, right = rect.max.x;
    const WizardCapture& c = wizard.capture;
    const std::string pad_name = util::to_upper(wizard.pad.name);
    // The step counts from zero and the title from one, so step 0 reads "STEP 1". The review has
    // no number.
    const std::string title = at_review(wizard)
                                  ? fmt::format("SET UP {}  ·  REVIEW", pad_name)
                                  : fmt::format("SET UP {}  ·  STEP {} OF {}", pad_name, c.step + 1, kStepCount);
    ui::paint_text(ctx, list, ImVec2(left, top), title, ui::semibold_font(11.5f * k), ui::style::text_dim);
    const float y = top + 22 * k;
    if (!at_review(wizard)) {
        ui::paint_text(ctx, list, ImVec2(left, y), wizard_prompt(c.step, wizard.pad.family), ui::bold_font(22 * k),
                       ui::style::text);
        // The figure takes 62% of the width and is centred: in 720 px it is 446.4 wide with 136.8
        // px on either side. wizard_area_height repeats the 0.62, so change both together.
        const float w = 0.62f * (right - left);
        const float fx = left + ((right - left) - w) / 2, fy = y + 40 * k;
        const float fh = w * kFigureHeight / kFigureWidth;
        draw_pad_figure(ctx, list, {ImVec2(fx, fy), ImVec2(fx + w, fy + fh)}, step_figure_pad(c.step),
                        wizard.pad.family, 0);
        const std::string countdown =
            fmt::format("Not on this controller? It's skipped in {} s.", seconds_left(c, now));
        const toolkit::FontId font{toolkit::proportional, 13.5f * k};
        const float tw = ui::text_size(ctx, countdown, font).x;
        ui::paint_text(ctx, list, ImVec2((left + right) / 2 - tw / 2, fy + fh + 14 * k), countdown, font, ui::style::text_dim);
        return;
    }
    const bool ok = can_save(c);
    ui::paint_text(ctx, list, ImVec2(left, y),
                   ok ? "Check the answers, then save. On the pad: A saves, B goes back."
                      : "A and B are needed to save: go back and answer them.",
                   toolkit::FontId{toolkit::proportional, 15 * k}, ok ? ui::style::text : ui::style::danger);
    // Answers fill two columns from left to right. Step 5 goes to the right column and, as 5 / 2
    // is 2, to the third row, 36 + 2 * 26 = 88 px below `y` at normal scale.
    for (int i = 0; i < kStepCount; ++i) {
        const float x = i % 2 == 0 ? left : left + (right - left) / 2;
        const float row_y = y + 36 * k + static_cast<float>(i / 2) * 26 * k;
        ui::paint_text(ctx, list, ImVec2(x, row_y), step_field(i), toolkit::FontId{toolkit::proportional, 13.5f * k},
                       ui::style::text_secondary);
        // Null means the step has no answer, shown as a dim "skipped".
        const Binding* answer = answer_of(c, i);
        ui::paint_text(ctx, list, ImVec2(x + 130 * k, row_y), answer ? binding_text(*answer) : "skipped",
                       ui::semibold_font(13.5f * k), answer ? ui::style::text : ui::style::text_dim);
    }
}

// Holds for the normal scale, not for big picture. The 136 px cover 22 + 40 above the figure and
// 14 below it, which leaves 60 for the countdown line. The review's height is fixed and doesn't
// depend on the width.
float wizard_area_height(const SetupWizard& wizard, float width)
{
    if (at_review(wizard)) return 370;
    return 0.62f * width * kFigureHeight / kFigureWidth + 136;
}

void wizard_footer(const toolkit::Context& ctx, const SetupWizard& wizard, ui::Actions& actions)
{
    const bool review = at_review(wizard);
    if (!review) {
        if (ui::secondary_button(ctx, "Skip").clicked) push(actions, ControllerAction::WizardSkip{});
    } else {
        // `ok` is kept in a constant so that BeginDisabled and EndDisabled are called under the
        // same condition and stay paired. The click is tested against it again before the save is
        // pushed.
        const bool ok = can_save(wizard.capture);
        if (!ok) ImGui::BeginDisabled();
        const bool save = ui::colored_button(ctx, "Save layout", ui::style::accent, 130, 34, 14).clicked;
        if (!ok) ImGui::EndDisabled();
        if (ok && save) push(actions, save_request(wizard));
    }
    ImGui::SameLine();
    // The first step has nothing to go back to. From the review, Back leads to the steps again, so
    // a missing A or B can still be answered.
    const bool can_back = wizard.capture.step != 0;
    if (!can_back) ImGui::BeginDisabled();
    const bool back = ui::secondary_button(ctx, "Back").clicked;
    if (!can_back) ImGui::EndDisabled();
    if (can_back && back) push(actions, ControllerAction::WizardBack{});
    ImGui::SameLine();
    if (ui::secondary_button(ctx, "Cancel").clicked) push(actions, ControllerAction::WizardCancel{});
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ui::label(ctx, ui::styled_text(review ? "Enter saves · Backspace goes back · Esc cancels"
                                          : "S skips · Backspace goes back · Esc cancels",
                                   {toolkit::proportional, 12.5f}, ui::style::text_dim));
}

} // namespace controllers
