/*
 * Draws the reviews block of an app's page: the rating summary, the signed-in user's own card, and
 * the other reviews. draw_section is the entry point; it takes a shared snapshot of the review
 * state from the hub and the local editing state from the caller, then chooses between an editor,
 * a hint to play first and the finished review. Nothing is modified here: each click or keystroke
 * becomes an action in the caller's list, and its effect shows when a later draw reads the changed
 * state. ImGui ties the pieces together through its cursor and its ID stack, so the order of calls
 * decides both layout and identity.
 */
#include "ui/reviews/section.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "discover/ratings.hpp"
#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/safety.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/lazy_block.hpp"
#include "ui/library/ratings.hpp"
#include "ui/reviews/avatar.hpp"
#include "ui/reviews/texts.hpp"
#include "ui/safety/menus.hpp"
#include "ui/social_hub.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/fonts.hpp"

namespace reviews {

namespace {

using launcher::ReviewAction;
using Recommend = ReviewUi::Recommend;


toolkit::FontId regular(float size) { return toolkit::FontId{toolkit::proportional, size}; }

// ImGui adds the item spacing after each item by itself, so it is subtracted from the dummy. With
// a spacing of 4, a height of 10 becomes a dummy of 6 plus 4; a height below the spacing still
// yields the full spacing.
void space(float height) { ImGui::Dummy(ImVec2(0, std::max(0.f, height - ImGui::GetStyle().ItemSpacing.y))); }

void text(const toolkit::Context& ctx, std::string_view s, toolkit::FontId font, ImU32 colour)
{
    ui::label(ctx, ui::styled_text(s, font, colour));
}

// A colour at a share of its opacity, channels and opacity multiplied together (premultiplied).
ImU32 faded(ImU32 colour, double share)
{
    // All four channels shrink by the same share, which lowers the opacity without shifting the
    // hue.
    ui::style::Premultiplied p = ui::style::premultiplied(colour);
    auto m = [share](double v) { return std::round(v * share); };
    return ui::style::from_premultiplied(ui::style::Premultiplied{m(p.r), m(p.g), m(p.b), m(p.a)});
}

// ImGui's text edit on a std::string: the buffer grows through the resize callback.
int grow_editor_text(ImGuiInputTextCallbackData* data)
{
    // ImGui reports the new length and expects the buffer to hold it. Resizing may move the
    // string's storage, so Buf must be pointed at it again or ImGui would go on writing into freed
    // memory. UserData has to be the very string whose buffer was passed in.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* edited = static_cast<std::string*>(data->UserData);
        edited->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = edited->data();
    }
    return 0;
}

void push_action(ui::Actions& actions, const std::string& app, ReviewAction::Variant action)
{
    actions.push_back(ui::UiAction::Review{ReviewAction{app, std::move(action)}});
}

// A card frame at the cursor, `width` wide, growing with its content.
struct Card {
    // Opens a child window that the destructor closes, so whatever is drawn during the object's
    // lifetime lands inside the card. The `own` flag adds the accent border that marks the user's
    // own review.
    Card(const char* id, float width, bool own)
    {
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::panel);
        ImGui::PushStyleColor(ImGuiCol_Border, faded(ui::style::accent, 0.45));
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
        ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, own ? 1.f : 0.f);
        // A child without a border gets no padding by default, so the padding flag is needed for
        // both kinds of card.
        ImGuiChildFlags flags = ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding;
        if (own) flags |= ImGuiChildFlags_Border;
        ImGui::BeginChild(id, ImVec2(width, 0), flags, ImGuiWindowFlags_NoScrollbar);
        // ImGui reads these styles when the child begins, so they can be dropped right away and do
        // not leak into widgets or nested children inside the card.
        ImGui::PopStyleVar(3);
        ImGui::PopStyleColor(2);
    }
    // ImGui requires EndChild for each BeginChild, whatever that call returned.
    ~Card() { ImGui::EndChild(); }
    // A copy would close the same child twice.
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;
};

