/*
 * Runs the maintainer's settings dialog and the draft dialog that can open above it, turning
 * dropped files and dismissals into actions for the caller's queue. app_settings_view gathers what
 * the settings dialog reads, and app_settings_window handles the drops before it draws. Both
 * dialogs go through one drawing function for the drafts. A frame number in the context's memory
 * tells draft_dialog that the drafts were already drawn, so in a frame app_settings_window has to
 * run before draft_dialog.
 */
#include "ui/app_settings.hpp"

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include <imgui.h>

#include "patchnotes/store.hpp"
#include "records/jobs.hpp"
#include "ui/maintainer/panel.hpp"
#include "ui/maintainer/platform_grid.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/whats_new/modal.hpp"
#include "util/text.hpp"

namespace ui {

namespace {

constexpr const char* settings_modal = "app-settings";
constexpr const char* draft_modal = "draft";
// The frame in which the settings dialog drew the draft dialog above itself.
constexpr const char* draft_drawn_slot = "draft-dialog-drawn";
constexpr float panel_width = 520;

// Declared ahead because app_settings_window calls it; the definition sits in the second unnamed
// namespace below.
void draw_draft_dialog(const launcher::PublishPanel* panel, const toolkit::Context& ctx, Actions& actions);

bool is_image(const std::filesystem::path& path)
{
    const std::string ext = util::to_lower(path.extension().string());
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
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

AppSettingsView app_settings_view(const launcher::LibraryEntry& entry, const launcher::PublishPanel* drafts,
                                  const depthgen::DepthTools& depth_tools, const patchnotes::PatchNotes& notes)
{
    // Filled in member order. The view holds the entry by reference and the drafts by pointer, so
    // it must not outlive either.
    return {entry, drafts, depth_tools.status(), depth_tools.disk_usage(),
            patchnotes::upload_notes_text(notes, entry.app.id)};
}

const launcher::PublishPanel* waiting_drafts(const std::optional<launcher::PublishPanel>& publish_panel)
{
    // Points into the caller's optional, so the pointer is good only until that optional is reset
    // or reassigned.
    return publish_panel ? &*publish_panel : nullptr;
}

void app_settings_window(const AppSettingsView& view, const toolkit::Context& ctx, Actions& actions)
{
    const launcher::LibraryEntry& entry = view.entry;
    const bool busy = entry.publish.busy();
    const bool publishable = entry.app.source == Source::Package;
    // Builds are refused while a publish job runs or earlier drafts still wait for a platform.
    // Pictures need only the first condition, so they are staged for an app from another source
    // too.
    const bool accepts = publishable && !busy && !view.drafts;

    // Pictures are staged as art (each in the slot its shape suits); other files may be builds.
    DroppedFiles dropped = split_dropped_files(ctx.dropped_files());
    if (!busy && !dropped.images.empty()) actions.push_back(UiAction::StageArtFile{entry.app.id, dropped.images});
    if (accepts && !dropped.others.empty()) actions.push_back(UiAction::AddDroppedBuilds{entry.app.id, dropped.others});

    // The drops are handled above this point, so they count even in a frame where the modal is not
    // open.
    whats_new::Modal modal(settings_modal, panel_width, style::popup);
    if (!modal.open()) return;
    // The panel scrolls once it is taller than the window leaves room for.
    const float limit = std::max(200.0f, ImGui::GetMainViewport()->Size.y - 100);
    // The height follows the content up to the limit: a viewport 1080 px tall allows 980, and one
    // under 300 px still allows 200.
    ImGui::SetNextWindowSizeConstraints(ImVec2(panel_width, 0), ImVec2(panel_width, limit));
    if (ImGui::BeginChild("maintainer-panel", ImVec2(panel_width, 0), ImGuiChildFlags_AutoResizeY)) {
        maintainer::maintainer_tools_panel({entry, busy, publishable, ctx.files_hovering(), accepts, view.depth,
                                            view.depth_disk_use, view.upload_notes},
                                           ctx, actions);
    }
    // Dear ImGui wants EndChild after BeginChild whatever that returned, so it stays outside the
    // if.
    ImGui::EndChild();
    // The draft dialog opens on top of this one: a modal opened beside it would close it, and the
    // two would take each other's place on every frame.
    draw_draft_dialog(view.drafts, ctx, actions);
    // Stamped only after the drafts had their turn here. The early return above leaves the slot
    // alone, and draft_dialog then draws them itself.
    ctx.memory().set_temp<std::uint64_t>(toolkit::make_id(draft_drawn_slot), ctx.memory().frame_number());
    if (modal.dismissed()) actions.push_back(UiAction::ShowAppSettings{std::nullopt});
}

void forget_app_settings_window() { whats_new::forget_modal(settings_modal); }

void draft_dialog(const launcher::PublishPanel* drafts, const toolkit::Context& ctx, Actions& actions)
{
    // The slot keeps a frame number and not a flag, so a stamp from an earlier frame stops
    // counting without anyone clearing it.
    const std::uint64_t* drawn = ctx.memory().temp<std::uint64_t>(toolkit::make_id(draft_drawn_slot));
    if (drawn && *drawn == ctx.memory().frame_number()) return; // drawn above the settings dialog
    draw_draft_dialog(drafts, ctx, actions);
}

namespace {

void draw_draft_dialog(const launcher::PublishPanel* panel, const toolkit::Context& ctx, Actions& actions)
{
    // With no drafts left the modal's remembered state is dropped as well, in whichever dialog's
    // turn this runs.
    if (!panel) {
        whats_new::forget_modal(draft_modal);
        return;
    }
    whats_new::Modal modal(draft_modal, panel_width, style::popup);
    if (!modal.open()) return;
    maintainer::maintainer_build_platform_grid(*panel, ctx, actions);
    if (modal.dismissed()) actions.push_back(UiAction::ClearDroppedBuilds{});
}

} // namespace

} // namespace ui
