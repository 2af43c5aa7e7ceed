/*
 * Draws the comment wall of a profile page: heading, status lines, comment rows, a button for
 * older comments and the editor. draw_comments reads the wall from the hub each frame and hands
 * every comment to draw_comment_row, which places the avatar beside comment_text_column. The
 * wording and the posting rules are worked out without drawing, in wall_status and post_row.
 * Profile opening, deletion, paging and posting leave as social actions; only the draft and the
 * jump flag are changed in the page state directly.
 */
#include <algorithm>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "main/social_action.hpp"
#include "playtime/playtime.hpp"
#include "playtime/texts.hpp"
#include "social/comments.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/safety.hpp"
#include "social/hub/state.hpp"
#include "social/people.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/kit.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/profile/page.hpp"
#include "ui/profile/page_state.hpp"
#include "ui/profile/parts.hpp"
#include "ui/profile/people.hpp"
#include "ui/safety/menus.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"
#include "util/text.hpp"

namespace profile {

namespace {

void dim_line(const toolkit::Context& ctx, const std::string& text)
{
    ui::label(ctx, ui::styled_text(text, {toolkit::proportional, 13}, ui::style::text_dim));
}

} // namespace

// Chooses the text shown above the comments. Emptiness is claimed only once the wall has loaded,
// so a wall still on its way isn't called empty. The spinner appears only when there is no line to
// show: a visitor to a loading wall with comments turned off sees that sentence and no spinner.
WallStatus wall_status(bool comments_enabled, bool is_self, const hub::CommentWall& wall)
{
    WallStatus out;
    const bool empty = wall.loaded && wall.comments.empty();
    if (comments_enabled) {
        if (empty) out.lines.push_back("No comments yet.");
    } else {
        out.lines.push_back(is_self ? "Comments are off. Only you can post here." : "Comments are turned off.");
        if (is_self && empty) out.lines.push_back("No comments yet.");
    }
    out.spinner = out.lines.empty() && !wall.loaded && wall.loading;
    return out;
}

// Judges the draft for the post button and the texts beside it. Length counts characters after
// trimming, so trailing spaces don't use up the limit. The counter first appears at 400: 399
// characters show none, 400 show "400/" and the maximum.
PostRow post_row(std::string_view draft, bool posting)
{
    PostRow row{social::check_text(social::comment_rule, draft)};
    row.length = util::char_count(util::trim(draft));
    // A check that passes with an empty result blocks posting without a sentence, so an untouched
    // editor doesn't complain.
    row.enabled = row.check.has_value() && !row.check->empty() && !posting;
    if (row.length >= 400) {
        row.counter = fmt::format("{}/{}", row.length, social::comment_rule.max_chars);
        row.over = row.length > social::comment_rule.max_chars;
    }
    // A draft past the limit gets no sentence, which leaves the length to the counter. Any other
    // rejected draft shows the check's own error.
    if (row.length <= social::comment_rule.max_chars && !row.check) row.sentence = row.check.error();
    return row;
}

// Edits `text` in place. The position is taken before the field is drawn, since the field moves
// the cursor and the placeholder has to be painted over its first line.
void comment_editor(const toolkit::Context& ctx, std::string& text, bool disabled)
{
    ImGui::BeginDisabled(disabled);
    toolkit::FontScope scope(ctx, toolkit::FontId{toolkit::proportional, 14});
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float height = ImGui::GetTextLineHeight() * 2 + ImGui::GetStyle().FramePadding.y * 2;
    if (text.capacity() < 16) text.reserve(16);
    // The size passed is capacity plus one for the terminator. ImGui calls the resize callback
    // with the string when the text needs more room.
    ImGui::InputTextMultiline("##comment", text.data(), text.capacity() + 1, ImVec2(width, height),
                              ImGuiInputTextFlags_CallbackResize, ui::resize_string, &text);
    // InputTextMultiline takes no hint argument, so the placeholder is painted by hand at the
    // frame padding, where typed text would begin.
    if (text.empty()) {
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(pos.x + pad.x, pos.y + pad.y), "Write a comment…",
                       {toolkit::proportional, 14}, ui::style::text_dim);
    }
    ImGui::EndDisabled();
}

