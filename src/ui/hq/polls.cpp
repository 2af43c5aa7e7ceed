// The HQ page's polls: open polls as cards to vote in, change or take back a vote, and up to
// three recent results as bars.

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "social/hub/hq_state.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/hq/card.hpp"
#include "ui/hq/pieces.hpp"
#include "ui/hq/page.hpp"
#include "ui/hq/texts.hpp"
#include "ui/style/style.hpp"

namespace hq {

namespace {

namespace style = ui::style;


std::int64_t now_seconds()
{
    // std::time returns -1 when it fails, which is turned into 0 here.
    const std::time_t t = std::time(nullptr);
    return t < 0 ? 0 : static_cast<std::int64_t>(t);
}

// The accent faded to `k`: every channel, opacity included, times k (premultiplied), which in
// ImGui's straight alpha is the accent at opacity k.
ImU32 result_fill(bool mine)
{
    // Rounds the opacity to a byte: the user's own option gets 255 × 0.32 = 81.6, so 82, and the
    // others 255 × 0.18 = 45.9, so 46.
    const unsigned alpha = static_cast<unsigned>(std::lround(255 * (mine ? 0.32 : 0.18)));
    return style::with_alpha(style::accent, alpha);
}

void paint_share(ImDrawList* list, ui::Rect rect, std::int64_t percent, bool mine)
{
    if (percent <= 0) return;
    // A share of 25 percent fills 100 points of a 400-point bar. Values above 100 are capped so
    // the fill can't run past the bar.
    const float w = rect.width() * static_cast<float>(std::min<std::int64_t>(percent, 100)) / 100.0f;
    list->AddRectFilled(rect.min, ImVec2(rect.min.x + w, rect.max.y), result_fill(mine), 8);
}

// A row with `left` at the left and `right` right-aligned, both vertically centred.
void header_row(const toolkit::Context& ctx, float width, const std::vector<ui::StyledText>& left,
                const ui::StyledText& right)
{
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The tallest text sets the row's height before anything is painted, since centring the
    // smaller fonts needs it.
    float h = ui::text_size(ctx, right.text, right.font).y;
    for (const auto& t : left) h = std::max(h, ui::text_size(ctx, t.text, t.font).y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    float x = pos.x;
    for (const auto& t : left) {
        const ImVec2 ts = ui::text_size(ctx, t.text, t.font);
        ui::paint_text(ctx, list, ImVec2(x, pos.y + (h - ts.y) / 2), t.text, t.font, t.color);
        x += ts.x + 10;
    }
    const ImVec2 rs = ui::text_size(ctx, right.text, right.font);
    ui::paint_text(ctx, list, ImVec2(pos.x + width - rs.x, pos.y + (h - rs.y) / 2), right.text, right.font,
                   right.color);
    // The texts were painted straight to the draw list, so this gives the row its place in the
    // layout.
    ImGui::Dummy(ImVec2(width, h));
}

void draw_poll_header(const toolkit::Context& ctx, const social::Poll& poll, float width, std::int64_t now)
{
    header_row(ctx, width,
               {ui::styled_text("POLL", ui::semibold_font(11), style::accent),
                ui::styled_text_owned(close_text(poll.closes_at, now), regular(12), style::text_dim)},
               ui::styled_text_owned(votes_text(poll.total), regular(12), style::text_dim));
}

// Draws an option as one clickable bar. The order of painting matters: background, outline and
// share go down first, so the counts and the label stay readable on top.
void draw_vote_button(const toolkit::Context& ctx, const social::Poll& poll, const social::PollOption& option,
                      bool busy, float width, ui::Actions& actions)
{
    const bool mine = poll.mine && *poll.mine == option.id;
    const std::int64_t percent = percentage(option.votes, poll.total);
    // Each bar's button is named "vote", so the option's ID is what tells them apart within a
    // poll.
    ImGui::PushID(static_cast<int>(option.id));
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::BeginDisabled(busy);
    const bool clicked = ImGui::InvisibleButton("vote", ImVec2(width, 40));
    // A disabled item normally doesn't report hovering. The flag keeps the tooltip working while a
    // vote is being sent, although the fill below ignores the pointer then.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::EndDisabled();
    const ui::Rect rect{pos, ImVec2(pos.x + width, pos.y + 40)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 fill = mine ? style::hover : (hovered && !busy ? style::hover : style::panel);
    list->AddRectFilled(rect.min, rect.max, fill, 8);
    if (mine) list->AddRect(rect.min, rect.max, style::accent, 8, 0, 1.5f);
    paint_share(list, rect, percent, mine);
    const toolkit::FontId label_font = ui::semibold_font(14);
    const std::string counts = counts_text(option.votes, poll.total);
    const toolkit::FontId counts_font = regular(13);
    const ImVec2 cs = ui::text_size(ctx, counts, counts_font);
    const float cy = rect.center().y;
    ui::paint_text(ctx, list, ImVec2(rect.max.x - 14 - cs.x, cy - cs.y / 2), counts, counts_font,
                   mine ? style::text : style::text_secondary);
    const std::string label = mine ? fmt::format("✓  {}", option.label) : option.label;
    // The 42 is three gaps of 14: left of the label, between label and counts, and right of the
    // counts. In a 720-point bar with counts 60 wide, the label gets 618.
    ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, label, label_font, rect.min.x + 14,
                        cy, width - cs.x - 42, style::text);
    if (hovered) {
        if (mine) ImGui::SetTooltip("Your vote");
        else if (poll.mine) ImGui::SetTooltip("Change your vote to %s", option.label.c_str());
        else ImGui::SetTooltip("Vote for %s", option.label.c_str());
    }
    // Clicking the option already chosen sends nothing; taking a vote back goes through the
    // footer's button. A click on another option sends just the new choice, with no separate
    // withdrawal.
    if (clicked && !busy && !mine) actions.push_back(ui::UiAction::Hq{HqAction{HqAction::Vote{poll.id, option.id}}});
    ImGui::PopID();
}

void draw_poll_footer(const toolkit::Context& ctx, const social::Poll& poll, bool busy, float width,
                      ui::Actions& actions)
{
    const toolkit::FontId font = regular(12.5f);
    // With no vote there is nothing to take back, so only the hint is shown.
    if (!poll.mine) {
        ui::label(ctx, ui::styled_text("Pick one. You can change your vote until the poll closes.", font,
                                       style::text_secondary));
        return;
    }
    // Remembered before the label moves the cursor down, so that the button can be put back on the
    // same row.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const char* take_back = "Take back my vote";
    // The button's width has to be known before it is drawn, because its left edge is found by
    // counting back from the right.
    const float bw = ui::text_size(ctx, take_back, ui::semibold_font(12.5f)).x + 32;
    ui::label(ctx, ui::styled_text("Thanks for voting. You can change your vote until the poll closes.", font,
                                   style::text_secondary));
    const float end_y = ImGui::GetCursorScreenPos().y;
    // The button is 28 high, taller than the line of text, so it starts 6 points above it to look
    // centred on the row.
    ImGui::SetCursorScreenPos(ImVec2(pos.x + width - bw, pos.y - 6));
    ImGui::BeginDisabled(busy);
    const ui::Response r = ui::colored_button(ctx, take_back, style::panel, bw, 28, 12.5f);
    ImGui::EndDisabled();
    // A vote with no option is how a withdrawal is sent.
    if (r.clicked && !busy) actions.push_back(ui::UiAction::Hq{HqAction{HqAction::Vote{poll.id, std::nullopt}}});
    // Moving the cursor by hand upset the flow, so it goes back to the left edge, below whichever
    // of the text and the button reaches lower.
    ImGui::SetCursorScreenPos(ImVec2(pos.x, std::max(end_y, ImGui::GetItemRectMax().y)));
}

// Draws the inside of an open poll's card. can_vote decides between clickable bars with a footer
// and plain result bars of the same height without one, so the card keeps its shape either way.
void draw_poll_card(const toolkit::Context& ctx, const social::Poll& poll, bool busy, float width,
                    std::int64_t now, ui::Actions& actions)
{
    draw_poll_header(ctx, poll, width, now);
    space(2);
    {
        // The scope limits the larger font to the question and restores the previous one before
        // the options are drawn.
        toolkit::FontScope scope(ctx, ui::bold_font(19));
        ImGui::PushStyleColor(ImGuiCol_Text, style::text);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        // TextUnformatted shows a "%" in the question as it is, and still follows the wrap
        // position set above.
        ImGui::TextUnformatted(poll.question.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopStyleColor();
    }
    space(10);
    for (const auto& option : poll.options) {
        const bool mine = poll.mine && *poll.mine == option.id;
        if (poll.can_vote) draw_vote_button(ctx, poll, option, busy, width, actions);
        else draw_result_bar(ctx, width, poll.total, option, mine, 40);
        // A missing description and an empty one are treated alike: neither adds a line.
        if (option.description && !option.description->empty()) {
            space(4);
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 14);
            ui::label(ctx, ui::styled_text(*option.description, regular(12.5f), style::text_dim));
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() - 14);
        }
        space(2);
    }
    space(6);
    if (poll.can_vote) draw_poll_footer(ctx, poll, busy, width, actions);
}

void draw_result_card(const toolkit::Context& ctx, const social::Poll& poll, float width)
{
    header_row(ctx, width, {ui::styled_text(poll.question, ui::semibold_font(14), style::text)},
               ui::styled_text_owned(closed_text(poll.closes_at, poll.total), regular(12), style::text_dim));
    space(2);
    for (const auto& option : poll.options) {
        space(4);
        // The 26-point height also selects the smaller text size in draw_result_bar.
        draw_result_bar(ctx, width, poll.total, option, poll.mine && *poll.mine == option.id, 26);
    }
}

} // namespace

void draw_result_bar(const toolkit::Context& ctx, float width, std::int64_t total, const social::PollOption& option,
                     bool mine, float height)
{
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Reserves the bar's space first; the painting below works from the saved position and doesn't
    // move the cursor.
    ImGui::Dummy(ImVec2(width, height));
    const ui::Rect rect{pos, ImVec2(pos.x + width, pos.y + height)};
    // A 26-point bar gets a 13-point label and 12-point counts. A 40-point bar gets 14 and 13, the
    // same as the voting bars.
    const float s = height < 32 ? 13 : 14;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(rect.min, rect.max, style::panel, 8);
    paint_share(list, rect, percentage(option.votes, total), mine);
    if (mine) list->AddRect(rect.min, rect.max, style::accent, 8, 0, 1);
    const std::string counts = counts_text(option.votes, total);
    const toolkit::FontId counts_font = regular(s - 1);
    const ImVec2 cs = ui::text_size(ctx, counts, counts_font);
    const float cy = rect.center().y;
    ui::paint_text(ctx, list, ImVec2(rect.max.x - 14 - cs.x, cy - cs.y / 2), counts, counts_font,
                   mine ? style::text : style::text_secondary);
    const std::string label = mine ? fmt::format("✓  {}", option.label) : option.label;
    // The label keeps at least 10 points even when the counts take up nearly the whole bar.
    ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, label, ui::semibold_font(s),
                        rect.min.x + 14, cy, std::max(10.0f, width - cs.x - 42), style::text);
}

