/*
 * Draws a bordered card naming the pinned version, a note about updates and an Unpin button that
 * queues UnpinVersion for the app. The contents are laid out first as one group, because the
 * border's size follows from what they measured. The cursor then returns to the card's corner to
 * reserve its whole area.
 */
#include "ui/rollback/pinned.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace rollback {

void draw_pinned_banner(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index,
                        const std::optional<std::string>& installed_version, ui::Actions& actions)
{
    if (index >= core.apps.size() || !installed_version) return;
    const launcher::LibraryEntry& entry = core.apps[index];
    auto pin = core.state.pinned.find(entry.app.id);
    if (pin == core.state.pinned.end()) return;

    const std::string title = fmt::format("Pinned to {}", pin->second);
    // With no newest version known, or when the pin already is the newest, there is no later
    // version to name.
    const std::string note = !entry.newest || entry.newest->version == pin->second
                                 ? std::string("Updates are paused.")
                                 : fmt::format("Updates are paused. {} is the latest.", entry.newest->version);
    const toolkit::FontId title_font = ui::semibold_font(14);
    const toolkit::FontId note_font{toolkit::proportional, 13};
    const ImVec2 padding(14, 8);

    // ImGui adds ItemSpacing.y below the dummy, so the two together make a gap of 16.
    ImGui::Dummy(ImVec2(0, 16 - ImGui::GetStyle().ItemSpacing.y));
    ImGui::PushID("pinned");
    const ImVec2 start = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float row = ImGui::GetFrameHeight();
    ImGui::SetCursorScreenPos(ImVec2(start.x + padding.x, start.y + padding.y));
    ImGui::BeginGroup();
    // Each text takes an item as tall as the button and is centred in it, which puts both on the
    // button's middle line.
    auto text_item = [&](const std::string& text, toolkit::FontId font, ImU32 color) {
        ImVec2 pos = ImGui::GetCursorScreenPos();
        ImVec2 size = ui::text_size(ctx, text, font);
        ui::paint_text(ctx, list, ImVec2(pos.x, pos.y + (row - size.y) / 2), text, font, color);
        ImGui::Dummy(ImVec2(size.x, row));
    };
    text_item(title, title_font, ui::style::text);
    ImGui::SameLine(0, 10);
    text_item(note, note_font, ui::style::text_secondary);
    ImGui::SameLine(0, 10 + 6);
    ui::Response unpin = ui::secondary_button(ctx, "Unpin");
    if (unpin.hovered) ImGui::SetTooltip("Go back to getting updates");
    if (unpin.clicked) actions.push_back(ui::UiAction::UnpinVersion{entry.app.id});
    ImGui::EndGroup();
    // The item rect is the group's here, so this must directly follow EndGroup.
    const ImVec2 end(ImGui::GetItemRectMax().x + padding.x, ImGui::GetItemRectMax().y + padding.y);
    list->AddRect(start, end, ui::style::hover, 8);
    // Submits the card as one item including its padding, so that whatever follows starts below
    // the border.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(end.x - start.x, end.y - start.y));
    ImGui::PopID();
}

} // namespace rollback
