// [SECTION] index
//  - pad rows (family chip, name, power) and the notice
//  - saved layouts
//  - TEST: the pad selector, the figure and the rumble row
#include "ui/controllers/page.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "controllers/labels.hpp"
#include "controllers/mapping.hpp"
#include "main/core_view.hpp"
#include "records/state.hpp"
#include "ui/controllers/figure.hpp"
#include "ui/controllers/options.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/controllers/look.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace controllers {

namespace {

using namespace look;


// Takes one line as it is, without wrapping; longer sentences go through wrapped_line.
void text_line(const toolkit::Context& ctx, std::string_view text, float size, ImU32 colour)
{
    ui::label(ctx, ui::styled_text(text, {toolkit::proportional, size}, colour));
}

// Wrapped to the available width.
void wrapped_line(const toolkit::Context& ctx, std::string_view text, float size, ImU32 colour)
{
    // A wrap position of 0 means the right edge of the content region. The text is passed as a
    // begin and end pointer, so the view needs no terminating null and percent signs are plain
    // characters.
    toolkit::FontScope scope(ctx, {toolkit::proportional, size});
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

std::string_view family_label(pad::PadFamily family)
{
    // There is no default case, so compilers can warn when a family is added. Xbox leaves the
    // switch and shares the final return, which also gives the function a result for a value
    // outside the enum.
    switch (family) {
    case pad::PadFamily::PlayStation: return "PlayStation";
    case pad::PadFamily::Nintendo: return "Nintendo";
    case pad::PadFamily::Xbox: break;
    }
    return "Xbox";
}

// ---- pad rows and the notice -------------------------------------------------------------

void pad_row(const toolkit::Context& ctx, const pad::ConnectedPad& p)
{
    // The pad's own index serves as the ID, so a row keeps its identity when another pad leaves
    // and the list positions shift.
    ImGui::PushID(static_cast<int>(p.index));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const toolkit::FontId chip_font = ui::semibold_font(11);
    const toolkit::FontId name_font = ui::semibold_font(14);
    const toolkit::FontId power_font{toolkit::proportional, 12.5f};
    const std::string_view family = family_label(p.family);
    const ImVec2 chip_text = ui::text_size(ctx, family, chip_font);
    const ImVec2 chip(chip_text.x + 14, chip_text.y + 6);
    // The taller of chip and name sets the height, plus 8 px. A chip of 19 and a name of 17 give
    // 27, and the three texts are then centred on the middle line `cy`.
    const float row_h = std::max(chip.y, ui::text_size(ctx, "Ag", name_font).y) + 8;
    const float cy = pos.y + row_h / 2;
    list->AddRectFilled(ImVec2(pos.x, cy - chip.y / 2), ImVec2(pos.x + chip.x, cy + chip.y / 2), ui::style::panel, 9);
    ui::paint_text(ctx, list, ImVec2(pos.x + 7, cy - chip_text.y / 2), family, chip_font, ui::style::text_secondary);
    const std::string power = power_label(p.power);
    const float power_w = power.empty() ? 0 : ui::text_size(ctx, power, power_font).x;
    const float name_x = pos.x + chip.x + 10;
    // The name gets what the chip and power text leave. With a width of 400, a chip of 60 and a
    // power text of 50, the name starts at 70 and may take 400 - 70 - 50 - 12 = 268 px. The clamp
    // stops a very narrow column from passing a negative width.
    const std::string name = ui::cut_text(ctx, p.name, name_font, std::max(width - (name_x - pos.x) - power_w - 12, 0.f));
    ui::paint_text(ctx, list, ImVec2(name_x, cy - ui::text_size(ctx, name, name_font).y / 2), name, name_font, ui::style::text);
    if (!power.empty())
        ui::paint_text(ctx, list, ImVec2(pos.x + width - power_w, cy - ui::text_size(ctx, power, power_font).y / 2),
                       power, power_font, ui::style::text_dim);
    // Everything above was painted at fixed positions, so this reserves the row; without it the
    // next row would be drawn over this one.
    ImGui::Dummy(ImVec2(width, row_h));
    if (!p.layout_known) {
        wrapped_line(ctx, "The system doesn't know this controller's layout, so some buttons may be wrong or missing in games.",
                     12.5f, ui::style::danger);
    }
    ImGui::PopID();
}

// ---- saved layouts -----------------------------------------------------------------------

void saved_layout_row(const toolkit::Context& ctx, std::size_t n, std::string_view line, ui::Actions& actions)
{
    // The buttons all read "Remove", so the row number is what tells them apart for ImGui.
    ImGui::PushID(static_cast<int>(n));
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const toolkit::FontId font{toolkit::proportional, 13.5f};
    // Measured ahead of the button to right-align it and to cut the name 12 px short of it. The
    // font and padding here have to agree with what the button really uses, or it would miss the
    // right edge.
    const float remove_w = ui::text_size(ctx, "Remove", ui::semibold_font(14)).x + 2 * ImGui::GetStyle().FramePadding.x;
    const float row_h = ImGui::GetFrameHeight();
    const std::string name = ui::cut_text(ctx, mapping_name_field(line), font, std::max(width - remove_w - 12, 0.f));
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(pos.x, pos.y + (row_h - ui::text_size(ctx, "Ag", font).y) / 2),
                   name, font, ui::style::text);
    ImGui::SetCursorScreenPos(ImVec2(pos.x + width - remove_w, pos.y));
    // The action carries the layout's GUID and not the row number, which would be stale if the
    // list changed before the action is performed. The GUID is copied into a string because the
    // line is just a view.
    if (ui::secondary_button(ctx, "Remove").clicked)
        push(actions, ControllerAction::RemoveLayout{std::string(mapping_guid_field(line))});
    // The cursor was moved by hand for the button, so it goes back to the left edge below the row.
    // The empty Dummy submits an item there, which ImGui needs to extend the content area after
    // such a move.
    ImGui::SetCursorScreenPos(ImVec2(pos.x, pos.y + row_h + ImGui::GetStyle().ItemSpacing.y));
    ImGui::Dummy(ImVec2(width, 0));
    ImGui::PopID();
}

// ---- TEST --------------------------------------------------------------------------------

void pad_selector(const toolkit::Context& ctx, const std::vector<pad::ConnectedPad>& pads,
                  const pad::ConnectedPad& shown, ui::Actions& actions)
{
    // Finds the pad's place by equality to show a one-based number, so the second of three reads
    // "Controller 2 of 3". `shown` must equal an entry of `pads`; otherwise the number would be
    // one past the count.
    const auto first = std::find(pads.begin(), pads.end(), shown);
    const auto n = static_cast<std::size_t>(first - pads.begin()) + 1;
    // Neither arrow is disabled at the ends: window_step wraps the selection around when it
    // performs CyclePad.
    if (ui::secondary_button(ctx, "‹").clicked) push(actions, ControllerAction::CyclePad{-1});
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    text_line(ctx, fmt::format("Controller {} of {}", n, pads.size()), 13, ui::style::text_secondary);
    ImGui::SameLine();
    if (ui::secondary_button(ctx, "›").clicked) push(actions, ControllerAction::CyclePad{+1});
}

void test_note(const toolkit::Context& ctx, const std::optional<std::string>& app_id, const pad::ConnectedPad& p,
               const EffectiveInput& input, ui::Actions& actions)
{
    // A test needs both a pad that can rumble and a strength above zero in the settings shown,
    // which may be the game's own.
    const bool enabled = p.can_rumble && input.rumble > 0;
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ui::secondary_button(ctx, "Test rumble").clicked;
    if (!enabled) ImGui::EndDisabled();
    if (enabled && clicked) push(actions, ControllerAction::TestRumble{app_id, p.index});
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    // The first two notes explain a disabled button, and the lack of hardware support comes before
    // the strength setting. The stick hint therefore appears exactly when the button works.
    const char* note = !p.can_rumble      ? "Linux's joystick devices can't rumble."
                       : input.rumble <= 0 ? "Rumble is off."
                                           : "Move the sticks: inside the ring is ignored.";
    text_line(ctx, note, 12.5f, ui::style::text_dim);
    // The joystick devices report no layout of their own: any shown pad can be set up.
    if (ui::secondary_button(ctx, "Set up buttons…").clicked) push(actions, ControllerAction::StartWizard{p.index});
}

} // namespace