void draw_polls(const launcher::CoreView&, const toolkit::Context& ctx, const hub::HqState& hq, float width,
                ui::Actions& actions)
{
    // Read once, so all the cards in a frame measure their closing times from the same moment.
    const std::int64_t now = now_seconds();
    for (const auto& poll : hq.polls) {
        if (!poll.is_open()) continue;
        // The poll's ID goes around the option IDs, so options with the same ID in two polls don't
        // clash.
        ImGui::PushID(static_cast<int>(poll.id));
        {
            CardStyle s;
            s.fill = style::card;
            s.border = style::outline;
            // The card closes with this block, before the space that separates it from the next
            // one.
            Card card(width, s);
            draw_poll_card(ctx, poll, hq.voting.contains(poll.id), card.inner_width(), now, actions);
        }
        ImGui::PopID();
        space(18);
    }
    // Points into hq.polls instead of copying the polls, which holds because the list is const
    // here and outlives this call. The first three closed polls in list order are taken, without
    // sorting by date.
    std::vector<const social::Poll*> results;
    for (const auto& poll : hq.polls)
        if (!poll.is_open() && results.size() < 3) results.push_back(&poll);
    // Without closed polls the heading and the closing space are left out too.
    if (results.empty()) return;
    ui::label(ctx, ui::styled_text("Recent results", ui::bold_font(20), style::text));
    space(10);
    for (const social::Poll* poll : results) {
        CardStyle s;
        s.border = style::outline;
        s.pad_min = ImVec2(16, 12);
        s.pad_max = ImVec2(16, 12);
        {
            Card card(width, s);
            draw_result_card(ctx, *poll, card.inner_width());
        }
        space(10);
    }
    space(14);
}

} // namespace hq
