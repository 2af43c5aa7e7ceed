/*
 * Draws the widgets the profile editor's blocks are built from, in ImGui's immediate mode: ImGui
 * items reserve the space and take input, and custom shapes are painted over them on the window's
 * draw list. Lasting state stays with the callers, whose focus or check value is changed through a
 * reference. For wrapped rows, wrap_row gives the body a fresh WrapRow, and the body has to call
 * next with an item's width just before drawing that item. Saving and cancelling happen elsewhere:
 * the row only appends actions to the caller's list.
 */
#include "ui/profile/editor_pieces.hpp"

#include <cmath>
#include <memory>
#include <numbers>

#include <fmt/format.h>

#include "main/social_action.hpp"
#include "social/bodies.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace profile {

using ui::style::text;
using ui::style::text_dim;
using ui::style::text_secondary;

void field_label(const toolkit::Context& ctx, std::string_view label)
{
    ui::label(ctx, ui::styled_text(label, ui::semibold_font(14), text));
    ImGui::Dummy(ImVec2(0, 2));
}

void hint_text(const toolkit::Context& ctx, std::string_view hint)
{
    toolkit::FontScope font(ctx, toolkit::FontId{toolkit::proportional, 12});
    ImGui::PushStyleColor(ImGuiCol_Text, text_dim);
    // A wrap position of 0 means the right edge of the content region, so hints follow the
    // window's width.
    ImGui::PushTextWrapPos(0);
    // Given both ends because a string_view need not end in a zero byte. Unformatted text also
    // keeps percent signs literal.
    ImGui::TextUnformatted(hint.data(), hint.data() + hint.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void section_heading(const toolkit::Context& ctx, std::string_view heading)
{
    ImGui::Dummy(ImVec2(0, 6));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    // Reserves the 18 px line first. The text and divider are then painted around its middle, 9 px
    // down, and do not move the cursor themselves.
    ImGui::Dummy(ImVec2(width, 18));
    const std::string upper = util::to_upper(heading);
    const toolkit::FontId font = ui::semibold_font(11);
    const ImVec2 size = ui::text_size(ctx, upper, font);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float middle = origin.y + 9;
    ui::paint_text(ctx, list, ImVec2(origin.x, middle - size.y / 2), upper, font, text_dim);
    list->AddLine(ImVec2(origin.x + size.x + 10, middle), ImVec2(origin.x + width, middle), ui::style::outline, 1);
    ImGui::Dummy(ImVec2(0, 10));
}

std::vector<ImVec2> arc_points(ImVec2 centre, int first, int last)
{
    std::vector<ImVec2> out;
    for (int i = first; i <= last; ++i) {
        // The angle runs from pi to 2 pi, and as y grows downwards on screen this is the upper
        // half. Step 0 is 4.5 px left of the centre, step 6 is 4.5 px above it and step 12 is 4.5
        // px to the right. If first is greater than last, the result is empty.
        const double angle = (1 + i / 12.0) * std::numbers::pi;
        out.emplace_back(static_cast<float>(centre.x + 4.5 * std::cos(angle)),
                         static_cast<float>(centre.y + 4.5 * std::sin(angle)));
    }
    return out;
}

void paint_lock_icon(ImDrawList* list, ImVec2 c)
{
    list->AddRectFilled(ImVec2(c.x - 7, c.y + 3 - 5.5f), ImVec2(c.x + 7, c.y + 3 + 5.5f), text_secondary, 3);
    // The shackle is one open line: up from inside the body on the left, over the 13 arc points,
    // and down into the body on the right. The body's top is at c.y - 2.5, so both ends at c.y + 3
    // are hidden in the same colour.
    std::vector<ImVec2> shackle = {ImVec2(c.x - 4.5f, c.y + 3)};
    const auto arc = arc_points(ImVec2(c.x, c.y - 2), 0, 12);
    shackle.insert(shackle.end(), arc.begin(), arc.end());
    shackle.emplace_back(c.x + 4.5f, c.y + 3);
    list->AddPolyline(shackle.data(), static_cast<int>(shackle.size()), text_secondary, ImDrawFlags_None, 1.8f);
}

void WrapRow::next(float width)
{
    // The first item stays where the cursor is; SameLine here would join it to whatever was drawn
    // before the row.
    if (first_) {
        first_ = false;
        return;
    }
    // SameLine moves the cursor to where the item would go, and NewLine takes that back if it
    // would cross the edge. With the edge at 500 and the cursor at 400, a width of 100 stays and
    // 112 wraps. An item wider than the whole row still gets a line of its own and runs over.
    ImGui::SameLine(0, spacing_x_);
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
}

// The spacing is used twice: the style sets the gap between lines and WrapRow the gap between
// items. The group makes new lines start at the row's own left edge. The row lives only during the
// call, so the body must not keep a reference to it.
void wrap_row(ImVec2 spacing, const RowBody& body)
{
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, spacing);
    WrapRow row(spacing.x);
    ImGui::BeginGroup();
    body(row);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

void style_cards_row(const RowBody& body) { wrap_row(ImVec2(10, 10), body); }
void badge_toggles_row(const RowBody& body) { wrap_row(ImVec2(8, 8), body); }
void frame_cards_row(const RowBody& body) { wrap_row(ImVec2(10, 10), body); }

// The end words take the outer fifths and "Center" a narrow band in the middle: 0.19 is "Top",
// 0.47 is "Center" and 0.62 is "62%".
std::string focus_words(float focus)
{
    if (focus < 0.2f) return "Top";
    if (focus > 0.8f) return "Bottom";
    if (std::abs(focus - 0.5f) < 0.05f) return "Center";
    return fmt::format("{}%", static_cast<int>(std::lround(focus * 100)));
}

void draw_crop_readout(const toolkit::Context& ctx, float& focus)
{
    ImGui::BeginGroup();
    ui::label(ctx, ui::styled_text("Focus", ui::semibold_font(13), text));
    ui::label(ctx, ui::styled_text_owned(focus_words(focus), toolkit::FontId{toolkit::proportional, 12}, text_dim));
    ImGui::Dummy(ImVec2(0, 6));
    // This band is much narrower than the one for the word: at 0.52 the text already says
    // "Center", but the button still shows and can set exactly 0.5.
    if (std::abs(focus - 0.5f) > 0.001f) {
        // A text button whose frame shows only on hover.
        toolkit::FontScope font(ctx, toolkit::FontId{toolkit::proportional, 12});
        ImGui::PushStyleColor(ImGuiCol_Text, text_secondary);
        ImGui::PushStyleColor(ImGuiCol_Button, ui::style::transparent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::style::hover);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::style::hover);
        if (ImGui::Button("Center##crop")) focus = 0.5f;
        ImGui::PopStyleColor(4);
    }
    ImGui::EndGroup();
}

bool check_box(const toolkit::Context& ctx, const ui::StyledText& label, bool& value)
{
    const float box = 18;
    // The label's font has to be in force before CalcTextSize, which measures with the current
    // font and decides how wide the clickable area is.
    toolkit::FontScope font(ctx, label.font);
    const ImVec2 text_size = ImGui::CalcTextSize(label.text.c_str());
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float height = std::max(box, text_size.y);
    // The label is the id, so two boxes with the same text in one id scope would clash.
    ImGui::PushID(label.text.c_str());
    const bool clicked = ImGui::InvisibleButton("check", ImVec2(box + 8 + text_size.x, height));
    ImGui::PopID();
    const bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
    // Flipped before painting, so the box shows its new state in the frame of the click.
    if (clicked) value = !value;
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 bmin(pos.x, pos.y + (height - box) / 2), bmax(bmin.x + box, bmin.y + box);
    if (value) {
        const ImU32 fill = hot ? ui::style::blend(ui::style::accent, ui::style::white, 0.12) : ui::style::accent;
        list->AddRectFilled(bmin, bmax, fill, 4);
        const ImVec2 tick[] = {ImVec2(bmin.x + 4.5f, bmin.y + 9.5f), ImVec2(bmin.x + 7.5f, bmin.y + 12.5f),
                               ImVec2(bmin.x + 13.5f, bmin.y + 5.5f)};
        list->AddPolyline(tick, 3, ui::style::white, ImDrawFlags_None, 2);
    } else {
        list->AddRect(bmin, bmax, hot ? text : text_secondary, 4, 0, 1.5f);
    }
    ui::paint_text(ctx, list, ImVec2(bmax.x + 8, pos.y + (height - text_size.y) / 2), label.text, label.font,
                   label.color);
    return clicked;
}

ui::Response draw_save_button(const toolkit::Context& ctx, bool enabled, bool saving)
{
    ImGui::BeginDisabled(!enabled);
    ui::Response r = ui::colored_button(ctx, saving ? "Saving…" : "Save", ui::style::accent, 110, 36, 14);
    ImGui::EndDisabled();
    if (!enabled) r.clicked = false;
    return r;
}

void draw_save_row(const toolkit::Context& ctx, const Validation& validation, bool saving, launcher::Actions& actions)
{
    // The button needs a valid edit and no save under way, so a second click cannot queue another
    // save while saving is true. It also guarantees that the validation holds a value when it is
    // dereferenced below.
    const bool enabled = validation.has_value() && !saving;
    if (draw_save_button(ctx, enabled, saving).clicked && enabled) {
        // The edit is copied into shared storage because the action stays in the list after this
        // call, while the validation belongs to the caller.
        auto edit = std::make_shared<const social::ProfileEdit>(*validation);
        actions.push_back(launcher::UiAction::Social{launcher::SocialAction{launcher::SocialAction::SaveProfile{edit}}});
    }
    ImGui::SameLine(0, 8);
    // The secondary button follows the interface's minimum height; the row is 36 px.
    if (ui::secondary_button(ctx, "Cancel").clicked)
        actions.push_back(launcher::UiAction::Social{launcher::SocialAction{launcher::SocialAction::CancelEdit{}}});
}

} // namespace profile
