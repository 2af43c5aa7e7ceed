/*
 * Asks for the platform of dropped builds in a table with a row per draft, followed by the Upload
 * and Cancel buttons. A part that was detected is shown as text, one that was not gets a combo
 * box. A pick is pushed as SetDraftTarget with the row's index and both parts of the target; the
 * drafts are const here, so the new value appears once the caller has applied it. cpus_for is the
 * common rule: it fills the CPU list, and draft_complete checks against it before Upload is
 * enabled.
 */
#include "ui/maintainer/platform_grid.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "records/jobs.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/maintainer/common.hpp"
#include "ui/style/style.hpp"

namespace maintainer {

namespace {

namespace style = ui::style;
using ui::UiAction;

std::string os_text(const std::optional<platform::Os>& os)
{
    return os ? std::string(platform::os_label(*os)) : std::string("Choose OS…");
}

std::string cpu_text(const std::optional<platform::Cpu>& cpu)
{
    if (!cpu) return "Choose CPU…";
    return *cpu == platform::Cpu::X64 ? std::string("x64 (Intel/AMD)") : std::string(platform::cpu_label(*cpu));
}

void os_cell(const launcher::BuildDraft& draft, std::size_t row, const toolkit::Context& ctx,
             launcher::Actions& actions)
{
    if (draft.detected_os) {
        text(ctx, os_text(draft.os), regular(14), style::text_secondary);
        return;
    }
    toolkit::FontScope scope(ctx, regular(14));
    ComboColors colors;
    ImGui::SetNextItemWidth(120);
    // EndCombo may be called only after BeginCombo returned true, so a closed list leaves here;
    // the font and the combo styles are undone by their destructors.
    if (!ImGui::BeginCombo(fmt::format("##os{}", row).c_str(), os_text(draft.os).c_str())) return;
    for (platform::Os os : {platform::Os::MacOs, platform::Os::Windows, platform::Os::Linux}) {
        if (!ImGui::Selectable(std::string(platform::os_label(os)).c_str(), draft.os == os)) continue;
        std::optional<platform::Cpu> cpu = draft.cpu;
        // Universal is offered for macOS alone, so moving to another system clears it: macOS with
        // Universal becomes Windows without a CPU, which draft_complete rejects. x64 and Arm64 are
        // kept, and a CPU not chosen yet stays unset.
        if (os != platform::Os::MacOs && cpu == platform::Cpu::Universal) cpu.reset();
        actions.push_back(UiAction::SetDraftTarget{row, os, cpu});
    }
    ImGui::EndCombo();
}

void cpu_cell(const launcher::BuildDraft& draft, std::size_t row, const toolkit::Context& ctx,
              launcher::Actions& actions)
{
    if (draft.detected_cpu) {
        text(ctx, cpu_text(draft.cpu), regular(14), style::text_secondary);
        return;
    }
    toolkit::FontScope scope(ctx, regular(14));
    ComboColors colors;
    // The choices depend on the system, so the box is disabled until one is set. The check inside
    // also keeps an empty optional from being dereferenced.
    ImGui::BeginDisabled(!draft.os);
    ImGui::SetNextItemWidth(150);
    if (ImGui::BeginCombo(fmt::format("##arch{}", row).c_str(), cpu_text(draft.cpu).c_str())) {
        if (draft.os) {
            for (platform::Cpu cpu : cpus_for(*draft.os))
                if (ImGui::Selectable(cpu_text(cpu).c_str(), draft.cpu == cpu))
                    actions.push_back(UiAction::SetDraftTarget{row, draft.os, cpu});
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

} // namespace

std::vector<platform::Cpu> cpus_for(platform::Os os)
{
    // The order here is the order of the entries in the CPU list.
    if (os == platform::Os::MacOs) return {platform::Cpu::Universal, platform::Cpu::Arm64, platform::Cpu::X64};
    return {platform::Cpu::X64, platform::Cpu::Arm64};
}

bool draft_complete(const launcher::BuildDraft& draft)
{
    if (!draft.os || !draft.cpu) return false;
    const auto offered = cpus_for(*draft.os);
    // Having both parts is not enough: Linux with Universal is incomplete, because that pair is
    // not on offer.
    return std::find(offered.begin(), offered.end(), *draft.cpu) != offered.end();
}

void maintainer_build_platform_grid(const launcher::PublishPanel& panel, const toolkit::Context& ctx,
                                    launcher::Actions& actions)
{
    const auto& drafts = panel.drafts;
    text(ctx, "What are these builds for?", ui::bold_font(20), style::text);
    space(4);
    text(ctx, "The launcher couldn't tell from the file. Pick the platform it runs on.", regular(14),
         style::text_secondary);
    space(16);
    // Cell padding of half the gaps: 12 across, 10 down.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 5));
    if (ImGui::BeginTable("draft-files", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX,
                          ImVec2(panel_width, 0))) {
        // The file name takes what the fixed columns leave of the panel's width. Their 120 and 150
        // equal the widths set for the combo boxes in os_cell and cpu_cell, and should change with
        // them.
        ImGui::TableSetupColumn("file", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("os", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableSetupColumn("cpu", ImGuiTableColumnFlags_WidthFixed, 150);
        for (std::size_t row = 0; row < drafts.size(); ++row) {
            ImGui::PushID(static_cast<int>(row));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            // Read inside the cell, so the name is cut to its column and not to the whole table.
            const float name_width = ImGui::GetContentRegionAvail().x;
            text(ctx, ui::cut_text(ctx, drafts[row].file_name, ui::semibold_font(14), name_width), ui::semibold_font(14),
                 style::text);
            ImGui::TableNextColumn();
            os_cell(drafts[row], row, ctx, actions);
            ImGui::TableNextColumn();
            cpu_cell(drafts[row], row, ctx, actions);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    space(20);
    // all_of is true for an empty list, so having no drafts is ruled out separately.
    const bool ready = !drafts.empty() && std::all_of(drafts.begin(), drafts.end(), draft_complete);
    // One draft reads "Upload", three read "Upload 3".
    const std::string upload = drafts.size() == 1 ? std::string("Upload") : fmt::format("Upload {}", drafts.size());
    ImGui::BeginDisabled(!ready);
    const bool upload_clicked =
        ui::colored_button(ctx, upload, ready ? style::accent : style::with_alpha(style::accent, 90), 140, 40, 15).clicked;
    ImGui::EndDisabled();
    if (upload_clicked && ready) actions.push_back(UiAction::PublishDrafts{});
    ImGui::SameLine(0, 10);
    // Centres Cancel on the Upload button, which is 40 high: a frame height of 30 moves it down by
    // (40 - 30) / 2 = 5.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (40 - ImGui::GetFrameHeight()) / 2);
    if (ui::secondary_button(ctx, "Cancel").clicked) actions.push_back(UiAction::ClearDroppedBuilds{});
}

} // namespace maintainer