bool post_button(const toolkit::Context& ctx, bool posting, bool disabled)
{
    ImGui::BeginDisabled(disabled);
    const bool clicked = ui::colored_button(ctx, posting ? "Posting…" : "Post", ui::style::accent, 90, 34, 14).clicked;
    ImGui::EndDisabled();
    return clicked && !disabled;
}

// Draws from the right edge leftwards, with `right` holding the edge still free. It moves the
// cursor and doesn't put it back, so the caller must save and restore it.
void comment_delete_controls(const toolkit::Context& ctx, const hub::Hub& hub, const social::Comment& comment,
                             ui::Actions& actions, const PageState& view, std::int64_t owner)
{
    // Right to left from the column's right edge: the report menu, then the delete controls.
    float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    const float top = ImGui::GetCursorScreenPos().y;
    const std::optional<social::Profile> me = hub.me();
    // Without a signed-in profile, or on one's own comment, there is no report menu and the delete
    // controls take the far right edge.
    if (me && me->user.id != comment.author.id) {
        const ImVec2 glyph = ui::text_size(ctx, "⋯", toolkit::FontId{ui::semibold, 15});
        const float width = std::max(26.0f, glyph.x + 8);
        ImGui::SetCursorScreenPos(ImVec2(right - width, top));
        safety::ReportForm form;
        form.target = comment.author;
        form.kind = social::ReportKind::Comment;
        form.ref_id = comment.id;
        safety::more_menu_button(hub, ctx, comment.author, form, actions);
        // Leaves the delete controls the space beside the menu: with a 26 px button and 8 px
        // spacing they end 34 px further left.
        right -= width + ImGui::GetStyle().ItemSpacing.x;
    }
    if (!comment.can_delete) return;
    // While the deletion runs a spinner replaces the controls, so it can't be requested a second
    // time from here.
    if (hub.is_busy(fmt::format("delete:{}", comment.id))) {
        ImGui::SetCursorScreenPos(ImVec2(right - 16, top));
        ui::spinner(ctx, 16, ui::style::text_secondary);
        return;
    }
    ImGui::PushID(static_cast<int>(comment.id));
    // The page state names the comment being confirmed, so the question shows on that one while
    // the others keep their plain "Delete".
    if (view.wall.confirm_delete == comment.id) {
        const toolkit::FontId font = ui::semibold_font(13);
        const float del_w = ui::text_size(ctx, "Delete", font).x + 32;
        const float cancel_w = ui::text_size(ctx, "Cancel", ui::semibold_font(14)).x + 2 * ImGui::GetStyle().FramePadding.x;
        // Each x is worked out from the item to its right, so widths are measured before drawing.
        // With right = 600, del_w = 70, cancel_w = 60 and spacing 8, Delete starts at 530, Cancel
        // at 462, and the question ends at 454.
        float x = right - del_w;
        ImGui::SetCursorScreenPos(ImVec2(x, top));
        if (ui::colored_button(ctx, "Delete", ui::style::danger, 0, 30, 13).clicked)
            push_social(actions, launcher::SocialAction::DeleteComment{owner, comment.id});
        x -= ImGui::GetStyle().ItemSpacing.x + cancel_w;
        ImGui::SetCursorScreenPos(ImVec2(x, top));
        if (ui::secondary_button(ctx, "Cancel").clicked)
            push_social(actions, launcher::SocialAction::ConfirmDelete{std::nullopt});
        const ImVec2 q = ui::text_size(ctx, "Delete this comment?", {toolkit::proportional, 13});
        ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(x - 8 - q.x, top + (30 - q.y) / 2),
                       "Delete this comment?", {toolkit::proportional, 13}, ui::style::text_secondary);
    } else {
        const toolkit::FontId font{toolkit::proportional, 12};
        const ImVec2 size = ui::text_size(ctx, "Delete", font);
        // The clickable area is 12 px wider and 4 px taller than the word, and the text is painted
        // 6 and 2 px inside it to sit centred.
        const ImVec2 min(right - size.x - 12, top);
        ImGui::SetCursorScreenPos(min);
        const bool clicked = ImGui::InvisibleButton("delete", ImVec2(size.x + 12, size.y + 4));
        ImDrawList* list = ImGui::GetWindowDrawList();
        if (ImGui::IsItemHovered()) list->AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ui::style::hover, 4);
        ui::paint_text(ctx, list, ImVec2(min.x + 6, min.y + 2), "Delete", font, ui::style::text_dim);
        // The first click only asks for confirmation; DeleteComment is pushed from the confirming
        // button above.
        if (clicked) push_social(actions, launcher::SocialAction::ConfirmDelete{comment.id});
    }
    ImGui::PopID();
}

