// The safety dialogs. Sections: rules (precedence, fades, heights); the modal frame; the block
// confirmation; the report dialog; the blocked users; the notice; the suspended screen's link.

#include "ui/safety/dialogs.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "main/safety_actions.hpp"
#include "playtime/texts.hpp"
#include "social/blocks.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/safety.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/safety/dialogs_state.hpp"
#include "ui/safety/menus.hpp"
#include "ui/social_hub.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace safety {

using namespace std::chrono_literals;

// ---- rules --------------------------------------------------------------------------------

OpenDialog open_dialog(const Dialogs& dialogs)
{
    // At most one dialog shows at a time. A lower one stays set while it is covered, so a report
    // form comes back once `confirm_block` is cleared.
    if (dialogs.confirm_block) return OpenDialog::ConfirmBlock;
    if (dialogs.report_form) return OpenDialog::Report;
    if (dialogs.blocked_list_open) return OpenDialog::BlockedList;
    return OpenDialog::None;
}

// Opacity of the "Report sent" notice after `elapsed`, or nullopt when it is not to be drawn at
// all.
std::optional<float> report_sent_opacity(std::chrono::nanoseconds elapsed)
{
    // A negative time can come from a clock that is behind the moment of sending; it counts as not
    // showing.
    if (elapsed < 0ns || elapsed >= 4s) return std::nullopt;
    const float t = std::chrono::duration<float>(elapsed).count();
    // The smallest of three values wins: a rise over the first 0.2 s, full strength, and a fall
    // over the last 0.3 s. That gives 0.5 at 0.1 s, 1 at 2 s and 0.5 at 3.85 s. At 0 s the result
    // is 0 and not nullopt, so draw_dialogs still asks for the next frame.
    return std::min({1.0f, t / 0.2f, (4.0f - t) / 0.3f});
}

// Height of the scrolling list. A 600 px window allows 280, and the limit stays between 120 and
// 360 however small or large the window is. Shorter content wins over the lower bound: two rows of
// 106 px in all get 106.
float blocked_list_height(float window_height, float content_height)
{
    return std::min(content_height, std::clamp(window_height - 320, 120.0f, 360.0f));
}

