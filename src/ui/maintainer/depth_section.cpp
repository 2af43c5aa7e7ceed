/*
 * Draws the depth tools by their status and, once they are installed, a row for the cover and one
 * for the hero where the entry has that art. Both levels pick their controls by visiting a state
 * variant, so what is shown follows from the data passed in for the frame. Clicks are appended to
 * the caller's action list: operations on the tools as DepthTools, operations on one image as
 * ArtStaging with the app's id. The rows measure an item's width before drawing it, because
 * WrapRow has to decide on the line break first.
 */
#include "ui/maintainer/depth_section.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "records/jobs.hpp"
#include "ui/kit.hpp"
#include "ui/maintainer/common.hpp"
#include "ui/maintainer/slots.hpp"
#include "ui/style/style.hpp"
#include "util/overload.hpp"

namespace maintainer {

namespace {

namespace style = ui::style;
using art::ArtKind;
using launcher::ArtStaging;
using ui::UiAction;

// Items side by side that go on to the next line where the panel's width ends.
class WrapRow {
public:
    // The left edge is the cursor at construction, so the object has to be made before the row's
    // first item is drawn.
    WrapRow() : left_(ImGui::GetCursorPosX()) {}
    // Call before each item but the first, with its width.
    void next(float width, float gap = 8)
    {
        // SameLine puts the cursor behind the last item, and only then does its position tell
        // whether the next one fits. With the left edge at 0 and the cursor at 450 after the gap,
        // an item 80 wide would end at 530, past the 520 of the panel, and goes to the next line.
        ImGui::SameLine(0, gap);
        if (ImGui::GetCursorPosX() + width > left_ + panel_width) {
            ImGui::NewLine();
            ImGui::SetCursorPosX(left_);
        }
    }
    // Measured from the cursor: right after an item is drawn that is the start of the next line,
    // after next() it is the place chosen for the coming item. The two calls can therefore give
    // different widths.
    float remaining() const { return left_ + panel_width - ImGui::GetCursorPosX(); }

private:
    float left_;
};

float button_width(const toolkit::Context& ctx, std::string_view label)
{
    // The label in the button font plus the frame padding on both sides: a label 60 wide with a
    // padding of 10 gives 80. WrapRow needs this number before the button exists.
    return ui::text_size(ctx, label, ui::semibold_font(14)).x + ImGui::GetStyle().FramePadding.x * 2;
}

void push_tools(launcher::Actions& actions, depthgen::DepthToolsOp op) { actions.push_back(UiAction::DepthTools{op}); }

void push_staging(const launcher::LibraryEntry& entry, launcher::Actions& actions, ArtStaging op)
{
    actions.push_back(UiAction::ArtStaging{entry.app.id, std::move(op)});
}

// A row's text, then its button; a click while busy does nothing.
void text_and_button(WrapRow& row, const toolkit::Context& ctx, const std::string& line, toolkit::FontId font,
                     ImU32 color, std::string_view button, bool busy, const std::function<void()>& on_click)
{
    // Text and button are placed one by one, so a long text can stay on the label's line while its
    // button moves to the next.
    row.next(ui::text_size(ctx, line, font).x);
    text(ctx, line, font, color);
    row.next(button_width(ctx, button), 10);
    if (ui::secondary_button(ctx, button).clicked && !busy) on_click();
}

void depth_row(const launcher::LibraryEntry& entry, ArtKind kind, bool busy, const toolkit::Context& ctx,
               launcher::Actions& actions)
{
    // Both rows can show buttons with the same label, so the kind's index keeps their ImGui ids
    // apart.
    ImGui::PushID(static_cast<int>(art::index(kind)));
    const std::string label(art::kind_word(kind));
    const std::string place = kind == ArtKind::Hero ? "the app page's banner" : "the library card";
    const toolkit::FontId body = regular(13.5f);
    WrapRow row;
    ImGui::AlignTextToFramePadding();
    text(ctx, fmt::format("{}:", kind_title(kind)), ui::semibold_font(13.5f), style::text);
    // Shared by the failed and the empty state: trying again sends the same MakeDepth request as
    // the first attempt.
    const auto make = [&] { push_staging(entry, actions, ArtStaging{ArtStaging::MakeDepth{kind}}); };
    std::visit(
        util::Overload{
            [&](const launcher::DepthPreviewState::Pending&) {
                row.next(14);
                ui::spinner(ctx, 14, style::text_secondary);
                row.next(ui::text_size(ctx, "Making the depth map…", body).x);
                text(ctx, "Making the depth map…", body, style::text);
            },
            [&](const launcher::DepthPreviewState::Ready&) {
                const std::string line = fmt::format("✔ {}. Hover {} to preview it.",
                                                     kind == ArtKind::Hero ? "Depth layers ready" : "Depth map ready",
                                                     place);
                text_and_button(row, ctx, line, body, style::success, "Drop it", busy, [&] {
                    push_staging(entry, actions, ArtStaging{ArtStaging::DropDepth{kind}});
                });
            },
            [&](const launcher::DepthPreviewState::Failed& failed) {
                // The label has just been drawn, so remaining() counts from the start of a line
                // here. A message wider than the panel asks for no more than that width, which
                // does not fit beside the label, and so it starts on a line of its own.
                row.next(std::min(row.remaining(), ui::text_size(ctx, failed.message, regular(13)).x));
                // Read again because next() has moved the cursor: beside the label less is left
                // than on a new line. The floor of 120 keeps the wrap width from becoming tiny or
                // negative.
                wrapped(ctx, failed.message, regular(13), style::danger, std::max(120.0f, row.remaining()));
                row.next(button_width(ctx, "Try again"), 10);
                if (ui::secondary_button(ctx, "Try again").clicked && !busy) make();
            },
            [&](const launcher::DepthPreviewState::None&) {
                // A staged image is looked at before an existing depth map. With both present the
                // row says that the new image has no depth map yet and offers "Make depth map";
                // "Remake depth map" appears just for an unstaged image that has one.
                const bool staged = entry.staged[art::index(kind)].has_value();
                const bool has_depth = entry.depth[art::index(kind)].has_value();
                const std::string line = staged      ? fmt::format("The new {} has no depth map yet.", label)
                                         : has_depth ? fmt::format("This {} has a depth map.", label)
                                                     : fmt::format("This {} has no depth map.", label);
                const char* button = !staged && has_depth ? "Remake depth map" : "Make depth map";
                text_and_button(row, ctx, line, body, style::text_secondary, button, busy, make);
            },
        },
        entry.previews[art::index(kind)].state);
    ImGui::PopID();
}

// "Remove": a plain 12 px text button.
bool small_text_button(const toolkit::Context& ctx, std::string_view label)
{
    toolkit::FontScope scope(ctx, regular(12));
    ImGui::PushStyleColor(ImGuiCol_Text, style::text_secondary);
    ImGui::PushStyleColor(ImGuiCol_Button, style::transparent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, style::hover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, style::field_hover);
    // SmallButton takes a C string, hence the copy. The click is kept in a variable so that the
    // four colours can be popped before returning.
    const std::string id(label);
    const bool clicked = ImGui::SmallButton(id.c_str());
    ImGui::PopStyleColor(4);
    return clicked;
}

void installed(const launcher::LibraryEntry& entry, bool busy, std::optional<std::uint64_t> disk_use,
               const toolkit::Context& ctx, launcher::Actions& actions)
{
    for (ArtKind kind : {ArtKind::Cover, ArtKind::Hero}) {
        // A kind without an image gets no row. The caller has already returned if both are
        // missing, so at least one row is drawn.
        if (!entry.art_images[art::index(kind)]) continue;
        depth_row(entry, kind, busy, ctx, actions);
        space(6);
    }
    std::string line = "3D tools installed";
    // Decimal gigabytes with one digit: 2,340,000,000 bytes read as "2.3 GB". Without a measured
    // size the line ends after "installed".
    if (disk_use) line += fmt::format(" · {:.1f} GB", static_cast<double>(*disk_use) / 1e9);
    ImGui::AlignTextToFramePadding();
    text(ctx, line, regular(12), style::text_dim);
    ImGui::SameLine(0, 8);
    if (small_text_button(ctx, "Remove")) push_tools(actions, depthgen::DepthToolsOp::Remove);
    // Has to follow the button directly, since hover_text asks about the last item drawn.
    hover_text("Deletes the tools and model from this Mac to free the space.");
}

} // namespace

void depth_section(const launcher::LibraryEntry& entry, bool busy, const depthgen::DepthStatus& status,
                   std::optional<std::uint64_t> disk_use, const toolkit::Context& ctx, launcher::Actions& actions)
{
    if (!entry.art_images[art::index(ArtKind::Cover)] && !entry.art_images[art::index(ArtKind::Hero)]) return;
    space(14);
    text(ctx, "3D depth", ui::semibold_font(14), style::text);
    space(6);
    // There is a handler for each status and no catch-all, so a status added to the variant does
    // not compile until it is handled here.
    std::visit(
        util::Overload{
            [&](const depthgen::DepthStatus::NotInstalled&) {
                wrapped(ctx,
                        "Depth maps give the library card and the app page's banner their 3D effect. Making them "
                        "needs a one-time download of about 1 GB (Python, PyTorch and an AI depth model), kept only "
                        "on this Mac.",
                        regular(13), style::text_dim);
                space(6);
                if (ui::secondary_button(ctx, "Download and install").clicked)
                    push_tools(actions, depthgen::DepthToolsOp::Install);
            },
            [&](const depthgen::DepthStatus::Installing& step) {
                ImGui::AlignTextToFramePadding();
                ui::spinner(ctx, 14, style::text_secondary);
                ImGui::SameLine(0, 8);
                text(ctx, fmt::format("Step {} of 3: {}…", step.step, step.text), regular(13.5f), style::text);
                ImGui::SameLine(0, 12);
                if (ui::secondary_button(ctx, "Cancel").clicked) push_tools(actions, depthgen::DepthToolsOp::Cancel);
                // The tools' latest output is cut to the panel's width to stay on one line, and
                // takes no space while there is none.
                if (!step.last_line.empty())
                    text(ctx, ui::cut_text(ctx, step.last_line, regular(12), panel_width), regular(12), style::text_dim);
            },
            [&](const depthgen::DepthStatus::Installed&) { installed(entry, busy, disk_use, ctx, actions); },
            [&](const depthgen::DepthStatus::Failed& failed) {
                wrapped(ctx, fmt::format("Install failed: {}", failed.message), regular(13), style::danger);
                space(6);
                if (ui::secondary_button(ctx, "Try again").clicked) push_tools(actions, depthgen::DepthToolsOp::Install);
            },
        },
        status.state);
}

} // namespace maintainer
