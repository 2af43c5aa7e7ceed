// The leaderboards card: title, header (ui/games/board_header.cpp), the body with the top ten and
// the user's neighbourhood, the moderator's removal with its confirmation, and the footer.

#include "ui/games/leaderboards.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "main/app.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/state.hpp"
#include "social/hub/views.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/games/board_logic.hpp"
#include "ui/library/ratings.hpp"
#include "ui/reviews/avatar.hpp"
#include "ui/reviews/texts.hpp"
#include "ui/style/style.hpp"
#include "ui/games/spacing.hpp"
#include "ui/social_hub.hpp"

namespace games {

namespace {

namespace style = ui::style;



// Draws the leaderboards card of one app in immediate mode, rebuilding it on each call from the
// hub's data and the choices kept in PageState. leaderboards_card settles the board, period and
// scope, asks the hub for the entries and picks one body: an error text, a pulsing skeleton, rows
// or an empty text. When the hub has no entries for the choice, the app's last view is taken from
// own.last_boards, and its rows are drawn disabled under a spinner. Clicks change nothing here;
// they are pushed to `actions`.
ImU32 mix(ImU32 a, ImU32 b, double t)
{
    // Each channel (alpha included) of the stored bytes, rounded and clamped.
    auto ch = [&](int shift) {
        // Linear blend per channel: 20 and 40 at t = 0.35 give 20 * 0.65 + 40 * 0.35 = 27. The
        // clamp keeps a t outside 0..1 from spilling into the neighbouring channel.
        const double va = (a >> shift) & 0xFF, vb = (b >> shift) & 0xFF;
        return static_cast<ImU32>(std::clamp(std::lround(va * (1 - t) + vb * t), 0L, 255L)) << shift;
    };
    return ch(IM_COL32_R_SHIFT) | ch(IM_COL32_G_SHIFT) | ch(IM_COL32_B_SHIFT) | ch(IM_COL32_A_SHIFT);
}

// Empty for ranks outside 1 to 3, which entry_row then prints as a plain number without the disc.
std::optional<ImU32> medal(std::int64_t rank)
{
    if (rank == 1) return style::medal_gold;
    if (rank == 2) return style::medal_silver;
    if (rank == 3) return style::medal_bronze;
    return std::nullopt;
}

// What the rows of one draw have in common. It holds references to locals of leaderboards_card, so
// it must not outlive that call.
struct RowContext {
    const toolkit::Context& ctx;
    const hub::Hub& hub;
    const std::string& app;
    const social::BoardDef& board;
    // Comes from the shown view, not from `board`: a remembered view may belong to another board
    // of the app, and its scores must keep their own format.
    social::BoardFormat format;
    // Empty without a user from the hub; then no row counts as the user's own.
    std::optional<std::int64_t> me;
    bool removal_slots; // moderator and not stale
    // The user whose removal awaits confirmation, set only when that removal is for the board on
    // display.
    std::optional<std::int64_t> pending;
    float width;
    ui::Actions& actions;
};

// Reserves a 40 px row, then paints over it at absolute positions. A moderator's remove button and
// the confirmation panel are placed afterwards, so the cursor has to end below whatever was drawn.
void entry_row(RowContext& rc, const social::BoardEntry& entry, int zebra)
{
    const toolkit::Context& ctx = rc.ctx;
    ImGui::PushID(static_cast<int>(entry.user.id));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + rc.width, min.y + 40);
    ImGui::Dummy(ImVec2(rc.width, 40));
    // Must directly follow the Dummy, since it asks about the last item. The flag keeps the row
    // hovered while its remove button is held down; without it the button would vanish before the
    // release and the click would be lost.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float mid = (min.y + max.y) / 2;
    const bool own = rc.me && *rc.me == entry.user.id;
    // The user's own row wins over hover and striping, so it looks the same wherever the pointer
    // is.
    if (own) {
        list->AddRectFilled(min, max, style::from_premultiplied(0, 19, 36, 41), 6);
        list->AddRectFilled(ImVec2(min.x, min.y + 9), ImVec2(min.x + 3, min.y + 31), style::accent, 2);
    } else if (hovered) {
        list->AddRectFilled(min, max, style::panel, 6);
    } else if (zebra % 2 == 1) {
        // `zebra` is the index within one list, so the stripes start again in the block below the
        // separator.
        list->AddRectFilled(min, max, mix(style::card, style::panel, 0.35), 6);
    }
    // Rank.
    const std::string rank = score_text(social::BoardFormat::Plain, entry.rank);
    if (auto colour = medal(entry.rank)) {
        const ImVec2 c(min.x + 26, mid);
        list->AddCircleFilled(c, 11, mix(style::panel, *colour, 0.2), 24);
        list->AddCircle(c, 10.5f, *colour, 24, 1.2f);
        ui::paint_text(ctx, list, ui::ALIGN_CENTER, rank, ui::bold_font(12), c.x, c.y, 40, *colour);
    } else {
        ui::paint_text(ctx, list, ui::ALIGN_CENTER, rank, ui::semibold_font(13), min.x + 26, mid, 40,
                            style::text_secondary);
    }
    // The avatar and the name use this summary, while comparisons and actions keep using the id
    // from the entry.
    const social::UserSummary user = reviews::freshest(rc.hub, entry.user);
    friends::draw_avatar(ctx, list, toolkit::Rect{ImVec2(min.x + 53, mid - 13), ImVec2(min.x + 79, mid + 13)},
                                  rc.hub, user, user.avatar_frame, false, rc.actions);
    // The user's own row gets no remove button, even for a moderator.
    const bool slot = rc.removal_slots && !own;
    // The button's centre is 22 px from the right edge and its half width is 12, so it starts 34
    // px in; a score ending at 44 leaves a 10 px gap.
    const float inset = slot ? 44.f : 14.f;
    const std::string score = score_text(rc.format, entry.score);
    const ImU32 score_colour =
        (own || entry.rank < 4) ? style::text : style::from_premultiplied(208, 208, 210, 217);
    // Painted before the name because its left edge limits the name's width. In a 748 px row
    // without a slot, a 60 px score spans 674 to 734, and the name starting at 91 gets 674 - 91 -
    // 16 = 567 px.
    const toolkit::Rect score_rect = ui::paint_text(ctx, list, ui::ALIGN_RIGHT | ui::ALIGN_CENTER_Y, score,
                                                         ui::semibold_font(14), max.x - inset, mid, 400, score_colour);
    const float name_left = min.x + 66 + 13 + 12;
    const toolkit::Rect name_rect =
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, user.display_name,
                            ui::semibold_font(14), name_left, mid,
                            std::max(score_rect.min.x - name_left - 16, 40.f), style::text);
    // The tag starts 8 px after the name, so it is left out unless more than 40 px remain before
    // the score.
    if (own && score_rect.min.x > name_rect.max.x + 40)
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, "you", regular(12),
                            name_rect.max.x + 8, mid, 40, mix(style::accent, style::text, 0.35));
    const bool pending = rc.pending && *rc.pending == entry.user.id;
    if (slot) {
        const ImVec2 c(max.x - 22, mid);
        // Checked first, so a running removal shows the dots in place of the button.
        if (rc.hub.is_busy(hub::remove_entry_key(rc.app, rc.board.id, entry.user.id))) {
            ui::paint_text(ctx, list, ui::ALIGN_CENTER, "…", regular(13), c.x, c.y, 20, style::text_dim);
        } else if (hovered || pending) {
            ImGui::SetCursorScreenPos(ImVec2(c.x - 12, c.y - 12));
            const bool clicked = ImGui::InvisibleButton("remove", ImVec2(24, 24));
            const bool over = ImGui::IsItemHovered();
            list->AddCircleFilled(c, 11, over ? style::hover : style::panel, 24);
            ui::paint_text(ctx, list, ui::ALIGN_CENTER, "×", ui::semibold_font(13), c.x, c.y, 20,
                                over ? style::danger : style::text_secondary);
            if (over) ImGui::SetTooltip("Remove this entry");
            // Only asks for the confirmation. The panel below appears once the selection passed in
            // names this board and user.
            if (clicked)
                rc.actions.push_back(ui::UiAction::Social{launcher::SocialAction::SetBoardRemoval{
                    rc.app, games::BoardRemoval{rc.board.id, entry.user.id}}});
            // The button left the cursor at 32 px into the row, which would make the next row
            // overlap by 8 px. The empty Dummy submits an item there, as ImGui expects after the
            // cursor is moved by hand.
            ImGui::SetCursorScreenPos(ImVec2(min.x, max.y));
            ImGui::Dummy(ImVec2(0, 0));
        }
    }
    if (slot && pending) {
        space(4);
        // Two colours and two variables are pushed here and must be popped in the same numbers
        // after EndChild.
        ImGui::PushStyleColor(ImGuiCol_ChildBg, style::from_premultiplied(29, 12, 11, 31));
        ImGui::PushStyleColor(ImGuiCol_Border, style::from_premultiplied(84, 34, 31, 89));
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(12, 8));
        ImGui::BeginChild("confirm", ImVec2(rc.width, 0),
                          ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_Border | ImGuiChildFlags_AlwaysUseWindowPadding,
                          ImGuiWindowFlags_NoScrollbar);
        ImGui::PushTextWrapPos(0);
        // The removal carries a board and a user but no period, hence "every period" even when the
        // weekly list is on display.
        ui::label(ctx, ui::styled_text_owned(
                           fmt::format("Remove {}'s entry from {} in every period? They can submit again.",
                                       user.display_name, rc.board.name),
                           regular(13), style::text));
        ImGui::PopTextWrapPos();
        if (ui::colored_button(ctx, "Remove", style::danger, 0, 28, 13).clicked)
            rc.actions.push_back(ui::UiAction::Social{
                launcher::SocialAction::RemoveBoardEntry{rc.app, rc.board.id, entry.user.id}});
        ImGui::SameLine();
        // An empty removal clears the pending one, which closes the panel.
        if (ui::colored_button(ctx, "Cancel", style::panel, 0, 28, 13).clicked)
            rc.actions.push_back(
                ui::UiAction::Social{launcher::SocialAction::SetBoardRemoval{rc.app, std::nullopt}});
        ImGui::EndChild();
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor(2);
        space(4);
    }
    ImGui::PopID();
}

