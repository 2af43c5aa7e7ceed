#pragma once
// "Ovra HQ": the studio's page with its dev log and polls, and its sidebar entry with the unread
// mark. Drawn from the hub's copy of the HQ state each frame; hearts, votes, paging and the seen
// marks go out as UiAction::Hq, performed after the frame.

#include <cstdint>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/kit.hpp"

namespace hub {
struct HqState;
}
namespace social {
struct Poll;
struct PollOption;
} // namespace social

namespace hq {

// The sidebar's entry: nothing unless the hub has HQ; selected (and without the mark) while `lit`
// (HQ is the page the side panel highlights).
void draw_nav_entry(const launcher::CoreView& core, const toolkit::Context& ctx, bool lit, ui::Actions& actions);
// The row itself: 42 px, the icon, "Ovra HQ", the unread mark.
ui::Response nav_entry(const toolkit::Context& ctx, bool selected, bool has_news);
void paint_nav_icon(ImDrawList* list, ImVec2 centre, ImU32 colour);

void draw_page(const launcher::LauncherApp& app, const toolkit::Context& ctx, ui::Actions& actions);
// The page's column: title, then the unavailable, loading or offline card, or the polls and the dev log.
void draw_page_header(const launcher::LauncherApp& app, const toolkit::Context& ctx, const hub::HqState& hq,
                      float width, ui::Actions& actions);
void draw_empty_card(const toolkit::Context& ctx, float width, const char* title, const char* line);

// The polls section: open polls as cards to vote in, then up to three recent results.
void draw_polls(const launcher::LauncherApp& app, const toolkit::Context& ctx, const hub::HqState& hq, float width,
                ui::Actions& actions);
// One option as a bar of `height`: the share filled in the accent, the label and the counts.
void draw_result_bar(const toolkit::Context& ctx, float width, std::int64_t total, const social::PollOption& option,
                     bool mine, float height);

} // namespace hq