// Stacks the header over the body. In the header only the author's name is a layout item; the age
// is painted straight into the draw list and takes no layout space.
void comment_text_column(const toolkit::Context& ctx, const hub::Hub& hub, const social::Comment& comment,
                         ui::Actions& actions, std::int64_t now, const PageState& view, std::int64_t owner)
{
    // Tightens only the vertical spacing; the horizontal value is kept because the delete controls
    // use it for their gaps.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3));
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Header: the author (a link to their profile), the age, then the controls on the right.
    const toolkit::FontId name_font = ui::semibold_font(14);
    const ImVec2 ns = ui::text_size(ctx, comment.author.display_name, name_font);
    ImGui::PushID(static_cast<int>(comment.id));
    // InvisibleButton doesn't accept a zero width, so an empty display name still gets 1 px.
    const bool open = ImGui::InvisibleButton("author", ImVec2(std::max(ns.x, 1.0f), ns.y));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    ImDrawList* list = ImGui::GetWindowDrawList();
    ui::paint_text(ctx, list, start, comment.author.display_name, name_font, ui::style::text);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (open) push_social(actions, launcher::SocialAction::OpenProfile{comment.author.id});
    const std::string age = playtime::last_played_text(now, comment.created_at);
    const ImVec2 as = ui::text_size(ctx, age, {toolkit::proportional, 12});
    ui::paint_text(ctx, list, ImVec2(start.x + ns.x + 8, start.y + (ns.y - as.y) / 2), age, {toolkit::proportional, 12},
                   ui::style::text_dim);
    // Saved because the controls move the cursor up into the header line; restoring it starts the
    // body below the name.
    const ImVec2 after_header = ImGui::GetCursorScreenPos();
    const std::optional<social::Profile> me = hub.me();
    const bool reportable = me && me->user.id != comment.author.id;
    if (comment.can_delete || reportable) {
        ImGui::SetCursorScreenPos(ImVec2(start.x + ns.x + as.x + 16, start.y));
        comment_delete_controls(ctx, hub, comment, actions, view, owner);
        ImGui::SetCursorScreenPos(after_header);
    }
    ImGui::PushTextWrapPos(0);
    ui::label(ctx, ui::styled_text(comment.body, {toolkit::proportional, 14}, ui::style::text_secondary));
    ImGui::PopTextWrapPos();
    ImGui::PopStyleVar();
}

// Draws the avatar as a button with the text column to its right. Hover and rectangle are read
// before draw_avatar, because ImGui's item queries refer to the last submitted item.
void draw_comment_row(const toolkit::Context& ctx, const hub::Hub& hub, const social::Comment& comment,
                      ui::Actions& actions, std::int64_t now, const PageState& view, std::int64_t owner)
{
    ImGui::PushID(static_cast<int>(comment.id));
    const bool clicked = ImGui::InvisibleButton("avatar", ImVec2(34, 34));
    const bool hovered = ImGui::IsItemHovered();
    const ui::Rect avatar{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::PopID();
    friends::draw_avatar(ctx, ImGui::GetWindowDrawList(), avatar, hub, comment.author,
                                  comment.author.avatar_frame, false, actions);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked) push_social(actions, launcher::SocialAction::OpenProfile{comment.author.id});
    ImGui::SameLine(0, 4);
    // The group makes the whole column one item beside the avatar; without it the second line
    // would return to the window's left edge.
    ImGui::BeginGroup();
    comment_text_column(ctx, hub, comment, actions, now, view, owner);
    ImGui::EndGroup();
}