// Reads the core and the window's records and changes neither; clicks leave as actions. The
// connected pads are fetched anew on each call, so rows appear and vanish with the pads.
void controllers_page(const launcher::CoreView& core, const ControllersUi& own, const std::optional<std::string>& app_id,
                      const toolkit::Context& ctx, ui::Actions& actions)
{
    ImGui::PushID("controllers-page");
    // `shown` is picked from this list, so the vector must stay unchanged until the TEST section
    // is drawn. Without a pad reader it is empty, and the page says that no controller is
    // connected.
    std::vector<pad::ConnectedPad> pads;
    if (core.pads) pads = core.pads->connected_pads();
    const pad::ConnectedPad* shown = shown_pad(pads, own.selected_pad);
    const EffectiveInput input = core.state.input.effective_for(app_id);

    section_heading(ctx, "CONNECTED");
    if (pads.empty()) wrapped_line(ctx, "No controller connected. Plug one in, or pair it over Bluetooth.", 13.5f, ui::style::text_secondary);
    for (const pad::ConnectedPad& p : pads) pad_row(ctx, p);
    if (own.notice) {
        ImGui::Dummy(ImVec2(0, 4));
        wrapped_line(ctx, *own.notice, 12.5f, ui::style::text_secondary);
    }

    // These are views into the core's mapping lines. They stay valid through the loop because a
    // click on Remove is queued and not performed here.
    std::vector<std::string_view> absent;
    for (const std::string& line : core.state.input.mappings)
        if (layout_pad_absent(line, pads)) absent.push_back(line);
    if (!absent.empty()) {
        section_heading(ctx, "SAVED LAYOUTS");
        for (std::size_t i = 0; i < absent.size(); ++i) saved_layout_row(ctx, i, absent[i], actions);
    }

    if (shown) {
        section_heading(ctx, "TEST");
        if (pads.size() >= 2) pad_selector(ctx, pads, *shown, actions);
        // The figure is at most 440 px wide and keeps its proportions through the two figure
        // constants. It is painted straight to the draw list, so the Dummy after it reserves the
        // same area.
        const float w = std::min(ImGui::GetContentRegionAvail().x, 440.f);
        const float h = w * kFigureHeight / kFigureWidth;
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        draw_pad_figure(ctx, ImGui::GetWindowDrawList(), {pos, ImVec2(pos.x + w, pos.y + h)}, *shown,
                        glyph_family(input.glyphs, shown->family), input.deadzone);
        ImGui::Dummy(ImVec2(w, h));
        test_note(ctx, app_id, *shown, input, actions);
    }
    ImGui::PopID();
}

} // namespace controllers