namespace {


// ---- the modal frame ----------------------------------------------------------------------

// The kit's dialog with the style's inner margin of 28 on every side, around content
// `max_width` wide at the most.
void begin_safety_dialog(const char* id, float max_width, bool& dismissed)
{
    // dialog_width gives the width for the content, so both side margins are added to it. Callers
    // start `dismissed` at false, may set it themselves for a button, act on it after the dialog
    // has ended, and must close the dialog with ui::end_dialog.
    constexpr float margin = 28;
    ui::begin_dialog(id, ui::dialog_width(max_width) + 2 * margin, ImVec2(margin, margin), dismissed);
}

// ImGui adds the style's item spacing after the empty item, so the space seen is somewhat more
// than `h`.
void gap(float h) { ImGui::Dummy(ImVec2(0, h)); }

// A wrap position of 0 means the right edge of the window's content, so the text follows the
// dialog's width.
void wrapped(const toolkit::Context& ctx, const std::string& text, toolkit::FontId font, ImU32 colour)
{
    toolkit::FontScope scope(ctx, font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

// Lays out buttons from the right edge leftwards: each call places the next one left of the last,
// centred on the row of the 38-high primary buttons.
struct RightToLeft {
    // Starts as the row's right edge. After each button it is that button's left edge less the 8
    // px gap, which is also where text beside the buttons may end.
    float right;
    float y;
    // `width` and `height` must be what `draw` really uses, since the position is worked out
    // before the button exists. With `right` at 500, a 96 px button goes to 404 and the next one
    // ends at 396; a height of 32 is moved down by 3.
    ui::Response place(const std::function<ui::Response()>& draw, float width, float height = 38)
    {
        right -= width;
        ImGui::SetCursorScreenPos(ImVec2(right, y + std::max(0.0f, (38 - height) / 2)));
        ui::Response r = draw();
        right -= 8;
        return r;
    }
};

// RightToLeft::place needs the width before the button is drawn, so it is worked out here from the
// label plus 32 px of padding.
float secondary_width(const toolkit::Context& ctx, std::string_view text)
{
    return ui::text_size(ctx, text, {ui::semibold, 14}).x + 32;
}

// ---- the block confirmation ---------------------------------------------------------------

void block_confirmation(const hub::Hub& hub, const social::UserSummary& user, const toolkit::Context& ctx,
                        ui::Actions& actions)
{
    bool dismissed = false;
    begin_safety_dialog("confirm-block", 440, dismissed);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    friends::draw_avatar(ctx, ImGui::GetWindowDrawList(), {top, ImVec2(top.x + 40, top.y + 40)}, hub, user,
                         user.avatar_frame, false, actions);
    // Reserves the avatar's square in the layout; the avatar itself was placed by absolute
    // coordinates.
    ImGui::Dummy(ImVec2(40, 40));
    ImGui::SameLine(0, 4);
    ImGui::SetCursorScreenPos(ImVec2(top.x + 44, top.y + 8));
    ui::label(ctx, ui::styled_text_owned(fmt::format("Block {}?", user.display_name), ui::bold_font(20), ui::style::text));
    // Goes back to the left edge just under the avatar, because the title beside it left the
    // cursor at another place.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 40));
    gap(10);
    const toolkit::FontId body{toolkit::proportional, 14};
    wrapped(ctx, "They won't be able to add you, invite you, comment on your profile or see when you're online.", body,
            ui::style::text_secondary);
    gap(4);
    wrapped(ctx, "You won't see their comments anymore. If you're friends, you'll be unfriended.", body, ui::style::text_secondary);
    gap(4);
    wrapped(ctx, "They aren't told. You can unblock them in Settings.", body, ui::style::text_secondary);
    gap(18);
    // The first button placed ends up furthest right, so Block comes before Cancel in the code but
    // stands to its right.
    RightToLeft row{ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x, ImGui::GetCursorScreenPos().y};
    // The click only pushes the action. `user` belongs to the caller's state, and the dialog goes
    // on being drawn until `confirm_block` is cleared there.
    if (row.place([&] { return ui::colored_button(ctx, "Block", ui::style::danger, 96, 38, 14); }, 96).clicked)
        push_action(actions, SafetyAction{SafetyAction::Block{user}});
    // Cancel uses the same flag as a dismissal by the dialog itself, so both lead to the one
    // CancelBlock below.
    if (row.place([&] { return ui::secondary_button(ctx, "Cancel"); }, secondary_width(ctx, "Cancel"),
                  ImGui::GetFrameHeight())
            .clicked)
        dismissed = true;
    ui::end_dialog();
    if (dismissed) push_action(actions, SafetyAction{SafetyAction::CancelBlock{}});
}

// ---- the report dialog --------------------------------------------------------------------

int grow_details(ImGuiInputTextCallbackData* data)
{
    // ImGui calls this with the new length before it copies the edited text back. The resize gives
    // the string that length, and since it may move the characters, `Buf` has to be set again or
    // ImGui would write to the old memory. UserData must be the std::string whose data was passed
    // as the buffer.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

// One radio-style row, drawn by hand over an invisible button. The caller holds the selection; the
// row only reports the click.
bool reason_row_clicked(const toolkit::Context& ctx, std::string_view label, bool selected, int index)
{
    // Every row uses the same "reason" and "hover" ids, so the index is what keeps their clicks
    // and hover fades apart.
    ImGui::PushID(index);
    // ImGui does not accept an invisible button without a width, hence at least 1 px in a very
    // narrow window.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("reason", ImVec2(width, 32));
    const bool hovered = ImGui::IsItemHovered();
    // Has to come before PopID, as the id is made from the row's index.
    const float t = ctx.animate_bool(ImGui::GetID("hover"), hovered, 0.1f);
    ImGui::PopID();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 bottom(top.x + width, top.y + 32);
    // The tint of the selected row replaces the hover colour. Otherwise the hover fill follows the
    // animation: halfway through, its alpha is 127.
    if (selected) list->AddRectFilled(top, bottom, ui::style::with_alpha(ui::style::accent, 41), 8);
    else if (t > 0) list->AddRectFilled(top, bottom, ui::style::with_alpha(ui::style::panel, static_cast<unsigned>(255 * t)), 8);
    const ImVec2 ring(top.x + 18, top.y + 16);
    list->AddCircle(ring, 7, selected ? ui::style::accent : ui::style::text_secondary, 24, 1.5f);
    if (selected) list->AddCircleFilled(ring, 3.8f, ui::style::accent, 16);
    const toolkit::FontId font{toolkit::proportional, 14};
    const ImVec2 size = ui::text_size(ctx, label, font);
    // Text and ring go straight to the draw list, so they leave the cursor below the button where
    // the next row begins.
    ui::paint_text(ctx, list, ImVec2(ring.x + 16, top.y + (32 - size.y) / 2), label, font,
                   selected ? ui::style::text : ui::style::with_alpha(ui::style::text, 230));
    return clicked;
}

// The form is read-only here: each change is pushed as an action and shows once the caller has put
// it into `form`. While a report is being sent, the details are read-only, the checkbox and the
// send button are disabled, and a dismissal is ignored.
void report_dialog(const hub::Hub& hub, const ReportForm& form, const hub::ReportStatus& status,
                   const toolkit::Context& ctx, ui::Actions& actions)
{
    const bool sending = status.kind == hub::ReportStatus::Kind::Sending;
    bool dismissed = false;
    begin_safety_dialog("report", 460, dismissed);
    const std::string& name = form.target.display_name;
    const std::string title = form.kind == social::ReportKind::Review    ? fmt::format("Report {}'s review", name)
                              : form.kind == social::ReportKind::Comment ? fmt::format("Report {}'s comment", name)
                                                                         : fmt::format("Report {}", name);
    ui::label(ctx, ui::styled_text_owned(title, ui::bold_font(20), ui::style::text));
    gap(4);
    wrapped(ctx, "Reports go to the Ovra moderators. They won't know who sent it.", {toolkit::proportional, 14},
            ui::style::text_secondary);
    gap(14);
    ui::label(ctx, ui::styled_text("WHAT'S WRONG?", {ui::semibold, 11}, ui::style::text_dim));
    gap(4);
    // Brings the rows to 2 px apart. Only the vertical spacing changes, and it is popped right
    // after the list.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 2));
    int index = 0;
    for (social::ReportReason reason : report_reasons(form.kind))
        if (reason_row_clicked(ctx, reason_label(reason), form.reason == reason, index++))
            push_action(actions, SafetyAction{SafetyAction::SetReason{reason}});
    ImGui::PopStyleVar();
    gap(12);
    ui::label(ctx, ui::styled_text("DETAILS (OPTIONAL)", {ui::semibold, 11}, ui::style::text_dim));
    gap(4);
    {
        toolkit::FontScope scope(ctx, {toolkit::proportional, 14});
        // A copy for this frame, since ImGui edits in place and `form` is const. The edited copy
        // is sent back with SetDetails.
        std::string text = form.details;
        if (text.capacity() < 16) text.reserve(16);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ui::style::background);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 8));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Three lines of text plus the frame padding of 8 above and 8 below.
        const float height = ImGui::GetTextLineHeight() * 3 + 16;
        ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
        if (sending) flags |= ImGuiInputTextFlags_ReadOnly;
        // The size passed is the capacity plus one, because ImGui counts the terminating zero.
        // Longer text goes through grow_details, which gets `text` as its user data.
        if (ImGui::InputTextMultiline("##details", text.data(), text.capacity() + 1,
                                      ImVec2(ImGui::GetContentRegionAvail().x, height), flags, grow_details, &text) &&
            !sending)
            push_action(actions, SafetyAction{SafetyAction::SetDetails{text}});
        // Looks at the edited copy and not at `form.details`, so the hint disappears in the same
        // frame as the first typed character. Its offset repeats the frame padding, which puts it
        // where the typed text will begin.
        if (text.empty())
            ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(at.x + 10, at.y + 8),
                           "Anything that helps the moderators understand.", {toolkit::proportional, 14}, ui::style::text_dim);
        ImGui::PopStyleVar();
        ImGui::PopStyleColor();
    }
    // Counts the trimmed text, so spaces at the ends do not use up the limit.
    const std::size_t count = character_count(trimmed_details(form.details));
    // The counter stays hidden up to 800 characters and turns red only beyond `max_details`.
    if (count > 800)
        ui::label(ctx, ui::styled_text_owned(fmt::format("{}/{}", count, max_details), {toolkit::proportional, 12},
                                             count > max_details ? ui::style::danger : ui::style::text_dim));
    gap(8);
    // The offer to block is left out for someone who is already blocked.
    if (!ui::take(actions, hub.is_blocked(form.target.id))) {
        // Checkbox writes to its argument, so it gets a copy and the new value travels as an
        // action.
        bool also = form.also_block;
        ImGui::BeginDisabled(sending);
        ImGui::PushStyleColor(ImGuiCol_Text, ui::style::text);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ui::style::hover);
        ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ui::style::menu_item_hover);
        ImGui::PushStyleColor(ImGuiCol_CheckMark, ui::style::white);
        // The style's frames are sized for 32 px fields; a checkbox beside a line of text is a small box.
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(3, 3));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 4);
        if (ImGui::Checkbox(fmt::format("Also block {}", name).c_str(), &also))
            push_action(actions, SafetyAction{SafetyAction::SetAlsoBlock{also}});
        // The counts match the two style values and four colours pushed above; a push added there
        // needs its pop here.
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor(4);
        ImGui::EndDisabled();
    }
    // After an error the form stays open with its contents, and since the state is no longer
    // Sending, the same report can be sent again.
    if (status.kind == hub::ReportStatus::Kind::Error) {
        gap(6);
        wrapped(ctx, fmt::format("Couldn't send it: {}", status.text), {toolkit::proportional, 13}, ui::style::danger);
    }
    gap(16);
    RightToLeft row{ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x, ImGui::GetCursorScreenPos().y};
    // report_request yields nothing for a form that can't be sent yet, so the button follows the
    // same rule as the request itself.
    const bool sendable = report_request(form).has_value() && !sending;
    ImGui::BeginDisabled(!sendable);
    // The width is 124 for both labels, so Cancel keeps its place when the text changes to
    // "Sending…".
    const bool send = row.place([&] {
                             return ui::colored_button(ctx, sending ? "Sending…" : "Send report", ui::style::accent, 124,
                                                       38, 14);
                         },
                                124)
                          .clicked;
    ImGui::EndDisabled();
    // `sendable` is tested again, so the push does not depend on how the button treats a click
    // while disabled.
    if (send && sendable) push_action(actions, SafetyAction{SafetyAction::SendReport{form}});
    if (row.place([&] { return ui::secondary_button(ctx, "Cancel"); }, secondary_width(ctx, "Cancel"),
                  ImGui::GetFrameHeight())
            .clicked)
        push_action(actions, SafetyAction{SafetyAction::CloseReport{}});
    // Right-aligned to the space the two buttons left over: with `row.right` at 200 and a text 110
    // wide, it starts at 90.
    if (!form.reason) {
        const toolkit::FontId font{toolkit::proportional, 12};
        const ImVec2 size = ui::text_size(ctx, "Pick a reason first.", font);
        ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(row.right - size.x, row.y + (38 - size.y) / 2),
                       "Pick a reason first.", font, ui::style::text_dim);
    }
    ui::end_dialog();
    // A dismissal of the dialog itself is ignored while the report is on its way. The Cancel
    // button pushes its own CloseReport above and does not pass this check.
    if (dismissed && !sending) push_action(actions, SafetyAction{SafetyAction::CloseReport{}});
}