// Draws the section from top to bottom at the cursor. `owner` is the profile whose wall this is,
// which need not be the signed-in user.
void draw_comments(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& fetched,
                   PageState& view, ui::Actions& actions)
{
    const std::int64_t owner = fetched.user.id;
    const bool is_self = fetched.friendship == social::Relation::Self;
    const hub::CommentWall wall = hub.comments(owner);
    const bool posting = hub.is_busy(fmt::format("comment:{}", owner));

    space(28);
    const float heading_top = ImGui::GetCursorScreenPos().y;
    heading_row(ctx, "Comments",
                fetched.comment_count >= 1 ? std::optional<std::string>(std::to_string(fetched.comment_count))
                                           : std::nullopt);
    {
        const toolkit::Id counter_id = toolkit::make_id(toolkit::make_id("jump-to-wall"), static_cast<std::uint64_t>(owner));
        // The jump waits for the wall to load, then runs over several frames, because SetScrollY
        // takes effect in a later one. With the target at 800 and the view's top at 100, it
        // scrolls by 700; the next frame finds them level and ends the jump.
        if (view.jump_to_wall && wall.loaded) {
            toolkit::Memory& memory = ctx.memory();
            int& count = memory.temp_or<int>(counter_id, 0);
            const float target_top = heading_top - 16;
            // The page's scroll area, which draw_page names for the frame.
            const ImGuiID* page = memory.temp<ImGuiID>(toolkit::make_id("profile-scroll"));
            ImGuiWindow* scroll = page ? ImGui::FindWindowByID(*page) : nullptr;
            const float view_top = scroll ? scroll->InnerRect.Min.y : target_top;
            // Stops within 2 px, or after 30 tries: on a page too short to bring the heading to
            // the top the distance never closes. If the scroll window isn't found, the jump is
            // dropped.
            if (scroll && count < 30 && std::abs(target_top - view_top) >= 2) {
                ++count;
                ImGui::SetScrollY(scroll, scroll->Scroll.y + (target_top - view_top));
                ctx.request_repaint();
            } else {
                view.jump_to_wall = false;
                // Clears the try count so that a later jump to this wall starts from zero.
                memory.remove_temp<int>(counter_id);
            }
        }
    }
    space(6);

    const WallStatus status = wall_status(fetched.comments_enabled, is_self, wall);
    for (std::size_t i = 0; i < status.lines.size(); ++i) {
        if (i > 0) space(6);
        dim_line(ctx, status.lines[i]);
    }
    if (status.spinner) ui::spinner(ctx, 16, ui::style::text_secondary);

    // Read once, so all rows measure their age from the same moment.
    const std::int64_t now = std::max<std::int64_t>(playtime::now_secs(), 0);
    for (const social::Comment& comment : wall.comments) {
        space(4);
        draw_comment_row(ctx, hub, comment, actions, now, view, owner);
        space(6);
    }
    if (wall.more) {
        space(4);
        if (ui::load_more_button(ctx, !wall.loading).clicked) push_social(actions, launcher::SocialAction::OlderComments{owner});
    }
    // The owner keeps the editor when comments are off, in line with the status text that only
    // they can post.
    if (is_self || fetched.comments_enabled) {
        space(14);
        comment_editor(ctx, view.comment_draft, posting);
        space(4);
        // Evaluated after the editor, so button, counter and sentence judge the text as it stands
        // after this frame's typing.
        const PostRow row = post_row(view.comment_draft, posting);
        // post_button reports no click while disabled, and an enabled row has a passed check, so
        // `row.check` holds a value when it is read. What gets posted is the check's result, not
        // the raw draft.
        if (post_button(ctx, posting, !row.enabled))
            push_social(actions, launcher::SocialAction::PostComment{owner, *row.check});
        if (row.counter) {
            ImGui::SameLine();
            ui::label(ctx, ui::styled_text(*row.counter, {toolkit::proportional, 12},
                                           row.over ? ui::style::danger : ui::style::text_dim));
        }
        // Can follow the counter on the same line, when a draft of 400 or more characters is
        // within the limit but rejected for another reason.
        if (row.sentence) {
            ImGui::SameLine();
            ImGui::PushTextWrapPos(0);
            ui::label(ctx, ui::styled_text(*row.sentence, {toolkit::proportional, 12}, ui::style::text_dim));
            ImGui::PopTextWrapPos();
        }
    }
}

} // namespace profile
