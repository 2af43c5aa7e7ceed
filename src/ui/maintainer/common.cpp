/*
 * Wraps the text, spacing, tooltip and combo box styling calls that the maintainer dialogs share,
 * so that callers pass a font and a colour instead of repeating the ImGui steps.
 */
#include "ui/maintainer/common.hpp"

#include <string>

#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/text_block.hpp"

namespace maintainer {

namespace style = ui::style;

toolkit::FontId regular(float size) { return {toolkit::proportional, size}; }

void text(const toolkit::Context& ctx, std::string_view line, toolkit::FontId font, ImU32 color)
{
    ui::label(ctx, ui::styled_text(line, font, color));
}

void wrapped(const toolkit::Context& ctx, std::string_view line, toolkit::FontId font, ImU32 color, float width)
{
    ui::text_block(ctx, line, font, color, width);
}

void space(float height) { ImGui::Dummy(ImVec2(0, height)); }

void hover_text(std::string_view tip)
{
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    // ImGui reads a C string, which a string_view need not end as; the "%s" format keeps a percent
    // sign in the tip from being read as a format.
    const std::string line(tip);
    ImGui::SetTooltip("%s", line.c_str());
}

ComboColors::ComboColors()
{
    ImGui::PushStyleColor(ImGuiCol_FrameBg, style::hover);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, style::field_hover);
    ImGui::PushStyleColor(ImGuiCol_Button, style::hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, style::field_hover);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, style::dialog);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 7));
}

ComboColors::~ComboColors()
{
    // The counts match the two variables and five colours pushed in the constructor, and have to
    // change together with them.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
}

} // namespace maintainer
