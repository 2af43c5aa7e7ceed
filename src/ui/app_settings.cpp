#include "ui/app_settings.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include <fmt/format.h>
#include <imgui.h>

#include "main/app.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/whats_new/modal.hpp"
#include "util/text.hpp"

namespace ui {

namespace {

constexpr const char* settings_modal = "app-settings";
constexpr const char* draft_modal = "draft";
// The frame in which the settings dialog drew the draft dialog above itself.
constexpr const char* draft_drawn_slot = "draft-dialog-drawn";

void draw_draft_dialog(const launcher::PublishPanel* panel, const toolkit::Context& ctx, Actions& actions);
constexpr float panel_width = 520;

toolkit::FontId regular(float size) { return {toolkit::proportional, size}; }

void text(const toolkit::Context& ctx, std::string_view line, toolkit::FontId font, ImU32 color)
{
    label(ctx, styled_text(line, font, color));
}

void wrapped(const toolkit::Context& ctx, std::string_view line, float size, ImU32 color)
{
    toolkit::FontScope scope(ctx, regular(size));
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + panel_width);
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void space(float height) { ImGui::Dummy(ImVec2(0, height)); }

const char* kind_label(AppKind kind)
{
    switch (kind) {
    case AppKind::Game: return "Games";
    case AppKind::Software: return "Software";
    case AppKind::Uncategorized: return "None";
    }
    return "None";
}

// Combo boxes in the dialog's colours: a filled field and a popup in the dialog fill.
struct ComboColors {
    ComboColors()
    {
        ImGui::PushStyleColor(ImGuiCol_FrameBg, style::hover);
        ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ui::style::field_hover);
        ImGui::PushStyleColor(ImGuiCol_Button, style::hover);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::style::field_hover);
        ImGui::PushStyleColor(ImGuiCol_PopupBg, style::dialog);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 6);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 7));
    }
    ~ComboColors()
    {
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor(5);
    }
    ComboColors(const ComboColors&) = delete;
    ComboColors& operator=(const ComboColors&) = delete;
};