// The label is painted first because its rectangle tells where the two lines must stop, 10 px to
// either side of it.
void separator_row(const toolkit::Context& ctx, float width)
{
    const ImVec2 min = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 24));
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float mid = min.y + 12;
    const toolkit::Rect t = ui::paint_text(ctx, list, ui::ALIGN_CENTER, "Your rank", ui::semibold_font(11),
                                                min.x + width / 2, mid, width, style::text_dim);
    const ImU32 line = mix(style::outline, style::text_dim, 0.25);
    list->AddLine(ImVec2(min.x + 12, mid), ImVec2(t.min.x - 10, mid), line, 1);
    list->AddLine(ImVec2(t.max.x + 10, mid), ImVec2(min.x + width - 12, mid), line, 1);
}

void empty_state(const toolkit::Context& ctx, float width, std::string_view first, std::string_view second)
{
    space(22);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 a = ui::text_size(ctx, first, ui::semibold_font(14));
    const ImVec2 b = ui::text_size(ctx, second, regular(12.5f));
    ImDrawList* list = ImGui::GetWindowDrawList();
    ui::paint_text(ctx, list, ImVec2(at.x + (width - a.x) / 2, at.y), first, ui::semibold_font(14), style::text_secondary);
    ui::paint_text(ctx, list, ImVec2(at.x + (width - b.x) / 2, at.y + a.y + 4), second, regular(12.5f), style::text_dim);
    // Painted text does not move the cursor, so the height of both lines is reserved here: 18 and
    // 16 px of text take 18 + 4 + 16 = 38.
    ImGui::Dummy(ImVec2(width, a.y + 4 + b.y));
    space(22);
}