// A clickable text painted at the cursor; true on a click.
bool text_link(const toolkit::Context& ctx, const char* id, std::string_view s, toolkit::FontId font, ImU32 colour,
               bool enabled = true)
{
    const ImVec2 size = ui::text_size(ctx, s, font);
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Disabling the button suppresses its clicks and hover, while the text is still painted, just
    // in the dim colour. The text is drawn over the button's area and takes no extra layout space.
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::InvisibleButton(id, size);
    const bool hovered = ImGui::IsItemHovered();
    ImGui::EndDisabled();
    if (hovered && enabled) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), pos, s, font, enabled ? colour : ui::style::text_dim);
    return clicked && enabled;
}

// The text split into lines that fit `width`.
std::vector<std::string> wrap_lines(const toolkit::Context& ctx, const std::string& s, toolkit::FontId font, float width)
{
    // Splits at line breaks first and then wraps each paragraph by width. Blank lines are kept as
    // empty strings, so "a\n\nb" gives three lines, while a single break at the end adds none.
    // Empty text gives no lines.
    std::vector<std::string> lines;
    toolkit::ResolvedFont f = ctx.fonts().resolve(font);
    // Without a font nothing can be measured, so the text stays in one piece.
    if (!f.font) return {s};
    // The wrap function wants a factor relative to the font's native size: text of size 14 from a
    // font built at 28 has a scale of 0.5.
    const float scale = f.size / f.font->FontSize;
    const char* p = s.data();
    const char* end = s.data() + s.size();
    while (p < end) {
        const char* nl = std::find(p, end, '\n');
        const char* line_end = nl;
        while (p < line_end) {
            const char* cut = f.font->CalcWordWrapPositionA(scale, p, line_end, std::max(width, 10.f));
            // When not even one character fits, the cut would stay in place and the loop would
            // never end, so it is pushed on by one byte.
            if (cut == p) cut = p + 1;
            lines.emplace_back(p, cut);
            // The spaces at the break are skipped, so that a wrapped line does not begin with
            // them.
            p = cut;
            while (p < line_end && *p == ' ') ++p;
        }
        if (nl == end) break;
        // After the inner loop p stands at the break in every case, so the extra conditions tell a
        // blank line from the end of a line that has text.
        if (p == nl && (lines.empty() || nl == s.data() || *(nl - 1) == '\n')) lines.emplace_back();
        p = nl + 1;
    }
    return lines;
}

