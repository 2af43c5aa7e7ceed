/*
 * Draws the report and block controls for people's content and profiles, and turns each choice
 * into a queued safety action. Both "⋯" buttons open a popup of their own and fill it through the
 * same report menu, so the items match in both places. The hub is asked about the user again in
 * every frame, and nothing here changes a block itself. Blocking queues a confirmation first,
 * while unblocking is queued directly.
 */
#include "ui/safety/menus.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "main/safety_actions.hpp"
#include "social/hub/hub.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/social_hub.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace safety {

// Takes the action by value and moves it into a shared const object, so the queued entry holds a
// payload that can't change after it was pushed.
void push_action(ui::Actions& actions, SafetyAction action)
{
    actions.push_back(launcher::UiAction::Safety{std::make_shared<const SafetyAction>(std::move(action))});
}

std::string block_item_label(const std::string& display_name)
{
    // Trimming comes first, or a leading space would end the first word at once. "  Ada Lovelace"
    // becomes "Ada Lovelace", the space is found at byte 3 and the label is "Block Ada".
    std::string_view rest = util::trim(display_name);
    std::size_t pos = 0, end = rest.size();
    while (pos < rest.size()) {
        // Decoding moves pos past the character, so its start is kept here. Ending the word at pos
        // would include the whitespace itself.
        const std::size_t at = pos;
        if (util::is_whitespace(util::decode_utf8(rest, pos))) {
            end = at;
            break;
        }
    }
    const std::string_view first = rest.substr(0, end);
    // The limit counts characters, not bytes, so 16 accented letters still pass. A blank name or a
    // first word of 17 characters falls through to the display name as it was given.
    if (!first.empty() && util::char_count(first) <= 16) return fmt::format("Block {}", first);
    return fmt::format("Block {}", display_name);
}

void draw_report_menu(const hub::Hub& hub, const toolkit::Context& ctx, const social::UserSummary& target,
                      const ReportForm& form, ui::Actions& actions)
{
    const char* report = form.kind == social::ReportKind::Comment  ? "Report comment…"
                         : form.kind == social::ReportKind::Review ? "Report review…"
                                                                   : "Report…";
    if (ui::menu_item(ctx, report)) push_action(actions, SafetyAction{SafetyAction::OpenReport{form}});
    if (ui::take(actions, hub.is_blocked(target.id))) {
        if (ui::menu_item(ctx, "Unblock")) push_action(actions, SafetyAction{SafetyAction::Unblock{target.id}});
    } else if (ui::menu_item(ctx, block_item_label(target.display_name))) {
        // The confirmation carries the whole user, which the dialogs' record keeps while it is
        // open; unblocking needs only the id.
        push_action(actions, SafetyAction{SafetyAction::ConfirmBlock{target}});
    }
}

void more_menu_button(const hub::Hub& hub, const toolkit::Context& ctx, const social::UserSummary& author,
                      const ReportForm& form, ui::Actions& actions)
{
    ImGui::PushID("safety-more");
    // The inner ids are the same for each button, so the author's id tells them apart. Two buttons
    // for one author in the same window need a further id scope from the caller.
    ImGui::PushID(static_cast<int>(author.id));
    const toolkit::FontId font{ui::semibold, 15};
    const ImVec2 size = ui::text_size(ctx, "⋯", font);
    // The click area never shrinks below 26 by 22, however small the glyph: text of 14 by 16 gives
    // 26 by 22, text of 20 by 20 gives 28 by 24.
    const ImVec2 box(std::max(26.0f, size.x + 8), std::max(22.0f, size.y + 4));
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("more", box);
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (ImGui::IsItemHovered()) {
        list->AddRect(top, ImVec2(top.x + box.x, top.y + box.y), ui::style::outline, 6);
        ImGui::SetTooltip("More");
    }
    ui::paint_text(ctx, list, ImVec2(top.x + (box.x - size.x) / 2, top.y + (box.y - size.y) / 2), "⋯", font,
                   ui::style::text_dim);
    // ImGui finds a popup by the id stack, so opening and beginning it must both happen before the
    // PopID calls below.
    if (clicked) ImGui::OpenPopup("safety-menu");
    ui::next_popup_at("safety-menu", ImVec2(top.x, top.y + box.y + 2));
    if (ImGui::BeginPopup("safety-menu")) {
        ImGui::Dummy(ImVec2(200, 0));
        draw_report_menu(hub, ctx, author, form, actions);
        ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::PopID();
}

void draw_user_menu(const hub::Hub& hub, const social::UserSummary& user, const toolkit::Context& ctx, ui::Actions& actions)
{
    ImGui::PushID("safety-user");
    if (ui::take(actions, hub.is_blocked(user.id))) {
        // While a change is pending the spinner takes the button's place, so this button can't
        // queue the same request twice.
        if (hub.is_block_pending(user.id)) ui::spinner(ctx, 16, ui::style::text_secondary);
        else if (ui::secondary_button(ctx, "Unblock").clicked)
            push_action(actions, SafetyAction{SafetyAction::Unblock{user.id}});
        ImGui::SameLine();
        const toolkit::FontId font{ui::semibold, 13};
        const ImVec2 text = ui::text_size(ctx, "Blocked", font);
        // Leaves 11 at each side of the text and 8 above and below, the offsets used to paint it.
        // Text of 50 by 14 gives a pill of 72 by 30 with a corner radius of 15.
        const ImVec2 box(text.x + 22, text.y + 16);
        const ImVec2 top = ImGui::GetCursorScreenPos();
        ImGui::Dummy(box);
        ImDrawList* list = ImGui::GetWindowDrawList();
        const ImVec2 bottom(top.x + box.x, top.y + box.y);
        list->AddRectFilled(top, bottom, ui::style::with_alpha(ui::style::danger, 36), box.y / 2);
        list->AddRect(top, bottom, ui::style::with_alpha(ui::style::danger, 115), box.y / 2, 0, 1);
        ui::paint_text(ctx, list, ImVec2(top.x + 11, top.y + 8), "Blocked", font, ui::style::danger);
        ImGui::SameLine();
    }
    // Read before the button moves the cursor; it gives the popup its left edge, and the button's
    // own rectangle gives the bottom.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::Response more = ui::secondary_button(ctx, "⋯");
    if (more.hovered) ImGui::SetTooltip("More");
    if (more.clicked) ImGui::OpenPopup("safety-user-menu");
    ui::next_popup_at("safety-user-menu", ImVec2(at.x, more.rect.max.y + 2));
    if (ImGui::BeginPopup("safety-user-menu")) {
        ImGui::Dummy(ImVec2(200, 0));
        ReportForm form;
        // Only the target is filled in; the rest of the form keeps its defaults.
        form.target = user;
        draw_report_menu(hub, ctx, user, form, actions);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

} // namespace safety