// Placeholder for a first load, with five rows of the same 40 px height as real ones.
void skeleton(const toolkit::Context& ctx, float width)
{
    const double t = std::chrono::duration<double>(ctx.now().time_since_epoch()).count();
    // The weight swings between 0.30 and 0.80, one full pulse in about 2.1 seconds (2π / 3).
    const ImU32 pulse = mix(style::card, style::hover, std::sin(3 * t) * 0.25 + 0.55);
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (int i = 0; i < 5; ++i) {
        const ImVec2 min = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(width, 40));
        const float m = min.y + 20, x = min.x;
        list->AddRectFilled(ImVec2(x + 16, m - 5), ImVec2(x + 32, m + 5), pulse, 5);
        list->AddCircleFilled(ImVec2(x + 66, m), 13, pulse, 24);
        // The name bars shrink by 22 px a row: 170, 148, 126, 104 and 82.
        list->AddRectFilled(ImVec2(x + 92, m - 5), ImVec2(x + 92 + 170 - 22.f * i, m + 5), pulse, 5);
        list->AddRectFilled(ImVec2(x + width - 58, m - 5), ImVec2(x + width - 14, m + 5), pulse, 5);
    }
    // Without a new frame the pulse would stand still.
    ctx.request_repaint();
}

} // namespace

