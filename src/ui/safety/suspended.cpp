/*
 * Covers the main viewport with a notice while a suspension is passed in, and tells the caller so
 * through its result. draw_suspended_screen opens the window and a centred column, suspended_page
 * lays out the column from top to bottom, and suspended_buttons adds the row of buttons. Signing
 * out and writing a mail leave as queued actions, while copying the address acts at once. No state
 * of its own is kept between frames.
 */
#include "ui/safety/suspended.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <numbers>

#include <fmt/format.h>

#include "ui/card_page.hpp"
#include "ui/fonts/fonts.hpp"
#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "main/server_info.hpp"
#include "ui/style/style.hpp"

namespace safety {

std::string until_text(const std::optional<std::int64_t>& until)
{
    if (!until) return "until further notice";
    auto seconds = static_cast<std::time_t>(*until);
    // Catches a time_t narrower than 64 bits: with 32 bits, 4294967296 would wrap to 0 and show a
    // date around the start of 1970.
    if (static_cast<std::int64_t>(seconds) != *until) return "until further notice";
    std::tm local{};
    // localtime_r returns null when the year doesn't fit in std::tm, which a huge timestamp can
    // cause.
    if (!::localtime_r(&seconds, &local)) return "until further notice";
    // strftime returns 0 when the text and its terminator don't fit here, and the buffer's content
    // is then unspecified, so it must not be formatted.
    char text[64];
    // glibc's "-" flag drops the leading zero of the day and the hour.
    if (std::strftime(text, sizeof text, "%b %-d, %Y at %-I:%M %p", &local) == 0) return "until further notice";
    return fmt::format("until {}", text);
}

void paint_lock_icon(ImDrawList* list, ImVec2 c, ImU32 color)
{
    // The body is 22 wide and 17 high, centred 5 below c, so its top edge lies at c.y - 3.5, where
    // the two legs start.
    list->AddRectFilled(ImVec2(c.x - 11, c.y + 5 - 8.5f), ImVec2(c.x + 11, c.y + 5 + 8.5f), color, 3);
    list->AddLine(ImVec2(c.x - 6.5f, c.y - 3.5f), ImVec2(c.x - 6.5f, c.y - 7.5f), color, 3);
    list->AddLine(ImVec2(c.x + 6.5f, c.y - 3.5f), ImVec2(c.x + 6.5f, c.y - 7.5f), color, 3);
    // Seventeen points make a half circle of radius 6.5 that joins the legs: i = 0 is the left
    // leg's top, i = 8 the highest point at c.y - 14, and i = 16 the right leg's top. The sine is
    // subtracted because y grows downwards.
    for (int i = 0; i <= 16; ++i) {
        double theta = i * std::numbers::pi / 16;
        list->PathLineTo(ImVec2(c.x - 6.5f * static_cast<float>(std::cos(theta)),
                                c.y - 7.5f - 6.5f * static_cast<float>(std::sin(theta))));
    }
    // Flags of 0 leave the arc open at the bottom. Stroking also clears the path, so the next
    // shape starts empty.
    list->PathStroke(color, 0, 3);
    // The keyhole is painted in the background colour, not cut out of the body.
    list->AddCircleFilled(ImVec2(c.x, c.y + 3.5f), 2.6f, ui::style::background);
}

std::string suspension_mail()
{
    return fmt::format("mailto:{}?subject=Account%20suspension", help::DEFAULT_SUPPORT_EMAIL);
}

ScreenView screen_view(const launcher::CoreView& core)
{
    return ScreenView{core.signed_in_with_gitlab && core.gitlab_access};
}

bool draw_suspended_screen(const ScreenView& view, const toolkit::Context& ctx,
                           const std::optional<Suspension>& suspension, ui::Actions& actions)
{
    // Leaves before anything is pushed, so ImGui's style stacks stay balanced.
    if (!suspension) return false;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Set in each frame, so the window follows the viewport when that moves or is resized.
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::style::background);
    // With no padding, rounding or border the window fills the viewport to its edges. These three
    // variables and the colour above are popped after End.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    constexpr ImGuiWindowFlags flags =
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (ImGui::Begin("suspended", nullptr, flags)) {
        float panel_w = ImGui::GetContentRegionAvail().x;
        float panel_h = ImGui::GetContentRegionAvail().y;
        // Keeps 24 free at each side, up to a width of 520: a panel of 800 gives 520, one of 400
        // gives 352. The floor of 1 matters because ImGui reads a child size of zero or less as
        // relative to the space left.
        float width = std::max(std::min(panel_w - 48, 520.f), 1.f);
        ImGui::SetCursorPosX((panel_w - width) / 2);
        ImVec2 top = ImGui::GetCursorScreenPos();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
        // The scrollbar is hidden, but the mouse wheel can still scroll the column when the window
        // is too low for it.
        if (ImGui::BeginChild("suspended-column", ImVec2(width, panel_h), ImGuiChildFlags_None,
                              ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar)) {
            suspended_page(ui::Rect{top, ImVec2(top.x + width, top.y + panel_h)}, suspension->until, view, ctx, actions);
        }
        // EndChild and End are called whatever their Begin calls returned, as ImGui requires.
        ImGui::EndChild();
        ImGui::PopStyleVar();
    }
    ImGui::End();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
    return true;
}

