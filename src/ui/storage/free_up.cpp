// The "Free up space" card: apps not played lately, the launcher's leftover downloads and, while
// they are installed, the 3D depth tools.

#include <array>
#include <optional>

#include <fmt/format.h>

#include "depthgen/tools.hpp"
#include "disk/sizes.hpp"
#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "ui/storage/draw.hpp"
#include "ui/storage/page.hpp"

namespace storage {

namespace {

using ui::UiAction;
namespace d = draw;

// The chip equal to the current setting is shown as selected; a setting outside this list leaves
// all four unselected.
constexpr std::array<std::uint32_t, 4> day_choices = {30, 60, 90, 180};

// The section's text on the left and its action right-aligned beside it, or under it when narrow.
// The text is drawn with the right edge of its column in screen coordinates.
template <class Text, class Action>
void section(const char* id, float action_width, Text&& text, Action&& action)
{
    float width = ImGui::GetContentRegionAvail().x;
    // Both callbacks run once, during this call, text first, so they may capture the caller's
    // locals by reference. When wide, the last 260 points are kept for the action: at a width of
    // 800, the text callback is told its column ends 540 points from the left.
    const bool wide = width >= 620;
    // The id keeps widgets with equal labels in different sections apart.
    ImGui::PushID(id);
    ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    // Lines of text get 6 points between them. The pop comes before the action, which is drawn
    // with the surrounding spacing again.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(d::item_spacing.x, 6));
    ImGui::PushTextWrapPos(wide ? ImGui::GetCursorPosX() + width - 260 : 0.f);
    text(top.x + (wide ? width - 260 : width));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    // After EndGroup the last item is the whole group, so this is the bottom of all the text. It
    // has to be read before anything else is drawn.
    float text_bottom = ImGui::GetItemRectMax().y;
    if (wide) {
        float height = text_bottom - top.y;
        // Centres an action taken to be 36 high beside the text: next to 100 points of text it
        // starts 32 down. Text shorter than 36 would give a negative offset, so the action then
        // starts level with it. The width must come from the caller, since the position is needed
        // before the action is drawn.
        ImGui::SetCursorScreenPos(ImVec2(top.x + width - action_width, top.y + std::max(0.f, (height - 36) / 2)));
        ImGui::BeginGroup();
        action();
        ImGui::EndGroup();
        // The section ends at the lower of the two columns, so what follows overlaps neither.
        float bottom = std::max(text_bottom, ImGui::GetItemRectMax().y);
        ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
        // Moving the cursor doesn't by itself extend the window's contents in ImGui. The empty
        // item does, and the card's height follows from it.
        ImGui::Dummy(ImVec2(0, 0));
    } else {
        // Under the text the action is left-aligned and action_width goes unused.
        d::space(4);
        action();
    }
    ImGui::PopID();
}

void separator()
{
    d::space(10);
    ImVec2 p = ImGui::GetCursorScreenPos();
    float width = ImGui::GetContentRegionAvail().x;
    ImGui::GetWindowDrawList()->AddLine(p, ImVec2(p.x + width, p.y), ui::style::outline, 1);
    // The line is only painted and takes no room, so this gap includes its 1 point: 10 above the
    // line and 10 below.
    d::space(11);
}

// Gives the width ahead of drawing, for section to right-align by. It has to match what
// ui::colored_button draws, or the button's right edge drifts off the column.
float colored_width(const toolkit::Context& ctx, std::string_view text)
{
    return ui::text_size(ctx, text, ui::semibold_font(14)).x + 32;
}

float secondary_width(const toolkit::Context& ctx, std::string_view text)
{
    // Uses the frame padding in force now, so the button must be drawn under the same style for
    // the width to hold.
    return ui::text_size(ctx, text, ui::semibold_font(14)).x + ImGui::GetStyle().FramePadding.x * 2;
}

// Up to three names are listed in full; from four on, the first two stand for the rest. Four apps
// read "A, B, +2 more", so the count is never 1. An empty list gives an empty text.
std::string unused_names(const View& view, const std::vector<std::size_t>& unused)
{
    auto name = [&](std::size_t i) { return view.core.apps[unused[i]].app.name; };
    if (unused.size() <= 3) {
        std::string joined;
        for (std::size_t i = 0; i < unused.size(); ++i) joined += (i ? ", " : "") + name(i);
        return joined;
    }
    return fmt::format("{}, +{} more", name(0) + ", " + name(1), unused.size() - 2);
}

// Offers the apps in `unused`, which are indexes into view.core.apps of this same view. The ids
// are collected once and serve both for the total on the button and for the action it sends.
void unused_section(const std::vector<std::size_t>& unused, const View& view, const toolkit::Context& ctx,
                    std::uint32_t days, ui::Actions& actions)
{
    std::vector<std::string> ids;
    for (std::size_t index : unused) ids.push_back(view.core.apps[index].app.id);
    std::string button = fmt::format("Uninstall {} {} ({})", unused.size(), unused.size() == 1 ? "app" : "apps",
                                     disk::format_size(view.sizes.total(ids)));
    // Set inside the section's text callback and turned into an action after the whole section is
    // drawn, so this frame uses the old number of days throughout.
    std::optional<std::uint32_t> picked;
    section(
        "unused", unused.empty() ? 0 : colored_width(ctx, button),
        [&](float right) {
            d::text(ctx, "Apps you haven't played lately", d::semibold(15), ui::style::text);
            ImGui::AlignTextToFramePadding();
            d::text(ctx, "Not played in", d::regular(13), ui::style::text_secondary);
            // A chip that would run past the column starts the next row.
            for (std::uint32_t choice : day_choices) {
                const std::string label = fmt::format("{} days", choice);
                const float chip_width = ui::chip_size(ctx, label).x;
                // Goes beside the previous item first, so that the cursor shows where the chip
                // would start. With the column ending at 540, a chip 60 wide at 500 would reach
                // 560, and NewLine moves it to the next row.
                ImGui::SameLine(0, 8);
                if (ImGui::GetCursorScreenPos().x + chip_width > right) ImGui::NewLine();
                if (ui::chip(ctx, label, choice == days).clicked) picked = choice;
            }
            if (unused.empty()) {
                d::wrapped(ctx, fmt::format("Everything installed was played in the last {} days.", days),
                           d::regular(13), ui::style::text_dim);
            } else {
                d::wrapped(ctx, unused_names(view, unused), d::regular(13), ui::style::text_secondary);
            }
        },
        [&] {
            // Matches the action width of 0 passed above, and keeps AskUninstall from being sent
            // with an empty list.
            if (unused.empty()) return;
            if (ui::colored_button(ctx, button, ui::style::accent, 0, 36, 14).clicked) {
                // This only asks for the free-up window; the uninstall waits for that window's
                // ConfirmUninstall.
                actions.push_back(UiAction::Storage{StorageAction{StorageAction::AskUninstall{ids}}});
            }
        });
    if (picked) actions.push_back(UiAction::Storage{StorageAction{StorageAction::SetUnusedDays{*picked}}});
}

// Shows one of four states, tested in this order: failed, checking, something to clear, nothing to
// clear. The width below and the action callback must test them in the same order, or the action
// is aligned by another state's width.
void cache_section(const View& view, const toolkit::Context& ctx, ui::Actions& actions, const ScanState& scan)
{
    std::uint64_t total = 0;
    // Without a finished scan there is no value and the total stays 0, which `checking` keeps from
    // reading as "Nothing to clear".
    if (const auto* leftovers = scan.leftovers.value()) {
        for (const auto& leftover : *leftovers) total += leftover.bytes;
    }
    const auto failure = scan.leftovers.error();
    // Not scanned yet, scanning or deleting: the figure is on its way.
    const bool checking = !failure && (!scan.leftovers.ready() || scan.deleting);
    std::string button = fmt::format("Clear launcher cache ({})", disk::format_size(total));
    // While checking, the extra 26 points cover the 16-point spinner and the 8-point gap, with 2
    // to spare. A failure needs no width, as its message goes in the text column.
    float action_width = failure    ? 0
                         : checking ? ui::text_size(ctx, "Checking…", d::regular(13)).x + 26
                         : total > 0 ? secondary_width(ctx, button)
                                     : ui::text_size(ctx, "Nothing to clear", d::regular(13)).x;
    section(
        "cache", action_width,
        [&](float) {
            d::text(ctx, "Launcher cache", d::semibold(15), ui::style::text);
            d::wrapped(ctx, "Downloads and unpacked builds left behind by installs that didn't finish.",
                       d::regular(13), ui::style::text_secondary);
            if (failure) d::wrapped(ctx, *failure, d::regular(13), ui::style::danger);
        },
        [&] {
            if (failure) return;
            if (checking) {
                ui::spinner(ctx, 16, ui::style::text_secondary);
                ImGui::SameLine(0, 8);
                d::text(ctx, "Checking…", d::regular(13), ui::style::text_dim);
            } else if (total > 0) {
                // Clearing is held back while any app has a job in flight, since installs are what
                // leave files in this cache.
                const bool blocked = any_job_in_flight(view.core.apps);
                ImGui::BeginDisabled(blocked);
                if (ui::secondary_button(ctx, button).clicked) {
                    actions.push_back(UiAction::Storage{StorageAction{StorageAction::ClearLauncherCache{}}});
                }
                ImGui::EndDisabled();
                // The button is still the last item here. ImGui reports no hover on a disabled
                // item unless the flag asks for it, and the tooltip is wanted in just that case.
                if (blocked && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
                    ImGui::SetTooltip("Wait for installs to finish");
                }
            } else {
                d::text(ctx, "Nothing to clear", d::regular(13), ui::style::text_dim);
            }
        });
}

void depth_tools_section(const View& view, const toolkit::Context& ctx, ui::Actions& actions)
{
    // Measured on a thread of the tools' own; until it ends the title goes without a size.
    const auto usage = view.depth_tools.disk_usage();
    // The title is made before the section and captured by reference, so it has to outlive the
    // call.
    const std::string title =
        fmt::format("3D depth tools{}", usage ? fmt::format(" · {}", disk::format_size(*usage)) : std::string());
    section(
        "depth-tools", secondary_width(ctx, "Remove"),
        [&](float) {
            d::text(ctx, title, d::semibold(15), ui::style::text);
            d::wrapped(ctx, "For making cover depth maps. You can set them up again from an app's settings.",
                       d::regular(13), ui::style::text_secondary);
        },
        [&] {
            if (ui::secondary_button(ctx, "Remove").clicked) {
                actions.push_back(UiAction::DepthTools{depthgen::DepthToolsOp::Remove});
            }
        });
}

} // namespace

void draw_free_up(const std::vector<std::size_t>& unused, const View& view, const toolkit::Context& ctx,
                  std::uint32_t days, ui::Actions& actions, const ScanState& scan)
{
    d::begin_card("free-up-card", ui::style::with_alpha(ui::style::card, 220), 14, ImVec2(24, 22));
    d::text(ctx, "Free up space", d::bold(18), ui::style::text);
    d::space(12);
    unused_section(unused, view, ctx, days, actions);
    separator();
    cache_section(view, ctx, actions, scan);
    // The separator belongs to the condition, so without the tools the card doesn't end in a stray
    // line.
    if (view.depth_tools.status().is<depthgen::DepthStatus::Installed>()) {
        separator();
        depth_tools_section(view, ctx, actions);
    }
    d::end_card();
}

} // namespace storage