// Returns before drawing anything when there is no reachable hub, no such index or no board, so a
// game without boards shows no title either.
void leaderboards_card(PageState& own, const launcher::LauncherApp& app, const toolkit::Context& ctx,
                       std::size_t index, ui::Actions& actions)
{
    const hub::Hub* hub = ui::social_hub(app);
    if (!hub || index >= app.apps.size() || hub->status() != hub::ServerStatus::Reachable) return;
    const launcher::LibraryEntry& entry = app.apps[index];
    const std::string& id = entry.app.id;
    const auto boards = ui::take(actions, hub->boards(id));
    if (!boards || boards->empty()) return;
    const auto chosen = own.board_views.find(id);
    const games::BoardView selection = chosen == own.board_views.end() ? games::BoardView{} : chosen->second;
    // The result is used as an index without a check, so current_board has to return a valid
    // position for any stored choice, given a list that is not empty.
    const std::size_t current = current_board(*boards, selection.board);
    const social::BoardDef& board = (*boards)[current];
    // A stored weekly choice counts only on a board that has weeks; elsewhere the card falls back
    // to all time and leaves the stored choice alone.
    const bool this_week = selection.period == hub::BoardPeriod::Current && board.weekly();
    const bool friends_scope = selection.scope == hub::BoardScope::Friends;
    const float width = std::min(ImGui::GetContentRegionAvail().x, 760.f);

    ImGui::PushID("leaderboards");
    space(28);
    ui::label(ctx, ui::styled_text("Leaderboards", ui::bold_font(18), style::text));
    space(10);
    board_header(ctx, id, *boards, current, this_week, friends_scope, width, actions);

    const hub::BoardPeriod period = this_week ? hub::BoardPeriod::Current : hub::BoardPeriod::All;
    const hub::BoardScope scope = friends_scope ? hub::BoardScope::Friends : hub::BoardScope::Global;
    hub::BoardView view = ui::take(actions, hub->board_entries(id, board.id, period, scope));
    bool stale = false, failed = false;
    std::optional<hub::BoardView> shown;
    if (view.top) {
        std::shared_ptr<const hub::BoardView>& last = own.last_boards[id];
        // A new object is made only when the content differs. The copy must come before the move
        // below, which would otherwise leave an emptied view in the cache.
        if (!last || !(*last == view)) last = std::make_shared<const hub::BoardView>(view);
        shown = std::move(view);
    } else {
        // The cache holds one view per app, so this may be the list of the previously chosen
        // board, period or scope.
        if (auto it = own.last_boards.find(id); it != own.last_boards.end()) {
            shown = *it->second;
            stale = true;
        }
        failed = hub->board_failed(id, board.id, period, scope);
    }

    // The card's 6 px padding on both sides: a 760 px card has 748 px rows.
    const float body = width - 12;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, style::card);
    ImGui::PushStyleColor(ImGuiCol_Border, style::outline);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(6, 6));
    ImGui::BeginChild("body", ImVec2(width, 0),
                      ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_Border | ImGuiChildFlags_AlwaysUseWindowPadding,
                      ImGuiWindowFlags_NoScrollbar);
    // BeginChild has already used these values; popping them now keeps them away from tooltips
    // opened inside the card.
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    // With no vertical spacing a row advances exactly 40 px, the height the clipper below is
    // given.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    const ImVec2 body_top = ImGui::GetCursorScreenPos();
    // A failure is tested first, so it replaces even remembered rows.
    if (failed) {
        empty_state(ctx, body, "Couldn't load this leaderboard.", "It will try again in a moment.");
    } else if (!shown) {
        skeleton(ctx, body);
    } else if (!shown->top->entries.empty() || stale) {
        if (stale) {
            ImGui::BeginDisabled();
            ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, ImGui::GetStyle().DisabledAlpha * 0.4f);
        }
        const bool moderator = entry.maintainer || hub->has_dev_user();
        const auto me = hub->me();
        // Without the board check, a confirmation opened on one board would also show beside the
        // same user on another.
        const auto pending = selection.removal && selection.removal->board == board.id
                                 ? std::optional<std::int64_t>(selection.removal->entry)
                                 : std::nullopt;
        // Removal is off for stale rows because they may come from another board than `board`, and
        // the action would name the wrong one.
        RowContext rc{ctx, *hub, id, board, shown->top->board.format,
                      me ? std::optional<std::int64_t>(me->user.id) : std::nullopt, moderator && !stale, pending, body,
                      actions};
        // Rows are 40 px apart: those out of view only take their place.
        const auto rows = [&](const std::vector<social::BoardEntry>& entries) {
            ImGuiListClipper clipper;
            // The 40 must match the height of the Dummy in entry_row, or skipped rows would take
            // the wrong space.
            clipper.Begin(static_cast<int>(entries.size()), 40);
            while (clipper.Step())
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
                    entry_row(rc, entries[static_cast<std::size_t>(i)], i);
            clipper.End();
        };
        rows(shown->top->entries);
        const ExtraBlock extra = extra_block(*shown->top, shown->around);
        if (extra.separator) separator_row(ctx, body);
        rows(extra.rows);
        if (stale) {
            ImGui::PopStyleVar();
            ImGui::EndDisabled();
            // Centred between the top of the body and the cursor after the rows: ten rows, 400 px,
            // put it 200 px down.
            ui::paint_spinner(ctx, ImGui::GetWindowDrawList(),
                              ImVec2(body_top.x + body / 2, (body_top.y + ImGui::GetCursorScreenPos().y) / 2), 11,
                              style::text_secondary);
        }
    } else if (friends_scope) {
        empty_state(ctx, body, "None of your friends has a score here yet.", "Switch to Global to see everyone.");
    } else if (this_week) {
        empty_state(ctx, body, "No scores this week yet.", "Be the first on this week's board.");
    } else {
        empty_state(ctx, body, "No scores yet.", "Play to set the first one.");
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    // The footer describes the chosen list, so it is left out while older rows stand in for it.
    if (shown && !stale) {
        const std::string footer = footer_text(*shown->top, this_week, reviews::unix_now());
        if (!footer.empty()) {
            space(6);
            ui::label(ctx, ui::styled_text_owned(footer, regular(12), style::text_dim));
        }
    }
    ImGui::PopID();
}

} // namespace games
