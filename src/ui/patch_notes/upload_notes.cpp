/*
 * Draws a three-line text field over a per-frame copy of the stored notes, then a hint below it
 * that depends on whether the copy holds text. Nothing is kept here between frames: an edit leaves
 * as an action, and the next frame starts again from the `notes` passed in.
 */
#include "ui/patch_notes/upload_notes.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace patch_notes {

void draw_upload_notes_editor(const std::string& app_id, const std::string& notes, bool busy,
                              const toolkit::Context& ctx, ui::Actions& actions)
{
    namespace style = ui::style;
    std::string text = notes;
    {
        // Pushed before the height is measured, because GetTextLineHeight uses the current font.
        // The extra 16 is the 8 px frame padding above and below the three lines.
        toolkit::FontScope scope(ctx, {toolkit::proportional, 13.5f});
        ImGui::PushStyleColor(ImGuiCol_FrameBg, style::background);
        ImGui::PushStyleColor(ImGuiCol_Text, style::text);
        ImGui::PushStyleColor(ImGuiCol_TextDisabled, style::text_dim);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 8));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6);
        const float height = ImGui::GetTextLineHeight() * 3 + 16;
        if (text.capacity() < 64) text.reserve(64);
        ImGui::BeginDisabled(busy);
        // The app id is part of the widget id, so switching apps doesn't carry one field's edit
        // state into another's.
        const std::string id = fmt::format("##upload-notes{}", app_id);
        const bool changed = ImGui::InputTextEx(id.c_str(), "Release notes for this upload (optional, Markdown)",
                                                text.data(), static_cast<int>(text.capacity() + 1),
                                                ImVec2(ImGui::GetContentRegionAvail().x, height),
                                                static_cast<int>(ImGuiInputTextFlags_Multiline) | ImGuiInputTextFlags_CallbackResize,
                                                ui::resize_string, &text);
        ImGui::EndDisabled();
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor(3);
        if (changed && !busy) actions.push_back(ui::UiAction::SetUploadNotes{app_id, text});
    }
    ImGui::Dummy(ImVec2(0, 2));
    // Tests the edited copy, so the hint switches in the same frame as the typing; notes of spaces
    // alone count as none.
    const char* line = util::trim(text).empty()
                           ? "With notes, the upload also makes a GitLab release (tag v<version>) whose description is "
                             "its patch notes."
                           : "These become the release's description: everyone sees them as this version's patch notes.";
    toolkit::FontScope scope(ctx, {toolkit::proportional, 12.5f});
    ImGui::PushStyleColor(ImGuiCol_Text, style::text_dim);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
    ImGui::TextUnformatted(line);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 10));
}

} // namespace patch_notes