// ---- the blocked users --------------------------------------------------------------------

std::string lower_first(std::string text)
{
    // Changes ASCII capitals only, "Today" to "today". Empty text and text that starts with any
    // other byte come back as they were.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

void blocked_row(const hub::Hub& hub, const social::Blocked& entry, std::int64_t now, const toolkit::Context& ctx,
                 ui::Actions& actions)
{
    // The id comes from the user and not from the position, so a row keeps its identity when
    // another one leaves the list.
    ImGui::PushID(static_cast<int>(entry.user.id));
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    // Reserves the whole row first. The hover test below refers to this item and so must follow it
    // directly; the rest of the row is placed by coordinates on top of it.
    ImGui::Dummy(ImVec2(width, 52));
    ImDrawList* list = ImGui::GetWindowDrawList();
    if (ImGui::IsItemHovered())
        list->AddRectFilled(top, ImVec2(top.x + width, top.y + 52), ui::style::with_alpha(ui::style::hover, 128), 8);
    const float mid = top.y + 26;
    friends::draw_avatar(ctx, list, {ImVec2(top.x + 6, mid - 18), ImVec2(top.x + 42, mid + 18)}, hub, entry.user,
                         entry.user.avatar_frame, true, actions);
    // The avatar's centre at 24, its radius of 18 and a gap of 12: the text starts 54 px in.
    const float text_x = top.x + 24 + 18 + 12;
    // The 104 px kept free on the right hold the 92 px button area, its 8 px margin and 4 px of
    // air. A 480 px row leaves 322 for the text, and a very narrow one still gets 10.
    const float text_w = std::max(top.x + width - 104 - text_x, 10.0f);
    const toolkit::FontId name_font{ui::semibold, 14};
    const std::string name = ui::fit_text(ctx, entry.user.display_name, name_font, text_w);
    const ImVec2 ns = ui::text_size(ctx, name, name_font);
    ui::paint_text(ctx, list, ImVec2(text_x, mid - 8 - ns.y / 2), name, name_font, ui::style::text);
    // The time phrase follows the word "Blocked" in mid-sentence, so its first letter is made
    // small.
    const std::string since = fmt::format("@{} · Blocked {}", entry.user.username,
                                          lower_first(playtime::last_played_text(now, entry.since)));
    const toolkit::FontId small{toolkit::proportional, 12};
    const std::string line = ui::fit_text(ctx, since, small, text_w);
    const ImVec2 ls = ui::text_size(ctx, line, small);
    ui::paint_text(ctx, list, ImVec2(text_x, mid + 9 - ls.y / 2), line, small, ui::style::text_dim);
    const ImVec2 area(top.x + width - 8 - 92, mid - 16);
    // While a request for this user is pending, the spinner takes the button's place, so the row
    // can't push a second Unblock.
    if (hub.is_block_pending(entry.user.id)) {
        ui::paint_spinner(ctx, list, ImVec2(area.x + 92 - 12, mid), 8, ui::style::text_secondary);
    } else {
        // The button grows to the left with its label: the right edge stays 8 px from the row's,
        // and the width is never under 84.
        const float w = std::max(84.0f, ui::text_size(ctx, "Unblock", {ui::semibold, 13}).x + 24);
        ImGui::SetCursorScreenPos(ImVec2(area.x + 92 - w, mid - 15));
        const bool clicked = ImGui::InvisibleButton("unblock", ImVec2(w, 30));
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        list->AddRectFilled(a, b, ImGui::IsItemHovered() ? ui::style::hover : ui::style::panel, 8);
        const ImVec2 us = ui::text_size(ctx, "Unblock", {ui::semibold, 13});
        ui::paint_text(ctx, list, ImVec2(a.x + (w - us.x) / 2, a.y + (30 - us.y) / 2), "Unblock", {ui::semibold, 13},
                       ui::style::text);
        if (clicked) push_action(actions, SafetyAction{SafetyAction::Unblock{entry.user.id}});
        // The button left the cursor in the middle of the row. Moving it to the row's bottom and
        // adding an empty item makes the next row start where it would after a row with a spinner,
        // and tells ImGui that the content reaches this far.
        ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 52));
        ImGui::Dummy(ImVec2(0, 0));
    }
    ImGui::PopID();
}

