#pragma once
// Drawing the notice stack: the cards at the window's bottom-right corner (or above the friends
// dock), the "+N more" pill, and the body of one card. The rules of ageing, placing and ending
// cards are the stack model's (stack.hpp); this file only reads the stack, paints it and reports
// what was seen and clicked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/actions.hpp"
#include "toasts/stack.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/rect.hpp"

namespace launcher {
struct CoreView;
}

namespace toasts {

// What the stack's drawing reads: the core's view (the apps and the hub the cards name) and the
// notice stack as the core aged it.
struct View {
    const launcher::CoreView& core;
    const NoticeStack& notices;
};

// Draws the notice stack: places the cards, paints them and pushes what they saw and were asked
// (first draws, the cards under the pointer, dismissals, notices to show) as one UiAction::Notices
// when that changes the stack; asks for the next frame while a card moves. Clicks that open an app
// or a profile, or answer a card, push their own actions.
void notice_stack(const View& view, const toolkit::Context& ctx, ui::Actions& actions);

// Draws one card into `rect` (inside the card's own floating window). Dismissing the card pushes
// its seq on `dismissed`; notices to show after this frame go on `new_notices`. Returns whether
// the pointer is inside the card.
bool notice_card(const launcher::CoreView& core, const toolkit::Context& ctx, toolkit::Rect rect,
                 const NoticeCard& card, std::vector<std::uint64_t>& dismissed,
                 std::vector<std::vector<Notice>>& new_notices, ui::Actions& actions);

// The button rows at the cursor, left to right. Each sets `acted` when one of its buttons was
// clicked (the card then leaves); answers go to the drain as social actions.
//
// A lobby invite's: the answer the app allows here ("Launch" / "Join" when installed, "Install" /
// "Install & join" when it can be installed, the app's status line while a job runs, nothing for
// an app outside the library), then "Dismiss", which declines the invite.
void invite_buttons(const launcher::CoreView& core, const toolkit::Context& ctx, const Notice& notice,
                    ui::Actions& actions, bool& acted);
// A friend request's: "Accept" and "View" (the sender's profile).
void request_buttons(const toolkit::Context& ctx, const Notice& notice, ui::Actions& actions, bool& acted);
// The busy summary's: "Show all" puts the held notices on `new_notices`; "Dismiss" only dismisses.
void busy_buttons(const toolkit::Context& ctx, const NoticeCard& card, std::vector<std::vector<Notice>>& new_notices,
                  bool& acted);
// A party invite's: "Accept" and "Decline".
void party_invite_buttons(const toolkit::Context& ctx, const Notice& notice, ui::Actions& actions, bool& acted);

// "+{} more" for the cards beyond the newest three, its bottom-right corner at `bottom_right`.
// Returns whether it was clicked.
bool more_pill(const toolkit::Context& ctx, ImVec2 bottom_right, std::size_t hidden);

// One styled piece of a line.
struct Run {
    toolkit::FontId font;
    std::string text;
    ImU32 color = IM_COL32_WHITE;
};
struct Line {
    std::vector<Run> runs;
    ImVec2 size{0, 0};
};
// Lays the runs out as one row no wider than `width` (at least 10): a row that does not fit is
// cut at a character and ends with "…".
Line line_layout(const toolkit::Context& ctx, std::vector<Run> runs, float width);
void paint_line(const toolkit::Context& ctx, ImDrawList* list, ImVec2 pos, const Line& line);

} // namespace toasts