// Shows the rating label and sentences with a bar of positive against negative reviews. With at
// least 560 pixels the bar stands at the right of the text, otherwise below it.
void summary_card(const toolkit::Context& ctx, const social::ReviewSummary& summary, float width)
{
    Card card("summary", width, false);
    const float avail = ImGui::GetContentRegionAvail().x;
    const bool wide = avail >= 560;
    const float bar_width = wide ? 240.f : std::min(avail, 280.f);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float column = wide ? avail - bar_width - 24 : avail;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 3));
    ImGui::BeginGroup();
    const ratings::RatingLabel label = ratings::rating_label(summary.positive, summary.total);
    // Wraps the sentences at the column's edge, so in the wide layout they stay 24 pixels clear of
    // the bar.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + column);
    text(ctx, label.text, ui::semibold_font(20), ratings::to_imgui(label.colour));
    text(ctx, ratings::summary_sentence(summary.positive, summary.total), regular(13), ui::style::text_secondary);
    if (auto friends = ratings::friends_sentence(summary.friends_positive, summary.friends_total))
        text(ctx, *friends, regular(13), ui::style::text_dim);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    // Refers to the group just closed, so it must be read before another item is added.
    const float column_height = ImGui::GetItemRectSize().y;
    // Without reviews there is no share to show, and the division by the total below would have
    // nothing to divide by.
    if (summary.total <= 0) return;
    ImVec2 bar_min;
    if (wide) {
        // Centres the bar block on the text. Its height of 38 is made up of thumbs of 20, a gap of
        // 12 and a bar of 6.
        bar_min = ImVec2(top.x + avail - bar_width, top.y + std::max(0.f, (column_height - 38) / 2));
    } else {
        space(10);
        bar_min = ImGui::GetCursorScreenPos();
        // Painting through the draw list takes no space, so the narrow layout has to reserve it
        // here. The wide one makes up for missing height at the end.
        ImGui::Dummy(ImVec2(bar_width, 38));
    }
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float right = bar_min.x + bar_width;
    paint_thumb(ctx, list, bar_min, ImVec2(bar_min.x + 20, bar_min.y + 20), true);
    paint_thumb(ctx, list, ImVec2(right - 20, bar_min.y), ImVec2(right, bar_min.y + 20), false);
    const toolkit::FontId count_font = ui::semibold_font(13);
    // Limited to the total, so that odd counts cannot push the positive part past the end of the
    // bar.
    const std::int64_t good = std::clamp<std::int64_t>(summary.positive, 0, summary.total);
    const std::string up = std::to_string(summary.positive);
    const std::string down = std::to_string(std::max<std::int64_t>(summary.total - summary.positive, 0));
    const ImVec2 up_size = ui::text_size(ctx, up, count_font);
    const ImVec2 down_size = ui::text_size(ctx, down, count_font);
    ui::paint_text(ctx, list, ImVec2(bar_min.x + 27, bar_min.y + 10 - up_size.y / 2), up, count_font, ui::style::text);
    ui::paint_text(ctx, list, ImVec2(right - 27 - down_size.x, bar_min.y + 10 - down_size.y / 2), down, count_font,
                   ui::style::text);
    const float bar_top = bar_min.y + 32;
    // The negative colour fills the whole bar first and the positive part is painted over its left
    // end. With 30 of 40 positive on a bar of 240, the positive part is 180 wide.
    list->AddRectFilled(ImVec2(bar_min.x, bar_top), ImVec2(right, bar_top + 6), faded(ui::style::review_negative, 0.85), 3);
    if (good > 0) {
        const float share = bar_width * static_cast<float>(good) / static_cast<float>(summary.total);
        // At least 6 pixels wide, twice the corner radius, so even a tiny share keeps its round
        // ends: 1 of 100 on 240 would be just 2.4.
        list->AddRectFilled(ImVec2(bar_min.x, bar_top), ImVec2(bar_min.x + std::max(share, 6.f), bar_top + 6), ui::style::review_positive, 3);
    }
    // The wide bar was painted without reserving space, so a text column shorter than 38 is padded
    // to keep the bar inside the card.
    if (wide && column_height < 38) ImGui::Dummy(ImVec2(0, 38 - column_height));
}

void play_to_review(const toolkit::Context& ctx, const std::string& app_name)
{
    const ImVec2 box = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(22, 22));
    const toolkit::FontId thumb{toolkit::proportional, 22 * 0.62f};
    const ImVec2 ts = ui::text_size(ctx, "👍", thumb);
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(box.x + 11 - ts.x / 2, box.y + 11 - ts.y / 2), "👍", thumb,
                   ui::style::text_dim);
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 2));
    ImGui::BeginGroup();
    // A wrap position of 0 means the right edge of the content region.
    ImGui::PushTextWrapPos(0);
    text(ctx, fmt::format("Play {} to review it", app_name), ui::semibold_font(14), ui::style::text);
    text(ctx, "Reviews come from people who've played. Once your play time reaches the server, you can leave yours here.",
         regular(13), ui::style::text_dim);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// Draws a heading row with the edit and delete controls at its right end, then the review through