void blocked_list(const hub::Hub& hub, const toolkit::Context& ctx, ui::Actions& actions)
{
    const auto list = ui::take(actions, hub.blocks());
    // Taken once for the whole list, in seconds since the Unix epoch, so that all rows measure
    // from the same moment.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    bool dismissed = false;
    begin_safety_dialog("blocked-list", 480, dismissed);
    ui::label(ctx, ui::styled_text("PRIVACY", {ui::semibold, 11}, ui::style::text_dim));
    gap(2);
    ui::label(ctx, ui::styled_text("Blocked users", ui::bold_font(20), ui::style::text));
    gap(4);
    wrapped(ctx, "People you've blocked can't add you, invite you, comment on your profile or see when you're online.",
            {toolkit::proportional, 14}, ui::style::text_secondary);
    gap(14);
    const float width = ImGui::GetContentRegionAvail().x;
    // An absent list means it is still loading, which is not the same as a loaded list with nobody
    // in it.
    if (!list) {
        ui::spinner(ctx, 14, ui::style::text_dim);
        ImGui::SameLine();
        ui::label(ctx, ui::styled_text("Loading…", {toolkit::proportional, 14}, ui::style::text_dim));
    } else if (list->empty()) {
        const ImVec2 top = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(width, 64));
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(top, ImVec2(top.x + width, top.y + 64), ui::style::with_alpha(ui::style::panel, 153), 10);
        const toolkit::FontId font{toolkit::proportional, 14};
        const ImVec2 size = ui::text_size(ctx, "You haven't blocked anyone.", font);
        ui::paint_text(ctx, dl, ImVec2(top.x + (width - size.x) / 2, top.y + (64 - size.y) / 2),
                       "You haven't blocked anyone.", font, ui::style::text_dim);
    } else {
        // Each row is 52 px plus 2 px of spacing, without spacing after the last: three users make
        // 160. A change to the row height in blocked_row or to the spacing pushed below has to be
        // made here too.
        const float content = static_cast<float>(list->size()) * 54 - 2;
        const float height = blocked_list_height(ImGui::GetMainViewport()->Size.y, content);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 2));
        if (ImGui::BeginChild("blocked-rows", ImVec2(width, height), ImGuiChildFlags_None)) {
            for (const social::Blocked& entry : *list) blocked_row(hub, entry, now, ctx, actions);
            // The fades are painted after the rows so that they lie over them. Each shows only
            // when there is more to see on its side: the upper one once scrolled, the lower one
            // until the end is reached.
            const float scroll = ImGui::GetScrollY(), max = ImGui::GetScrollMaxY();
            const ImVec2 a = ImGui::GetWindowPos();
            ImDrawList* dl = ImGui::GetWindowDrawList();
            if (scroll > 0)
                ui::vertical_gradient(dl, ui::Rect{a, ImVec2(a.x + width, a.y + 24)}, ui::style::dialog,
                                      ui::style::with_alpha(ui::style::dialog, 0));
            if (scroll < max)
                ui::vertical_gradient(dl, ui::Rect{ImVec2(a.x, a.y + height - 24), ImVec2(a.x + width, a.y + height)},
                                      ui::style::with_alpha(ui::style::dialog, 0), ui::style::dialog);
        }
        // ImGui wants EndChild whatever BeginChild returned, so it stands outside the `if`.
        ImGui::EndChild();
        ImGui::PopStyleVar();
    }
    // Stands below whichever of the three contents was drawn, so an error can show together with a
    // list loaded earlier.
    if (const auto error = hub.blocks_error()) {
        gap(6);
        wrapped(ctx, *error, {toolkit::proportional, 13}, ui::style::danger);
    }
    gap(18);
    RightToLeft row{ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x, ImGui::GetCursorScreenPos().y};
    // Done and a dismissal share the flag, and both end in ShowBlockedList{false}.
    if (row.place([&] { return ui::colored_button(ctx, "Done", ui::style::accent, 96, 38, 14); }, 96).clicked)
        dismissed = true;
    ui::end_dialog();
    if (dismissed) push_action(actions, SafetyAction{SafetyAction::ShowBlockedList{false}});
}