void suspended_page(ui::Rect column, const std::optional<std::int64_t>& until, const ScreenView& view,
                    const toolkit::Context& ctx, ui::Actions& actions)
{
    using namespace ui::style;
    float width = column.width();
    // Vertical item spacing is zeroed so that the explicit spaces below are the gaps between the
    // lines; the horizontal spacing is kept.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    // Starts the content 190 above the column's middle, but at least 24 from the top: a height of
    // 800 gives 210, and 400 gives 10, raised to 24.
    ui::vertical_space(ui::to_32nds(std::max(0.5f * column.height() - 190, 24.f)));

    ui::center_next(64, width);
    ImVec2 badge = ImGui::GetCursorScreenPos();
    // Drawing through the draw list moves no cursor, so this reserves the badge's place in the
    // layout.
    ImGui::Dummy(ImVec2(64, 64));
    ImVec2 c(badge.x + 32, badge.y + 32);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddCircleFilled(c, 32, ui::style::with_alpha(danger, 41), 48);
    list->AddCircle(c, 32, ui::style::with_alpha(danger, 128), 48, 1);
    paint_lock_icon(list, c, danger);

    ui::vertical_space(18);
    ui::centered_text(ctx, ui::styled_text("Your account is suspended", ui::bold_font(26), text), width);
    ui::vertical_space(6);
    ui::centered_text(ctx, ui::styled_text_owned(until_text(until), ui::semibold_font(15), danger), width);
    ui::vertical_space(14);
    ui::centered_text(ctx,
                      ui::styled_text("A moderator suspended this account for breaking the community rules. While "
                                      "it's suspended you can't play, chat or use your friends list.",
                                      {toolkit::proportional, 14.5f}, text_secondary),
                      width);
    ui::vertical_space(10);
    ui::centered_text(ctx, ui::styled_text("If you think this is a mistake, write to us:", {toolkit::proportional, 14.5f},
                                           text_secondary),
                      width);
    ui::vertical_space(4);
    ui::centered_text(ctx, ui::styled_text(help::DEFAULT_SUPPORT_EMAIL, ui::semibold_font(15), text), width);
    ui::vertical_space(22);
    suspended_buttons(ctx, width, actions);

    if (view.offers_sign_out) {
        ui::vertical_space(14);
        toolkit::FontId font{toolkit::proportional, 13};
        ImVec2 size = ui::text_size(ctx, "Sign out", font);
        ui::center_next(size.x, width);
        ImVec2 pos = ImGui::GetCursorScreenPos();
        // InvisibleButton asserts on a size of zero, hence the minimum of 1. It only takes the
        // click; the words are painted over it at the position read before.
        if (ImGui::InvisibleButton("##suspended-sign-out", ImVec2(std::max(size.x, 1.f), std::max(size.y, 1.f))))
            actions.push_back(ui::UiAction::SignOut{});
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ui::paint_text(ctx, list, pos, "Sign out", font, text_dim);
    }
    ImGui::PopStyleVar();
}

void suspended_buttons(const toolkit::Context& ctx, float column_width, ui::Actions& actions)
{
    float x = ImGui::GetCursorPosX();
    // 278 is the row's width: 150 and 120 for the buttons and 8 between them. A column of 520
    // shifts the row by 121, and one narrower than 278 by nothing.
    ImGui::SetCursorPosX(x + ui::to_32nds(std::max(column_width - 278, 0.f) / 2));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    // The mail program opens beside the launcher; the screen stays.
    if (ui::colored_button(ctx, "Email support", ui::style::accent, 150, 38, 14).clicked)
        actions.push_back(ui::UiAction::OpenLink{suspension_mail()});
    ImGui::SameLine();
    {
        // The braces limit this font to the second button. The colours and variables pushed inside
        // are popped before the scope closes.
        toolkit::FontScope font(ctx, ui::semibold_font(14));
        ImGui::PushStyleColor(ImGuiCol_Text, ui::style::text);
        ImGui::PushStyleColor(ImGuiCol_Button, ui::style::panel);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8);
        // The clipboard call needs a terminated string, which the temporary provides until the
        // call returns.
        if (ImGui::Button("Copy address", ImVec2(120, 38)))
            ImGui::SetClipboardText(std::string(help::DEFAULT_SUPPORT_EMAIL).c_str());
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor(2);
    }
    ImGui::PopStyleVar();
}

} // namespace safety