// draw_review. It dereferences state.mine, so the caller must have checked that the user has a
// review.
void own_review_card(const toolkit::Context& ctx, const hub::ReviewState& state, const ReviewUi& ui,
                     bool reachable, std::int64_t now, const std::string& app, const hub::Hub& hub, ui::Actions& actions)
{
    // A review still marked pending counts as saving too, which disables the links below.
    const bool saving = state.save_status.is<hub::ReviewSaveStatus::Saving>() || state.mine_pending;
    // Both values are relative to the window, because SetCursorPos expects that and not screen
    // coordinates.
    const float row_top = ImGui::GetCursorPosY();
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    text(ctx, "YOUR REVIEW", ui::semibold_font(11), ui::style::text_dim);
    if (saving) {
        ImGui::SameLine();
        text(ctx, "Saving…", regular(12), ui::style::text_dim);
    }
    // The controls need the server, so without a connection the review is shown for reading alone.
    if (reachable) {
        if (ui.confirm_delete) {
            // Items are laid out from left to right, so the widths have to be known before the
            // first one is placed. The row starts at the right edge minus all widths and the gaps
            // between them.
            const float cancel_w = ui::text_size(ctx, "Cancel", ui::semibold_font(14)).x + ImGui::GetStyle().FramePadding.x * 2;
            const float delete_w = ui::text_size(ctx, "Delete", ui::semibold_font(13)).x + 32;
            const float question_w = ui::text_size(ctx, "Delete your review?", regular(13)).x;
            const float gap = ImGui::GetStyle().ItemSpacing.x;
            ImGui::SetCursorPos(ImVec2(right - cancel_w - delete_w - question_w - 2 * gap, row_top));
            text(ctx, "Delete your review?", regular(13), ui::style::text_secondary);
            ImGui::SameLine();
            if (ui::colored_button(ctx, "Delete", ui::style::danger, 0, 26, 13).clicked)
                push_action(actions, app, ReviewAction::Delete{});
            ImGui::SameLine();
            if (ui::secondary_button(ctx, "Cancel").clicked) push_action(actions, app, ReviewAction::AskDelete{false});
        } else {
            const toolkit::FontId font = regular(12);
            const float edit_w = ui::text_size(ctx, "Edit", font).x;
            const float delete_w = ui::text_size(ctx, "Delete", font).x;
            const float gap = ImGui::GetStyle().ItemSpacing.x;
            // With widths of 24 and 36 and a gap of 8, the links start 68 pixels before the right
            // edge.
            ImGui::SetCursorPos(ImVec2(right - edit_w - delete_w - gap, row_top));
            if (text_link(ctx, "edit", "Edit", font, ui::style::text_secondary, !saving))
                push_action(actions, app, ReviewAction::Edit{true});
            ImGui::SameLine();
            // Does not delete yet: it asks for confirmation, and the branch above offers the real
            // delete on a later draw.
            if (text_link(ctx, "delete", "Delete", font, ui::style::text_secondary, !saving))
                push_action(actions, app, ReviewAction::AskDelete{true});
        }
    }
    space(6);
    const social::Review& mine = *state.mine;
    // Passes the user's recorded playtime along, which the cards of other people go without.
    draw_review(ctx, mine, ui.expanded.contains(mine.author.id), state.playtime_secs, now, app, hub, actions);
}

} // namespace

// Paints a tinted rounded box with a thumb centred in it. It uses the draw list alone, so callers
// reserve the space themselves. The glyph is 62% of the box height, or 12.4 in a box of 20.
void paint_thumb(const toolkit::Context& ctx, ImDrawList* list, ImVec2 min, ImVec2 max, bool recommended)
{
    const ImU32 colour = recommended ? ui::style::review_positive : ui::style::review_negative;
    list->AddRectFilled(min, max, faded(colour, 0.22), 4);
    const char* glyph = recommended ? "👍" : "👎";
    const toolkit::FontId font{toolkit::proportional, (max.y - min.y) * 0.62f};
    const ImVec2 ts = ui::text_size(ctx, glyph, font);
    ui::paint_text(ctx, list, ImVec2((min.x + max.x - ts.x) / 2, (min.y + max.y - ts.y) / 2), glyph, font, colour);
}

// Folds a body of more than four lines unless it is expanded, and adds a link to switch. The wrap
// width is the content region at the time of the call.
void draw_body(const toolkit::Context& ctx, const std::string& body, bool expanded, const std::string& app,
               std::int64_t author, ui::Actions& actions)
{
    const toolkit::FontId font = regular(14);
    std::vector<std::string> lines = wrap_lines(ctx, body, font, ImGui::GetContentRegionAvail().x);
    bool cut = false;
    if (!expanded && lines.size() > 4) {
        lines.resize(4);
        // The added dots make the line longer than the text that fitted, so that it is normally
        // shortened and shows there is more. The check after it ensures an ellipsis at the end
        // whatever cut_text returns.
        lines[3] = ui::cut_text(ctx, lines[3] + "……", font, ImGui::GetContentRegionAvail().x);
        if (!lines[3].ends_with("…")) lines[3] += "…";
        cut = true;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 2));
    // An empty label would lose the height of a text line, so a blank line is drawn as a space.
    for (const std::string& line : lines) text(ctx, line.empty() ? " " : line, font, ui::style::text_secondary);
    ImGui::PopStyleVar();
    // A short body needs no link. An expanded one keeps it, since it is the way back to the folded
    // form.
    if (!cut && !expanded) return;
    const ImU32 link = ui::style::blend(ui::style::accent, ui::style::text, 0.25);
    // The action names the wanted state instead of asking for a flip, so applying it twice does no
    // harm.
    if (text_link(ctx, "fold", expanded ? "Show less" : "Show more", ui::semibold_font(12), link))
        push_action(actions, app, ReviewAction::ToggleExpanded{author, !expanded});
}