void category(const launcher::LibraryEntry& entry, bool busy, const toolkit::Context& ctx, Actions& actions)
{
    text(ctx, "Category", semibold_font(14), style::text);
    space(2);
    const AppKind current = entry.app.kind();
    ImGui::BeginDisabled(busy);
    ImGui::SetNextItemWidth(200);
    toolkit::FontScope scope(ctx, regular(14));
    ComboColors colors;
    if (ImGui::BeginCombo(fmt::format("##category{}", entry.app.id).c_str(), kind_label(current))) {
        for (AppKind kind : {AppKind::Game, AppKind::Software, AppKind::Uncategorized}) {
            if (ImGui::Selectable(kind_label(kind), kind == current) && kind != current)
                actions.push_back(UiAction::SetCategory{entry.app.id, kind});
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    text(ctx, "Which library section it's listed under, for everyone.", regular(13), style::text_dim);
}

void drop_zone(const toolkit::Context& ctx, bool busy, bool hovering)
{
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + panel_width, min.y + 120);
    ImGui::Dummy(ImVec2(panel_width, 120));
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(min, max, hovering ? ui::style::with_alpha(ui::style::accent, 46) : style::panel, 8);
    list->AddRect(min, max, hovering ? style::accent : style::outline, 8, 0, hovering ? 2.0f : 1.0f);
    const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
    const std::string_view first = hovering ? "Drop to publish" : busy ? "Busy…" : "Drag builds here";
    const toolkit::FontId first_font = semibold_font(16);
    const ImVec2 a = text_size(ctx, first, first_font);
    paint_text(ctx, list, ImVec2(centre.x - a.x / 2, centre.y - 12 - a.y / 2), first, first_font,
               busy && !hovering ? style::text_secondary : style::text);
    const std::string_view second = ".dmg, .zip, .exe, .AppImage or .tar.gz. Uploads to everyone right away.";
    const ImVec2 b = text_size(ctx, second, regular(12.5f));
    paint_text(ctx, list, ImVec2(centre.x - b.x / 2, centre.y + 14 - b.y / 2), second, regular(12.5f), style::text_dim);
}

void job_line(const launcher::LibraryEntry& entry, const toolkit::Context& ctx, Actions& actions)
{
    using launcher::PublishStatus;
    std::visit(
        [&](const auto& state) {
            using S = std::decay_t<decltype(state)>;
            if constexpr (std::is_same_v<S, PublishStatus::Idle>) {
                return;
            } else {
                space(12);
                if constexpr (std::is_same_v<S, PublishStatus::WaitingForSignIn>) {
                    spinner(ctx, 16, style::text_secondary);
                    ImGui::SameLine(0, 8);
                    text(ctx, "Approve publishing access in your browser…", regular(14), style::text);
                    ImGui::SameLine(0, 12);
                    if (secondary_button(ctx, "Cancel").clicked) actions.push_back(UiAction::CancelPublishSignIn{});
                } else if constexpr (std::is_same_v<S, PublishStatus::Uploading>) {
                    progress_bar(ctx, state.label.empty() ? std::string("Uploading") : "Uploading " + state.label,
                                 state.fraction);
                } else if constexpr (std::is_same_v<S, PublishStatus::Working>) {
                    spinner(ctx, 16, style::text_secondary);
                    ImGui::SameLine(0, 8);
                    text(ctx, "Saving…", regular(14), style::text_secondary);
                } else if constexpr (std::is_same_v<S, PublishStatus::Done>) {
                    text(ctx, "✔ " + state.message, regular(14), style::success);
                } else {
                    wrapped(ctx, state.message, 14, style::danger);
                }
            }
        },
        entry.publish.state);
}

bool is_image(const std::filesystem::path& path)
{
    const std::string ext = util::to_lower(path.extension().string());
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

std::string os_text(const std::optional<platform::Os>& os)
{
    return os ? std::string(platform::os_label(*os)) : std::string("Choose OS…");
}

std::string cpu_text(const std::optional<platform::Cpu>& cpu)
{
    if (!cpu) return "Choose CPU…";
    return *cpu == platform::Cpu::X64 ? std::string("x64 (Intel/AMD)") : std::string(platform::cpu_label(*cpu));
}

std::vector<platform::Cpu> cpus_for(platform::Os os)
{
    if (os == platform::Os::MacOs) return {platform::Cpu::Universal, platform::Cpu::Arm64, platform::Cpu::X64};
    return {platform::Cpu::X64, platform::Cpu::Arm64};
}

bool complete(const launcher::BuildDraft& draft)
{
    if (!draft.os || !draft.cpu) return false;
    const auto offered = cpus_for(*draft.os);
    return std::find(offered.begin(), offered.end(), *draft.cpu) != offered.end();
}

// One dropped build: its file name, then what the file told or a choice for what it did not. A
// choice goes to the application as SetDraftTarget with the row's whole new target.
void draft_row(const launcher::BuildDraft& draft, std::size_t row, const toolkit::Context& ctx, Actions& actions)
{
    text(ctx, draft.file_name, regular(14), style::text);
    ImGui::SameLine(240);
    toolkit::FontScope scope(ctx, regular(14));
    ComboColors colors;
    if (draft.detected_os) {
        text(ctx, os_text(draft.os), regular(14), style::text_secondary);
    } else {
        ImGui::SetNextItemWidth(120);
        if (ImGui::BeginCombo(fmt::format("##os{}", row).c_str(), os_text(draft.os).c_str())) {
            for (platform::Os os : {platform::Os::MacOs, platform::Os::Windows, platform::Os::Linux}) {
                if (ImGui::Selectable(std::string(platform::os_label(os)).c_str(), draft.os == os)) {
                    std::optional<platform::Cpu> cpu = draft.cpu;
                    if (os != platform::Os::MacOs && cpu == platform::Cpu::Universal) cpu.reset();
                    actions.push_back(UiAction::SetDraftTarget{row, os, cpu});
                }
            }
            ImGui::EndCombo();
        }
    }
    ImGui::SameLine(372);
    if (draft.detected_cpu) {
        text(ctx, cpu_text(draft.cpu), regular(14), style::text_secondary);
    } else {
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
}

} // namespace

DroppedFiles split_dropped_files(const std::vector<std::string>& paths)
{
    DroppedFiles out;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        (is_image(path) ? out.images : out.others).emplace_back(path);
    }
    return out;
}

AppSettingsView app_settings_view(const launcher::LauncherApp& app, std::size_t index)
{
    return {app.apps.at(index), waiting_drafts(app)};
}

const launcher::PublishPanel* waiting_drafts(const launcher::LauncherApp& app)
{
    return app.publish_panel ? &*app.publish_panel : nullptr;
}

void app_settings_window(const AppSettingsView& view, const toolkit::Context& ctx, Actions& actions)
{
    const launcher::LibraryEntry& entry = view.entry;
    const bool busy = entry.publish.busy();
    const bool publishable = entry.app.source == Source::Package;
    const bool accepts = publishable && !busy && !view.drafts;

    // Pictures are staged as art (each in the slot its shape suits); other files may be builds.
    DroppedFiles dropped = split_dropped_files(ctx.dropped_files());
    if (!busy && !dropped.images.empty()) actions.push_back(UiAction::StageArtFile{entry.app.id, dropped.images});
    if (accepts && !dropped.others.empty()) actions.push_back(UiAction::AddDroppedBuilds{entry.app.id, dropped.others});

    whats_new::Modal modal(settings_modal, panel_width);
    if (!modal.open()) return;
    const float top = ImGui::GetCursorPosY();
    text(ctx, fmt::format("{} settings", entry.app.name), bold_font(20), style::text);
    ImGui::SameLine();
    ImGui::SetCursorPos(ImVec2(ImGui::GetCursorStartPos().x + panel_width - 36, top));
    if (icon_button(ctx, "×", "Close").clicked) actions.push_back(UiAction::ShowAppSettings{std::nullopt});
    text(ctx, "Only the project's maintainers see this.", regular(13), style::text_dim);
    space(18);
    category(entry, busy, ctx, actions);
    space(20);
    text(ctx, "Publish a build", semibold_font(14), style::text);
    space(6);
    if (publishable)
        drop_zone(ctx, busy, false);
    else
        wrapped(ctx, "This app's builds come from its GitLab releases or CI, so publishing here is off.", 13,
                style::text_dim);
    job_line(entry, ctx, actions);
    // The draft dialog opens on top of this one: a modal opened beside it would close it, and the
    // two would take each other's place on every frame.
    draw_draft_dialog(view.drafts, ctx, actions);
    ctx.memory().set_temp<std::uint64_t>(toolkit::make_id(draft_drawn_slot), ctx.memory().frame_number());
    if (modal.dismissed()) actions.push_back(UiAction::ShowAppSettings{std::nullopt});
}

void forget_app_settings_window() { whats_new::forget_modal(settings_modal); }

void draft_dialog(const launcher::PublishPanel* drafts, const toolkit::Context& ctx, Actions& actions)
{
    const std::uint64_t* drawn = ctx.memory().temp<std::uint64_t>(toolkit::make_id(draft_drawn_slot));
    if (drawn && *drawn == ctx.memory().frame_number()) return; // drawn above the settings dialog
    draw_draft_dialog(drafts, ctx, actions);
}

namespace {

void draw_draft_dialog(const launcher::PublishPanel* panel, const toolkit::Context& ctx, Actions& actions)
{
    if (!panel) {
        whats_new::forget_modal(draft_modal);
        return;
    }
    const auto& drafts = panel->drafts;
    whats_new::Modal modal(draft_modal, panel_width);
    if (!modal.open()) return;
    text(ctx, "What are these builds for?", bold_font(20), style::text);
    space(4);
    text(ctx, "The launcher couldn't tell from the file. Pick the platform it runs on.", regular(14),
         style::text_secondary);
    space(16);
    for (std::size_t row = 0; row < drafts.size(); ++row) {
        ImGui::PushID(static_cast<int>(row));
        draft_row(drafts[row], row, ctx, actions);
        ImGui::PopID();
        space(10);
    }
    space(10);
    const bool ready = !drafts.empty() && std::all_of(drafts.begin(), drafts.end(), complete);
    const std::string upload = drafts.size() == 1 ? std::string("Upload") : fmt::format("Upload {}", drafts.size());
    ImGui::BeginDisabled(!ready);
    const bool upload_clicked = colored_button(ctx, upload, style::accent, 140, 40, 15).clicked;
    ImGui::EndDisabled();
    if (upload_clicked && ready) actions.push_back(UiAction::PublishDrafts{});
    ImGui::SameLine(0, 10);
    if (secondary_button(ctx, "Cancel").clicked) actions.push_back(UiAction::ClearDroppedBuilds{});
    if (modal.dismissed()) actions.push_back(UiAction::ClearDroppedBuilds{});
}

} // namespace

} // namespace ui
