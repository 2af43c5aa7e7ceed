// The leaderboards card's header: the board picker (a label, tabs, or a drop-down whose popup
// groups the boards by prefix, in one or two columns, with a search above nine boards or more)
// and the period and scope pill controls.

#include <algorithm>
#include <cfloat>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "main/social_action.hpp"
#include "social/leaderboards.hpp"
#include "ui/kit.hpp"
#include "ui/games/board_logic.hpp"
#include "ui/games/leaderboards.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"
#include "ui/games/spacing.hpp"

namespace games {

namespace {

namespace style = ui::style;



// The open popups' search texts, by popup id.
std::map<ImGuiID, std::string>& picker_searches()
{
    // The map outlives the frame, so typed text is kept between frames. board_header removes an
    // entry when it finds that popup closed.
    static std::map<ImGuiID, std::string> searches;
    return searches;
}

// Pushes a complete view, not a difference: a caller changing one of board, period or scope must
// pass the other two as they are now, or they would be reset. The header goes on drawing its
// arguments, so a choice shows once the caller passes new ones.
void select(ui::Actions& actions, const std::string& app, const std::string& board, bool this_week, bool friends)
{
    games::BoardView view;
    view.board = board;
    view.period = this_week ? hub::BoardPeriod::Current : hub::BoardPeriod::All;
    view.scope = friends ? hub::BoardScope::Friends : hub::BoardScope::Global;
    actions.push_back(ui::UiAction::Social{launcher::SocialAction::SetBoardView{app, std::move(view)}});
}

// The order is fixed by board_header, which reads place 1 as this week and place 0 as all time.
// The vector is static so the returned reference stays valid.
const std::vector<std::string>& period_labels()
{
    static const std::vector<std::string> labels{"All-time", "This week"};
    return labels;
}
// Place 1 means friends and place 0 global; board_header converts between the place and its flag.
const std::vector<std::string>& scope_labels()
{
    static const std::vector<std::string> labels{"Global", "Friends"};
    return labels;
}

// One prefixed name is enough to rule out tabs, since the groups can be shown only in the
// drop-down.
bool any_prefix(const std::vector<social::BoardDef>& boards)
{
    return std::any_of(boards.begin(), boards.end(),
                       [](const social::BoardDef& b) { return split_board_name(b.name).prefix.has_value(); });
}

// Estimates the tabs' width before any is drawn: each name gets 26 points of padding and a 6-point
// gap. Names 40 and 60 wide give 72 + 92 = 164. The last gap is counted too, so the sum errs on
// the wide side.
float tab_sum(const toolkit::Context& ctx, const std::vector<social::BoardDef>& boards)
{
    float sum = 0;
    for (const auto& b : boards) sum += ui::text_size(ctx, b.name, ui::semibold_font(13)).x + 26 + 6;
    return sum;
}

// One board row of the popup; true when picked.
bool board_row(const toolkit::Context& ctx, const social::BoardDef& board, const std::string& label, bool current,
               float width)
{
    // The rows share the button name "board", so the board's id is what keeps their ImGui ids
    // apart.
    ImGui::PushID(board.id.c_str());
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // The button is submitted first because the background depends on its hover state; everything
    // after it is painted over the same rectangle.
    const bool clicked = ImGui::InvisibleButton("board", ImVec2(width, 30));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 max(min.x + width, min.y + 30);
    // The current board keeps its own background when hovered, so the two fills never stack.
    if (current) {
        list->AddRectFilled(min, max, style::field_hover, 6);
        list->AddRectFilled(ImVec2(min.x, min.y + 7), ImVec2(min.x + 3, min.y + 21), style::accent, 2);
    } else if (hovered) {
        list->AddRectFilled(min, max, style::hover, 6);
    }
    // Room taken from the label by the "weekly" tag, zero for other boards. With a row 224 wide
    // and a tag 30 wide, the label gets 224 - 24 - 40 = 160 and ends at 172, 12 points before the
    // tag at 184.
    float tag = 0;
    if (board.weekly()) {
        const toolkit::Rect r = ui::paint_text(ctx, list, ui::ALIGN_RIGHT | ui::ALIGN_CENTER_Y, "weekly",
                                                    regular(11), max.x - 10, min.y + 15, 100, style::text_dim);
        tag = r.width() + 10;
    }
    const ImU32 colour = current || hovered ? style::text : style::from_premultiplied(208, 208, 210, 217);
    ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, label,
                        current ? ui::semibold_font(13.5f) : regular(13.5f), min.x + 12, min.y + 15,
                        width - 24 - tag, colour);
    ImGui::PopID();
    return clicked;
}

// The groups in one or two columns; the index of a picked board.
std::optional<std::size_t> board_picker_columns(const toolkit::Context& ctx, const std::vector<social::BoardDef>& boards,
                                                const std::vector<BoardGroup>& groups, bool two_columns, float width,
                                                std::size_t current)
{
    // The index refers to `boards`, not to a place within the groups, so the caller can use it
    // directly whatever the search has filtered out.
    std::optional<std::size_t> picked;
    // Draws the groups from `from` up to but not including `to`. Its ImGui group makes the column
    // one item, so SameLine puts the second column beside the whole first one instead of its last
    // row.
    auto column = [&](std::size_t from, std::size_t to, float w) {
        ImGui::BeginGroup();
        for (std::size_t g = from; g < to; ++g) {
            const BoardGroup& group = groups[g];
            if (group.prefix) {
                // The first heading of a column has 2 points above it and later ones 8, which
                // keeps the tops of both columns level. A group without a prefix has no heading.
                ImGui::Dummy(ImVec2(0, g == from ? 2.f : 8.f));
                ui::label(ctx, ui::styled_text_owned(util::to_upper(*group.prefix), ui::semibold_font(11), style::text_dim));
                ImGui::Dummy(ImVec2(0, 4));
            }
            for (const auto& [i, label] : group.boards)
                if (board_row(ctx, boards[i], label, i == current, w)) picked = i;
        }
        ImGui::EndGroup();
    };
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 2));
    if (two_columns) {
        // The groups before k go left and the rest right, so a group is never split between
        // columns. The 12 points taken off the width are the gap passed to SameLine.
        const std::size_t k = left_column_groups(groups);
        const float w = (width - 12) / 2;
        column(0, k, w);
        ImGui::SameLine(0, 12);
        column(k, groups.size(), w);
    } else {
        column(0, groups.size(), width);
    }
    ImGui::PopStyleVar();
    return picked;
}

} // namespace