// Draws one review with the avatar at the left and a column with name row, recommendation and body
// beside it. It adds no frame; callers put it inside a Card.
void draw_review(const toolkit::Context& ctx, const social::Review& review, bool expanded,
                 std::optional<std::int64_t> on_record, std::int64_t now, const std::string& app, const hub::Hub& hub,
                 ui::Actions& actions)
{
    // Scopes fixed names such as "avatar", "name" and "fold" to this author, so that several
    // reviews on the page do not share their IDs.
    ImGui::PushID(static_cast<int>(review.author.id));
    const std::int64_t author = review.author.id;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool avatar_clicked = ImGui::InvisibleButton("avatar", ImVec2(36, 36));
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const social::UserSummary face = freshest(hub, review.author);
    // Painted at the position saved before the button, which has already moved the cursor on.
    friends::draw_avatar(ctx, ImGui::GetWindowDrawList(), toolkit::Rect{at, ImVec2(at.x + 36, at.y + 36)}, hub,
                                  face, face.avatar_frame, false, actions);
    if (avatar_clicked) actions.push_back(ui::UiAction::Social{launcher::SocialAction::OpenProfile{author}});
    ImGui::SameLine(0, 6);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
    ImGui::BeginGroup();
    // Taken inside the group, so both edges belong to the column beside the avatar. They place the
    // date and set the width of the body.
    const float column_left = ImGui::GetCursorPosX();
    const float right = column_left + ImGui::GetContentRegionAvail().x;
    const float row_top = ImGui::GetCursorPosY();
    if (text_link(ctx, "name", review.author.display_name, ui::semibold_font(14), ui::style::text))
        actions.push_back(ui::UiAction::Social{launcher::SocialAction::OpenProfile{author}});
    if (review.friend_of_mine) {
        ImGui::SameLine();
        const toolkit::FontId font = ui::semibold_font(11);
        const ImVec2 ts = ui::text_size(ctx, "Friend", font);
        const ImVec2 chip_size(ts.x + 12, ts.y + 4);
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        // Centres the chip on the taller name line, using "Ag" as a sample for that line's height.
        // The dummy below reserves the chip's size without this offset.
        const ImVec2 chip_min(pos.x, pos.y + std::max(0.f, (ui::text_size(ctx, "Ag", ui::semibold_font(14)).y - chip_size.y) / 2));
        ImGui::Dummy(chip_size);
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(chip_min, ImVec2(chip_min.x + chip_size.x, chip_min.y + chip_size.y),
                            faded(ui::style::accent, 0.22), chip_size.y / 2);
        ui::paint_text(ctx, list, ImVec2(chip_min.x + 6, chip_min.y + 2), "Friend", font,
                       ui::style::blend(ui::style::accent, ui::style::text, 0.4));
    }
    // At the right end of the name row: the report menu of someone else's review (once the
    // signed-in user is known), then the date.
    float date_right = right;
    ImGui::SameLine();
    // The end of the name and chip, used as the leftmost position for the menu and the date, so a
    // long name pushes them right instead of being painted over.
    const float after_name = ImGui::GetCursorPosX();
    const std::optional<social::Profile> me = hub.me();
    if (me && me->user.id != author) {
        const ImVec2 glyph = ui::text_size(ctx, "⋯", toolkit::FontId{ui::semibold, 15});
        // At least 26 wide, and the date then moves left by that width plus 6. A glyph 14 wide
        // gives a button of 26 and a date that ends 32 pixels before the right edge.
        const float width = std::max(26.0f, glyph.x + 8);
        date_right -= width + 6;
        ImGui::SetCursorPos(ImVec2(std::max(after_name, right - width), row_top - 2));
        // Filled in beforehand with the author, the kind and the app, so the menu knows which
        // review a report is about.
        safety::ReportForm form;
        form.target = review.author;
        form.kind = social::ReportKind::Review;
        form.app = app;
        safety::more_menu_button(hub, ctx, review.author, form, actions);
    }
    const std::string date = date_text(review, now);
    const toolkit::FontId date_font = regular(12);
    const float date_w = ui::text_size(ctx, date, date_font).x;
    ImGui::SetCursorPos(ImVec2(std::max(after_name, date_right - date_w), row_top + 2));
    text(ctx, date, date_font, ui::style::text_dim);
    // Recommendation row.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
    const ImVec2 thumb = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(20, 20));
    paint_thumb(ctx, ImGui::GetWindowDrawList(), thumb, ImVec2(thumb.x + 20, thumb.y + 20), review.recommended);
    ImGui::SameLine();
    // Moves the smaller text down a little to sit level with the 20-pixel thumb.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2);
    text(ctx, review.recommended ? "Recommended" : "Not recommended", ui::semibold_font(13),
         review.recommended ? ui::style::review_positive : ui::style::review_negative);
    if (auto note = playtime_note(review.playtime_secs, on_record)) {
        ImGui::SameLine();
        text(ctx, "·", regular(12), ui::style::text_dim);
        ImGui::SameLine();
        text(ctx, *note, regular(12), ui::style::text_dim);
    }
    ImGui::PopStyleVar();
    if (!review.body.empty()) {
        space(2);
        ImGui::PushItemWidth(right - column_left);
        // The body gets its own child so that the content region draw_body measures is exactly
        // this column. The height of 0 with automatic resizing lets it grow when the text is
        // unfolded.
        ImGui::BeginChild("body", ImVec2(right - column_left, 0), ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
        draw_body(ctx, review.body, expanded, app, author, actions);
        ImGui::EndChild();
        ImGui::PopItemWidth();
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopID();
}

// Edits a new or existing review without holding any state: the choice and the text come from
// `ui`, and each change leaves as an action. The caller must pass the updated `ui` on the next
// draw, or the input falls back to the old text.
void review_editor(const toolkit::Context& ctx, bool has_review, const std::string& app_name, const std::string& app,
                   const ReviewUi& ui, bool saving, ui::Actions& actions)
{
    ImGui::PushID("editor");
    text(ctx, has_review ? std::string("Edit your review") : fmt::format("Review {}", app_name), ui::semibold_font(15),
         ui::style::text);
    space(2);
    text(ctx, "Would you recommend it to other players?", regular(13), ui::style::text_secondary);
    space(8);
    for (bool yes : {true, false}) {
        if (!yes) ImGui::SameLine();
        const char* label_text = yes ? "Yes" : "No";
        const toolkit::FontId font = ui::semibold_font(14);
        const ImVec2 ts = ui::text_size(ctx, label_text, font);
        // The extra 64 pixels are 42 for the glyph's column at the left and 22 of margin at the
        // right.
        const ImVec2 size(ts.x + 64, 36);
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const bool clicked = ImGui::InvisibleButton(label_text, size);
        const bool hovered = ImGui::IsItemHovered();
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const float h = ctx.animate_bool(ImGui::GetItemID(), hovered, 0.1f);
        const ImU32 colour = yes ? ui::style::review_positive : ui::style::review_negative;
        // The highlight comes from the stored choice, not from the click, so it moves once the
        // action has been applied.
        const bool selected = ui.recommend == (yes ? Recommend::Yes : Recommend::No);
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 max(pos.x + size.x, pos.y + size.y);
        if (selected) {
            list->AddRectFilled(pos, max, faded(colour, 0.28), 8);
            list->AddRect(pos, max, colour, 8, 0, 1.5f);
        } else {
            list->AddRectFilled(pos, max, ui::style::blend(ui::style::hover, ui::style::field_hover, h), 8);
        }
        const char* glyph = yes ? "👍" : "👎";
        const toolkit::FontId glyph_font{toolkit::proportional, 16};
        const ImVec2 gs = ui::text_size(ctx, glyph, glyph_font);
        ui::paint_text(ctx, list, ImVec2(pos.x + 24 - gs.x / 2, pos.y + 18 - gs.y / 2), glyph, glyph_font,
                       selected ? colour : ui::style::text_secondary);
        ui::paint_text(ctx, list, ImVec2(pos.x + 42, pos.y + 18 - ts.y / 2), label_text, font,
                       selected ? ui::style::text : ui::style::text_secondary);
        if (clicked) push_action(actions, app, ReviewAction::SetRecommend{yes});
    }
    space(10);
    {
        toolkit::FontScope scope(ctx, regular(14));
        // A working copy that ImGui may write to, as `ui` is const here. It lives until the end of
        // the block, which covers the resize callback that points at it.
        std::string edited = ui.text;
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ui::style::background);
        ImGui::PushStyleColor(ImGuiCol_TextDisabled, ui::style::text_dim);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 8));
        ImGui::BeginDisabled(saving);
        const float line = ImGui::GetTextLineHeight();
        // Gives ImGui some spare room from the start, so the first characters typed need no
        // resize.
        if (edited.capacity() < 64) edited.reserve(64);
        // The size passed counts the terminating zero, which std::string keeps beyond its
        // capacity, hence the + 1.
        const bool changed = ImGui::InputTextMultiline(
            "##text", edited.data(), edited.capacity() + 1, ImVec2(ImGui::GetContentRegionAvail().x, line * 3 + 16),
            ImGuiInputTextFlags_CallbackResize, grow_editor_text, &edited);
        // The multiline input has no hint of its own, so one is painted over it while it is empty
        // and unfocused. The offsets of 10 and 8 match the frame padding, which puts the hint
        // where typed text would start. The item queries refer to the input, so no other item may
        // come between.
        if (edited.empty() && !ImGui::IsItemActive()) {
            const ImVec2 min = ImGui::GetItemRectMin();
            ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(min.x + 10, min.y + 8),
                           "What did you like or dislike? (optional)", regular(14), ui::style::text_dim);
        }
        ImGui::EndDisabled();
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(2);
        if (changed) push_action(actions, app, ReviewAction::SetText{edited});
    }
    space(8);
    // Decides the button's text, whether it is enabled and which notes stand beside it, so that
    // logic stays out of the drawing code.
    const PostRow row = post_row(ui, has_review, saving);
    ImGui::BeginDisabled(!row.enabled);
    const bool post = ui::colored_button(ctx, row.button, ui::style::accent, 110, 34, 14).clicked;
    ImGui::EndDisabled();
    if (post && row.enabled) push_action(actions, app, ReviewAction::Post{ui.recommend == Recommend::Yes, ui.text});
    // Adds a small note to the button's row, moved down by 9 to sit near the middle of the
    // 34-pixel button.
    const auto aside = [&](const std::string& s, ImU32 colour) {
        ImGui::SameLine();
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 9);
        text(ctx, s, regular(12), colour);
    };
    // Cancel leads back to the finished review, so it makes sense just when there is one.
    if (has_review) {
        ImGui::SameLine();
        if (ui::secondary_button(ctx, "Cancel").clicked) push_action(actions, app, ReviewAction::Edit{false});
    }
    if (row.pick_first) aside("Pick 👍 or 👎 first.", ui::style::text_dim);
    if (row.counter) aside(*row.counter, row.counter_over ? ui::style::danger : ui::style::text_dim);
    if (row.message) aside(*row.message, ui::style::text_dim);
    ImGui::PopID();
}

