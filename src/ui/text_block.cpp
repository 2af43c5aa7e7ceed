/*
 * Renders a string view as wrapped ImGui text and undoes each style push before returning.
 */
#include "ui/text_block.hpp"

namespace ui {

void text_block(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 colour, float width)
{
    toolkit::FontScope scope(ctx, font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // The wrap position is window-local, so the cursor's X is added.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

} // namespace ui