float pill_choice_width(const toolkit::Context& ctx, const std::vector<std::string>& labels)
{
    // The 6 is the 3-point inset at both ends; each option adds its text and 22 points. Texts of
    // 40 and 50 make 6 + 62 + 72 = 140. pill_choice uses the same 22 and 3, so the numbers must
    // change together.
    float w = 6;
    for (const auto& l : labels) w += ui::text_size(ctx, l, ui::semibold_font(12.5f)).x + 22;
    return w;
}

// Returns whether another option was clicked, and the place of the choice. A click on the selected
// option reports no change, so callers push no needless action.
std::pair<bool, std::size_t> pill_choice(const toolkit::Context& ctx, const char* id,
                                         const std::vector<std::string>& labels, std::size_t selected)
{
    ImGui::PushID(id);
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const float width = pill_choice_width(ctx, labels);
    // The Dummy reserves the pill as a whole; the options are then placed over it by absolute
    // positions.
    ImGui::Dummy(ImVec2(width, 30));
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(min, ImVec2(min.x + width, min.y + 30), style::panel, 15);
    std::pair<bool, std::size_t> result{false, selected};
    float x = min.x + 3;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const ImVec2 ts = ui::text_size(ctx, labels[i], ui::semibold_font(12.5f));
        const ImVec2 a(x, min.y + 3), b(x + ts.x + 22, min.y + 27);
        ImGui::SetCursorScreenPos(a);
        // Each option's button is called "option", so its place in the list makes the id unique.
        ImGui::PushID(static_cast<int>(i));
        const bool clicked = ImGui::InvisibleButton("option", ImVec2(b.x - a.x, b.y - a.y));
        const bool hovered = ImGui::IsItemHovered();
        ImGui::PopID();
        if (i == selected) list->AddRectFilled(a, b, style::field_hover, 12);
        else if (hovered) list->AddRectFilled(a, b, style::hover, 12);
        ui::paint_text(ctx, list, ImVec2((a.x + b.x - ts.x) / 2, (a.y + b.y - ts.y) / 2), labels[i],
                       ui::semibold_font(12.5f), i == selected || hovered ? style::text : style::text_secondary);
        if (clicked && i != selected) result = {true, i};
        // Options touch with no dead space between them: the next begins at this one's right edge.
        x = b.x;
    }
    // The cursor moves to the pill's top right corner, and an empty item of full height is placed
    // there. It becomes the last item, so a SameLine by the caller continues to the right of the
    // whole pill and not after an inner button.
    ImGui::SetCursorScreenPos(ImVec2(min.x + width, min.y));
    ImGui::Dummy(ImVec2(0, 30));
    ImGui::PopID();
    return result;
}

