/*
 * Builds the settings dialog anew for each frame by running its sections in order, each leaving
 * the ImGui cursor where the next one begins. The staged summary and the job line take no space
 * when nothing is staged or the job is idle, so the dialog's height follows the entry's state.
 * Clicks and files from an open picker become actions in the caller's list; the entry itself is
 * const here, so a section further down still draws the state from before the click. While the
 * app's job runs, the category and the staging buttons send nothing, but a sign-in can still be
 * cancelled.
 */
#include "ui/maintainer/panel.hpp"

#include <string>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "records/jobs.hpp"
#include "ui/failure_text.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/maintainer/common.hpp"
#include "ui/maintainer/depth_section.hpp"
#include "ui/maintainer/drop_zone.hpp"
#include "ui/maintainer/slots.hpp"
#include "ui/patch_notes/upload_notes.hpp"
#include "ui/style/style.hpp"

namespace maintainer {

namespace {

namespace style = ui::style;
using launcher::ArtStaging;
using ui::UiAction;

const char* kind_label(AppKind kind)
{
    switch (kind) {
    case AppKind::Game: return "Games";
    case AppKind::Software: return "Software";
    case AppKind::Uncategorized: return "None";
    }
    // Reached just for a value outside the cases above. The switch has no default, so compilers
    // can warn when a kind is added without a label.
    return "None";
}

void header(const launcher::LibraryEntry& entry, const toolkit::Context& ctx, launcher::Actions& actions)
{
    const float top = ImGui::GetCursorPosY();
    const float left = ImGui::GetCursorPosX();
    text(ctx, fmt::format("{} settings", entry.app.name), ui::bold_font(20), style::text);
    const float below = ImGui::GetCursorPosY();
    // The cursor is back at the start of a line when the available width is read, so left plus
    // that width is the right edge. The close button goes 36 before it, level with the title.
    ImGui::SetCursorPos(ImVec2(left + ImGui::GetContentRegionAvail().x - 36, top));
    if (ui::icon_button(ctx, "×", "Close").clicked) actions.push_back(UiAction::ShowAppSettings{std::nullopt});
    // The subtitle starts at least 28 below the title's top to clear the button: a title ending at
    // 24 gives 28, one ending at 32 keeps 32.
    ImGui::SetCursorPos(ImVec2(left, std::max(below, top + 28)));
    text(ctx, "Only the project's maintainers see this.", regular(13), style::text_dim);
    space(18);
}

void category(const launcher::LibraryEntry& entry, bool busy, const toolkit::Context& ctx, launcher::Actions& actions)
{
    text(ctx, "Category", ui::semibold_font(14), style::text);
    space(2);
    const AppKind current = entry.app.kind();
    ImGui::BeginDisabled(busy);
    ImGui::SetNextItemWidth(200);
    {
        // Both scopes end with this block, so the font and the combo styles are undone before
        // EndDisabled and do not reach the text below.
        toolkit::FontScope scope(ctx, regular(14));
        ComboColors colors;
        // The part after ## is not displayed; the app's id in it keeps the combo of one app apart
        // from that of another.
        if (ImGui::BeginCombo(fmt::format("##category{}", entry.app.id).c_str(), kind_label(current))) {
            for (AppKind kind : {AppKind::Game, AppKind::Software, AppKind::Uncategorized}) {
                // Picking the category that is already set sends nothing, and the busy check holds
                // back a pick from a list that was open when a job began.
                if (ImGui::Selectable(kind_label(kind), kind == current) && kind != current && !busy)
                    actions.push_back(UiAction::SetCategory{entry.app.id, kind});
            }
            ImGui::EndCombo();
        }
    }
    ImGui::EndDisabled();
    text(ctx, "Which library section it's listed under, for everyone.", regular(13), style::text_dim);
    space(20);
}

// A picker hands its files over one at a time: at most one per frame, never waiting.
void art_hand_over(const launcher::LibraryEntry& entry, launcher::Actions& actions)
{
    if (!entry.art_pick) return;
    auto picked = entry.art_pick->try_recv();
    if (!picked) return;
    // The picker's pair holds its halves in the opposite order to Stage's fields, hence second
    // before first.
    actions.push_back(UiAction::ArtStaging{entry.app.id, ArtStaging{ArtStaging::Stage{picked->second, picked->first}}});
}

void art(const launcher::LibraryEntry& entry, bool busy, const toolkit::Context& ctx, launcher::Actions& actions)
{
    text(ctx, "Art", ui::semibold_font(14), style::text);
    wrapped(ctx, "Drop a PNG or JPEG on this window to stage it: tall goes to Cover, wide to Hero, square to Icon.",
            regular(13), style::text_dim);
    space(8);
    art_slots(entry, busy, ctx, actions);
    art_hints(entry, ctx);
}

float secondary_width(const toolkit::Context& ctx, std::string_view label)
{
    // staged_summary places its buttons from the right edge and so needs this width before the
    // button is drawn.
    return ui::text_size(ctx, label, ui::semibold_font(14)).x + ImGui::GetStyle().FramePadding.x * 2;
}

void staged_summary(const launcher::LibraryEntry& entry, bool busy, const toolkit::Context& ctx,
                    launcher::Actions& actions)
{
    const int n = staged_changes(entry);
    if (n == 0) return;
    space(10);
    const float left = ImGui::GetCursorPosX();
    const float width = ImGui::GetContentRegionAvail().x;
    const float top = ImGui::GetCursorPosY();
    // The texts sit on the buttons' middle line.
    ImGui::SetCursorPosY(top + 6);
    text(ctx, n == 1 ? std::string("1 change staged") : fmt::format("{} changes staged", n),
         ui::semibold_font(13.5f), style::text);
    ImGui::SameLine(0, 6);
    text(ctx, "· preview only you see", regular(13), style::text_dim);

    const float publish_width = ui::text_size(ctx, "Publish assets", ui::semibold_font(13.5f)).x + 32;
    const float discard_width = secondary_width(ctx, "Discard");
    // Right-aligns the two buttons by taking both widths and the gap of 8 off the right edge: with
    // left at 0, a width of 520 and buttons 130 and 70 wide, the first starts at 312.
    ImGui::SetCursorPos(ImVec2(left + width - publish_width - 8 - discard_width, top));
    if (ui::secondary_button(ctx, "Discard").clicked && !busy)
        actions.push_back(UiAction::ArtStaging{entry.app.id, ArtStaging{ArtStaging::DiscardAll{}}});
    ImGui::SameLine(0, 8);
    // The response is kept because hover_text has to come right after the button it describes; the
    // click is handled after that.
    const ui::Response publish = ui::colored_button(ctx, "Publish assets", style::accent, 0, 30, 13.5f);
    hover_text("Commits the staged images to the default branch, for everyone.");
    if (publish.clicked && !busy)
        actions.push_back(UiAction::ArtStaging{entry.app.id, ArtStaging{ArtStaging::Publish{}}});
}

void publish_section(const PanelView& view, const toolkit::Context& ctx, launcher::Actions& actions)
{
    space(20);
    text(ctx, "Publish a build", ui::semibold_font(14), style::text);
    space(6);
    // The explanation replaces both the notes editor and the drop zone, so neither is drawn for an
    // app that may not publish here.
    if (!view.publishing_allowed) {
        wrapped(ctx, "This app's builds come from its GitLab releases or CI, so publishing here is off.", regular(13),
                style::text_dim);
        return;
    }
    patch_notes::draw_upload_notes_editor(view.entry.app.id, view.upload_notes, view.busy, ctx, actions);
    drop_zone(ctx, view.busy, view.files_hovering && view.drop_accepted);
}

void job_line(const launcher::LibraryEntry& entry, const toolkit::Context& ctx, launcher::Actions& actions)
{
    using launcher::PublishStatus;
    std::visit(
        [&](const auto& state) {
            using S = std::decay_t<decltype(state)>;
            // Returns before the gap is added, so an idle job leaves no empty space at the
            // dialog's end.
            if constexpr (std::is_same_v<S, PublishStatus::Idle>) {
                return;
            } else {
                space(12);
                if constexpr (std::is_same_v<S, PublishStatus::WaitingForSignIn>) {
                    ImGui::AlignTextToFramePadding();
                    ui::spinner(ctx, 16, style::text_secondary);
                    ImGui::SameLine(0, 8);
                    text(ctx, "Approve publishing access in your browser…", regular(14), style::text);
                    ImGui::SameLine(0, 12);
                    if (ui::secondary_button(ctx, "Cancel").clicked)
                        actions.push_back(UiAction::CancelPublishSignIn{});
                } else if constexpr (std::is_same_v<S, PublishStatus::Uploading>) {
                    // The label is optional: "app.zip" gives "Uploading app.zip", an empty one
                    // just "Uploading", without a trailing space.
                    ui::progress_bar(ctx, state.label.empty() ? std::string("Uploading") : "Uploading " + state.label,
                                     state.fraction);
                } else if constexpr (std::is_same_v<S, PublishStatus::Working>) {
                    ui::spinner(ctx, 16, style::text_secondary);
                    ImGui::SameLine(0, 8);
                    text(ctx, "Saving…", regular(14), style::text_secondary);
                } else if constexpr (std::is_same_v<S, PublishStatus::Done>) {
                    wrapped(ctx, "✔ " + state.message, regular(14), style::success);
                } else {
                    // This last branch takes each state not named above. A state added to the
                    // variant would be drawn as a failure if it has a fitting message, and would
                    // not compile otherwise.
                    wrapped(ctx, ui::failure_sentence(state.message), regular(14), style::danger);
                    // The hover gets the unchanged message, while the line shows what
                    // failure_sentence makes of it.
                    ui::failure_detail_on_hover(ctx, state.message);
                }
            }
        },
        entry.publish.state);
}

} // namespace

int staged_changes(const launcher::LibraryEntry& entry)
{
    int n = 0;
    for (art::ArtKind kind : art::art_kinds) {
        // The image and its depth map count separately: a staged cover with a ready depth map
        // gives 2. A preview that is pending or has failed adds nothing, and a ready one counts
        // even without a staged image.
        if (entry.staged[art::index(kind)]) ++n;
        if (entry.previews[art::index(kind)].is<launcher::DepthPreviewState::Ready>()) ++n;
    }
    return n;
}

void maintainer_tools_panel(const PanelView& view, const toolkit::Context& ctx, launcher::Actions& actions)
{
    const launcher::LibraryEntry& entry = view.entry;
    header(entry, ctx, actions);
    category(entry, view.busy, ctx, actions);
    // Draws nothing. It runs with each drawn frame and is not given the busy flag, so a file
    // chosen before a job began is still passed on.
    art_hand_over(entry, actions);
    art(entry, view.busy, ctx, actions);
    depth_section(entry, view.busy, view.depth, view.disk_use, ctx, actions);
    staged_summary(entry, view.busy, ctx, actions);
    publish_section(view, ctx, actions);
    job_line(entry, ctx, actions);
}

} // namespace maintainer