// ---- the notice ---------------------------------------------------------------------------

void report_sent_notice(const toolkit::Context& ctx, float opacity)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The pivot (0.5, 1) puts the middle of the window's bottom edge on this point, 72 px above
    // the viewport's bottom, so the notice stays centred whatever size its content gives it.
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y - 72),
                            ImGuiCond_Always, ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowBgAlpha(opacity);
    // This fades what ImGui draws as widgets. Colours given directly to the draw list are not
    // affected by it and go through `fade` below.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, opacity);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 12));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::style::dialog);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::style::outline);
    // NoInputs lets clicks through to what lies underneath, and NoFocusOnAppearing keeps the focus
    // where the user is working.
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;
    if (ImGui::Begin("report-sent", nullptr, flags)) {
        // Repeated in each frame, so the notice stays above a dialog that opens while it is
        // showing.
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        const ImVec2 top = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(22, 22));
        ImDrawList* list = ImGui::GetWindowDrawList();
        // Scales the alpha a colour already has instead of replacing it: 64 at an opacity of 0.5
        // becomes 32, so the pale disc stays paler than the tick.
        const auto fade = [&](ImU32 c) {
            return ui::style::with_alpha(c, static_cast<unsigned>(((c >> IM_COL32_A_SHIFT) & 0xff) * opacity));
        };
        list->AddCircleFilled(ImVec2(top.x + 11, top.y + 11), 11, fade(ui::style::with_alpha(ui::style::success, 64)), 24);
        const ImVec2 tick = ui::text_size(ctx, "✓", ui::bold_font(13));
        ui::paint_text(ctx, list, ImVec2(top.x + 11 - tick.x / 2, top.y + 11 - tick.y / 2), "✓", ui::bold_font(13),
                       fade(ui::style::success));
        ImGui::SameLine(0, 4);
        // The group keeps the two lines under each other to the right of the badge; without it the
        // second would start at the left edge.
        ImGui::BeginGroup();
        ui::label(ctx, ui::styled_text("Report sent", {ui::semibold, 14}, ui::style::text));
        ui::label(ctx, ui::styled_text("Thanks for helping keep Ovra friendly.", {toolkit::proportional, 12.5f}, ui::style::text_secondary));
        ImGui::EndGroup();
    }
    // End and the pops run even when Begin returned false, and the pop counts match the two
    // colours and four style values pushed.
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(4);
}

} // namespace