// Draws the whole block for one app. It draws nothing without a hub, with an index outside the
// library, in other server states than the two tested here, or before the hub has a review state
// for the app.
void draw_section(const SectionStates& own, const launcher::CoreView& core, const toolkit::Context& ctx,
                  std::size_t index, ui::Actions& actions)
{
    const hub::Hub* hub = ui::social_hub(core);
    if (!hub || index >= core.apps.size()) return;
    const hub::ServerStatus status = hub->status();
    if (status != hub::ServerStatus::Reachable && status != hub::ServerStatus::Unreachable) return;
    const bool reachable = status == hub::ServerStatus::Reachable;
    const std::string& id = core.apps[index].app.id;
    // Comes before the check for a missing state, so the request for reviews goes out even on a
    // draw that shows nothing yet.
    ui::want(actions, hub->reviews_wanted(id));
    // Holding the shared pointer keeps this snapshot alive for the whole draw, whatever the hub
    // does with its own copy meanwhile.
    const std::shared_ptr<const hub::ReviewState> state = hub->my_review(id);
    // Brings the block back within two minutes even without input, which runs the request above
    // again and refreshes the texts that depend on the current time.
    ctx.request_repaint_after(std::chrono::seconds(120));
    if (!state) return;
    const auto kept = own.find(id);
    // An app without kept state gets the defaults. The local name does not get in the way of ui::
    // calls, because name lookup before :: ignores variables.
    const ReviewUi ui = kept != own.end() ? kept->second : ReviewUi{};
    const std::int64_t now = unix_now();
    const float width = std::min(ImGui::GetContentRegionAvail().x, 760.f);

    ImGui::PushID("reviews");
    space(28);
    text(ctx, "Reviews", ui::bold_font(18), ui::style::text);
    if (state->summary.total >= 1) {
        ImGui::SameLine();
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
        text(ctx, std::to_string(state->summary.total), regular(13), ui::style::text_dim);
    }
    space(8);
    // Measured also while scrolled out of view: a column measured only in view kept the height it
    // had below the fold, and the cards it then cut off never showed (only those in view are laid
    // out, and one out of the column's clip counts as out of view).
    ImGui::BeginChild("column", ImVec2(width, 0), ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysAutoResize,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    summary_card(ctx, state->summary, width);
    space(10);
    const bool saving = state->save_status.is<hub::ReviewSaveStatus::Saving>();
    const std::string& name = core.apps[index].app.name;
    // Without a review of their own, users who may write one get the editor and others the hint to
    // play first. With no connection there is no card at all, as neither could lead anywhere.
    if (!state->mine) {
        if (reachable && state->can_review) {
            Card card("own", width, false);
            review_editor(ctx, false, name, id, ui, saving, actions);
        } else if (reachable) {
            Card card("own", width, false);
            play_to_review(ctx, name);
        }
    } else if (ui.editing && reachable) {
        // The three kinds of card share the ID "own", which works because one draw creates at most
        // one of them.
        Card card("own", width, false);
        review_editor(ctx, true, name, id, ui, saving, actions);
    } else {
        // Also reached when the connection drops during editing: the finished review is shown, and
        // the editor returns with the connection as long as the editing flag is kept.
        Card card("own", width, true);
        own_review_card(ctx, *state, ui, reachable, now, id, *hub, actions);
    }
    // A null pointer means the last save did not fail.
    if (const std::string* failure = state->save_status.failure()) {
        space(4);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        text(ctx, fmt::format("Couldn't save your review: {}", *failure), regular(12), ui::style::danger);
        ImGui::PopTextWrapPos();
    }
    if (!state->reviews.empty()) {
        space(10);
        // Only the cards in view are laid out; one out of view keeps the height it had, while its
        // text, its fold and the column's width are the same.
        const auto width_bits = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(width));
        for (const social::Review& review : state->reviews) {
            ImGui::PushID(static_cast<int>(review.author.id));
            const bool expanded = ui.expanded.contains(review.author.id);
            // Everything that can change the card's height has to go in here, or a card out of
            // view would keep an outdated height. Whoever adds content of varying height to
            // draw_review must extend this list.
            const std::uint64_t shape =
                ui::block_shape({width_bits, expanded, static_cast<std::uint64_t>(review.updated_at),
                                 review.body.size(), std::hash<std::string>{}(review.body), review.friend_of_mine});
            // The lambda captures local variables by reference, so it may be used just while this
            // pass of the loop lasts.
            ui::lazy_block(ctx, ImGui::GetID("card"), shape, [&] {
                Card card("review", width, false);
                // No recorded playtime is passed for other people, so the playtime note has the
                // review's own figure to go by.
                draw_review(ctx, review, expanded, std::nullopt, now, id, *hub, actions);
            });
            ImGui::PopID();
            space(8);
        }
    }
    if (state->more && reachable) {
        // Locked while a page is loading, so that repeated clicks do not queue the same request
        // again.
        ImGui::BeginDisabled(state->loading);
        if (ui::secondary_button(ctx, "Show more reviews").clicked && !state->loading)
            push_action(actions, id, ReviewAction::LoadMore{});
        ImGui::EndDisabled();
    }
    ImGui::EndChild();
    ImGui::PopID();
}

} // namespace reviews