void board_header(const toolkit::Context& ctx, const std::string& app, const std::vector<social::BoardDef>& boards,
                  std::size_t current, bool this_week, bool friends_on, float width, ui::Actions& actions)
{
    // The caller must pass at least one board and a `current` inside the list; neither is checked
    // here.
    const social::BoardDef& board = boards[current];
    const bool weekly = board.weekly();
    float selectors = pill_choice_width(ctx, scope_labels());
    // The period pill appears for weekly boards alone, so its width and 8-point gap count only
    // then. For other boards this_week is still handed on unchanged when something else is chosen.
    if (weekly) selectors += pill_choice_width(ctx, period_labels()) + 8;
    // Tabs need two to four boards, no prefixes and enough width; otherwise several boards go into
    // the drop-down.
    const bool tabs = !any_prefix(boards) && boards.size() >= 2 && boards.size() <= 4 && tab_sum(ctx, boards) <= width;
    float picker = 0;
    // A single board is a plain label and counts as zero. The drop-down is the name plus 52, held
    // between 200 and 300 but never wider than the card: a 120-point name gives 172 and so 200, a
    // 290-point one 342 and so 300.
    if (boards.size() == 1) picker = 0;
    else if (tabs) picker = tab_sum(ctx, boards);
    else
        picker = std::min(width, std::clamp(ui::text_size(ctx, board.name, ui::semibold_font(13.5f)).x + 52, 200.f, 300.f));
    // Picker and pills share a line if 16 points remain between them: selectors of 300 and a
    // picker of 200 need 516. Otherwise the pills move to a second line.
    const bool one_row = width >= selectors + picker + 16;

    ImGui::PushID("board-header");
    const ImVec2 row = ImGui::GetCursorScreenPos();
    // The horizontal 6 is the gap that tab_sum counts for each tab.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 0));
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(0, 30));
    ImGui::SameLine(0, 0);
    if (boards.size() == 1) {
        const ImVec2 ts = ui::text_size(ctx, board.name, ui::semibold_font(14));
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + (30 - ts.y) / 2));
        ui::label(ctx, ui::styled_text(board.name, ui::semibold_font(14), style::text));
    } else if (tabs) {
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 2));
        for (std::size_t i = 0; i < boards.size(); ++i) {
            if (i > 0) ImGui::SameLine();
            ImGui::PushID(static_cast<int>(i));
            // A tab click changes the board and keeps the period and scope; clicking the current
            // tab does nothing.
            if (ui::chip(ctx, boards[i].name, i == current).clicked && i != current)
                select(actions, app, boards[i].id, this_week, friends_on);
            ImGui::PopID();
        }
    } else {
        // The drop-down button.
        const ImGuiID popup_id = ImGui::GetID(("board-search" + app).c_str());
        // The app's id is part of the name, so the popups of two apps have separate ids and search
        // texts.
        const std::string popup_name = "board-search" + app;
        const bool open = ImGui::IsPopupOpen(popup_name.c_str());
        ImGui::SetCursorScreenPos(row);
        const bool clicked = ImGui::InvisibleButton("picker", ImVec2(picker, 32));
        const bool hovered = ImGui::IsItemHovered();
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(row, ImVec2(row.x + picker, row.y + 32), open || hovered ? style::hover : style::panel, 8);
        const BoardName split = split_board_name(board.name);
        const toolkit::FontId font = ui::semibold_font(13.5f);
        const float mid = row.y + 16;
        float x = row.x + 14;
        // Right limit of the text, 32 points before the button's edge. In a 200-point button the
        // text runs from 14 to 168, while the chevron's left tip is at 177.5.
        const float limit = row.x + picker - 46 + 14;
        if (split.prefix) {
            // The pieces are chained: each starts where the rectangle of the one before ends. A
            // long prefix can use up the room, so the later widths are held at 10 or more rather
            // than going to zero or below.
            x = ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, *split.prefix, font, x, mid,
                                    limit - x, style::text_secondary).max.x;
            x = ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, " · ", font, x, mid,
                                    std::max(limit - x, 10.f), style::text_dim).max.x;
        }
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, split.label, font, x, mid,
                            std::max(limit - x, 10.f), style::text);
        // Screen y grows downwards, so a positive d puts the middle point lowest and the chevron
        // points down; when open, the sign flips and it points up.
        const float c = row.x + picker - 18, d = open ? -2.5f : 2.5f;
        const ImVec2 chevron[3] = {ImVec2(c - 4.5f, mid - d), ImVec2(c, mid + d), ImVec2(c + 4.5f, mid - d)};
        list->AddPolyline(chevron, 3, style::text_secondary, 0, 1.6f);
        // The storage and the focus id are fetched here, outside the popup. Inside it ImGui has
        // another window and id stack, so the same calls there would not find the flag set on the
        // click.
        ImGuiStorage* storage = ImGui::GetStateStorage();
        const ImGuiID focus_id = ImGui::GetID(("board-search" + app + "focus").c_str());
        if (clicked) {
            if (open) ImGui::CloseCurrentPopup();
            else {
                ImGui::OpenPopup(popup_name.c_str());
                storage->SetBool(focus_id, true);
            }
        }
        float popup_width = std::max(picker, 260.f);
        bool two = false;
        // The column count is decided without the typed search, so the popup does not change width
        // while someone types. One group alone would leave the second column empty.
        if (boards.size() > 8 && board_matches_search(boards, "").size() > 1) {
            popup_width = 460;
            two = true;
        }
        // Position, size and colour have to be set before BeginPopup to affect it. The 34 leaves 2
        // points under the 32-point button, and the height of 0 lets ImGui fit the contents.
        ui::next_popup_at(popup_name.c_str(), ImVec2(row.x, row.y + 34));
        ImGui::SetNextWindowSize(ImVec2(popup_width, 0));
        ImGui::PushStyleColor(ImGuiCol_PopupBg, style::dialog);
        if (ImGui::BeginPopup(popup_name.c_str())) {
            // A reference into the map lets the search field edit the stored text in place. A
            // std::map does not move its entries when others are added, so it holds for the whole
            // popup.
            std::string& search = picker_searches()[popup_id];
            if (boards.size() > 8) {
                // The flag is cleared as soon as it is used: focus goes to the search field once
                // after opening and is not taken back on later frames.
                if (storage->GetBool(focus_id, false)) {
                    ImGui::SetKeyboardFocusHere();
                    storage->SetBool(focus_id, false);
                }
                ui::search_field(ctx, search, "Find a board");
                ImGui::Dummy(ImVec2(0, 6));
            }
            const auto groups = board_matches_search(boards, search);
            if (groups.empty()) {
                ImGui::Dummy(ImVec2(0, 8));
                ui::label(ctx, ui::styled_text("No boards match.", regular(13), style::text_dim));
                ImGui::Dummy(ImVec2(0, 8));
            } else {
                // The list grows with its contents up to 60% of the display's height, then
                // scrolls; a 1080-point display allows 648. On one 300 points high, 60% is 180, so
                // the floor of 200 applies.
                const float most = std::max(0.6f * ImGui::GetIO().DisplaySize.y, 200.f);
                ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, most));
                ImGui::BeginChild("list", ImVec2(0, 0), ImGuiChildFlags_AutoResizeY, ImGuiWindowFlags_None);
                const float inner = ImGui::GetContentRegionAvail().x;
                if (auto picked = board_picker_columns(ctx, boards, groups, two, inner, current)) {
                    // Picking the board already shown just closes the popup, with no action
                    // pushed.
                    if (*picked != current) select(actions, app, boards[*picked].id, this_week, friends_on);
                    ImGui::CloseCurrentPopup();
                }
                ImGui::EndChild();
            }
            ImGui::EndPopup();
        } else {
            picker_searches().erase(popup_id); // the search text lives only while the popup is open
        }
        // The colour was pushed before BeginPopup, so it is popped on this shared path whether the
        // popup was open or not.
        ImGui::PopStyleColor();
    }
    // The selectors.
    auto period = [&] {
        auto [changed, i] = pill_choice(ctx, "period", period_labels(), this_week ? 1 : 0);
        if (changed) select(actions, app, board.id, i == 1, friends_on);
    };
    auto scope = [&] {
        auto [changed, i] = pill_choice(ctx, "scope", scope_labels(), friends_on ? 1 : 0);
        if (changed) select(actions, app, board.id, this_week, i == 1);
    };
    if (one_row) {
        // The pills are set from the right edge inwards. With a width of 600, a scope pill of 150
        // starts at 450 and a period pill of 170 at 450 - 178 = 272.
        float x = row.x + width - pill_choice_width(ctx, scope_labels());
        ImGui::SetCursorScreenPos(ImVec2(x, row.y));
        scope();
        if (weekly) {
            x -= 8 + pill_choice_width(ctx, period_labels());
            ImGui::SetCursorScreenPos(ImVec2(x, row.y));
            period();
        }
        // pill_choice leaves the cursor beside the last pill, so it is brought back to the left
        // under the row. The flat Dummy gives the group its full width there.
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 32));
        ImGui::Dummy(ImVec2(width, 0));
    } else {
        // The second line starts 8 points under the 32-point picker. The order from left to right
        // stays period, then scope, as in the one-line layout.
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 32 + 8));
        if (weekly) {
            period();
            ImGui::SameLine(0, 8);
        }
        scope();
    }
    // The group ends before the spacing is restored, and the 4-point gap comes after it, so it is
    // laid out with the page's normal spacing.
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PopID();
}

} // namespace games