void draw_dialogs(const Dialogs& dialogs, const launcher::CoreView& core, const toolkit::Context& ctx,
                  ui::Actions& actions)
{
    // Without a hub there is nothing to block or report through, so even a dialog that is set
    // stays undrawn.
    if (!core.hub) return;
    const hub::Hub& hub = *core.hub;
    // Read once, so the dialog and the notice below work from the same status in this frame.
    const hub::ReportStatus status = hub.report_status();
    switch (open_dialog(dialogs)) {
    case OpenDialog::ConfirmBlock: block_confirmation(hub, *dialogs.confirm_block, ctx, actions); break;
    case OpenDialog::Report:
        // The form is still set in this frame, so the dialog is drawn once more; it goes away when
        // the action has been handled.
        if (status.kind == hub::ReportStatus::Kind::Sent) push_action(actions, SafetyAction{SafetyAction::CloseReport{}});
        report_dialog(hub, *dialogs.report_form, status, ctx, actions);
        break;
    case OpenDialog::BlockedList: blocked_list(hub, ctx, actions); break;
    case OpenDialog::None: break;
    }
    // Independent of the switch above: the notice shows with any dialog or none, and so outlasts
    // the report form.
    if (status.kind == hub::ReportStatus::Kind::Sent) {
        const auto elapsed = hub.shared()->now() - status.sent_at;
        if (const auto opacity = report_sent_opacity(elapsed)) {
            report_sent_notice(ctx, *opacity);
            // Asks for about 60 frames a second while the notice is up, or the fade would stand
            // still without input. Once the opacity is nullopt, no further frame is requested from
            // here.
            ctx.request_repaint_after(std::chrono::milliseconds(16));
        }
    }
}

std::optional<Suspension> suspension_of(const hub::Hub& hub)
{
    return hub.shared()->with([](hub::HubState& s) -> std::optional<Suspension> {
        // `ban` is nested: the outer level says whether there is a ban at all, the inner one
        // whether it has an end time. No ban gives nullopt, while a ban without an end gives a
        // Suspension with `until` left unset.
        if (!s.ban) return std::nullopt;
        Suspension suspension;
        // An end time too large for a signed 64-bit number is treated like a missing one, since
        // the cast would not keep its value.
        if (*s.ban && **s.ban <= static_cast<std::uint64_t>(INT64_MAX))
            suspension.until = static_cast<std::int64_t>(**s.ban);
        return suspension;
    });
}

bool draw_suspended_screen(const launcher::CoreView& core, const toolkit::Context& ctx, ui::Actions& actions)
{
    // Without a hub no suspension can be known, so nothing is drawn and the caller gets false.
    // Otherwise the result is that of the overload that draws from the collected view.
    if (!core.hub) return false;
    return draw_suspended_screen(screen_view(core), ctx, suspension_of(*core.hub), actions);
}

} // namespace safety
