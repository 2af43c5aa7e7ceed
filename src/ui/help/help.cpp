// [SECTION] index
//  - the links' base
//  - the window
//  - rows and links
#include "ui/help/help.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "config/config.hpp"
#include "main/core_view.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/help/mails.hpp"
#include "main/server_info.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint.hpp"

namespace help {
namespace {

// Drawing into the draw list does not move the layout cursor; the dummy accounts for the line's
// one pixel.
void divider(float width)
{
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + width, p.y + 1), ui::style::outline);
    ImGui::Dummy(ImVec2(width, 1));
}

// Adds no correction for item spacing. The gaps are exact because `help_page` sets the vertical
// spacing to 0 around its calls.
void space(float points) { ImGui::Dummy(ImVec2(0, points)); }

// Whether a popup (a menu, say) shown in the last frame is open above the popup being drawn now.
bool popup_above_current()
{
    // Uses ImGui's internal stacks: `BeginPopupStack` holds the popups being drawn right now,
    // `OpenPopupStack` all that are open. Entries of the second beyond the first one's size
    // therefore lie above the current popup.
    ImGuiContext& g = *GImGui;
    for (int i = g.BeginPopupStack.Size; i < g.OpenPopupStack.Size; ++i)
        if (const ImGuiWindow* w = g.OpenPopupStack[i].Window; w && w->WasActive) return true;
    return false;
}

} // namespace

// ---- the links' base ------------------------------------------------------------------------

std::string links_base_url(const launcher::CoreView& core)
{
    // Without a loaded config the built-in default server is used, so the legal links always have
    // a base.
    if (core.config) return core.config->social_url;
    return std::string(config::default_social_server);
}

// For display only: the rows show this shorter text, while the links themselves are built from the
// full base URL.
std::string site_text(std::string_view base_url)
{
    while (base_url.starts_with("https://")) base_url.remove_prefix(8);
    while (base_url.starts_with("http://")) base_url.remove_prefix(7);
    return std::string(base_url);
}

// ---- the window ------------------------------------------------------------------------------

void show_help_window(const launcher::CoreView& core, const launcher::ServerInfo& server_info, bool open,
                      const toolkit::Context& ctx, ui::Actions& actions)
{
    // Whether the dialog shows is the caller's decision, passed in each frame. The dialog can only
    // ask for a change by pushing `ShowHelp{false}`.
    if (!open) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // A window too small for the dialog still gets a usable one; it is cut at the edges then.
    float width = std::max(std::min(viewport->Size.x - 104, 440.f), 200.f);
    std::string address = support_address(*server_info.slot);
    std::string base = links_base_url(core);
    std::string site = site_text(base);

    constexpr float margin = 28;
    constexpr const char* id = "help-support";
    // If `open` is still true in the next frame, this opens the popup again, so closing lasts only
    // once the caller has handled the `ShowHelp` action.
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // A height of 0 fits the window to its content. In a 500 px wide viewport the content gets 500
    // - 104 = 396, the window 396 + 56 = 452, and 24 px stay free on each side.
    ImGui::SetNextWindowSize(ImVec2(width + 2 * margin, 0));
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ui::style::modal_dim);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, ui::style::dialog);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::style::outline);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(margin, margin));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 14);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1);
    bool close = false;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
    if (ImGui::BeginPopupModal(id, nullptr, flags)) {
        // The window took its colours and padding when it began. Popping here lets the content and
        // any nested popup use the normal style; the else branch pops the same counts.
        ImGui::PopStyleVar(3);
        ImGui::PopStyleColor(3);
        toolkit::paint_window_shadow(toolkit::Shadow{{0, 16}, 40, 0, ui::style::window_shadow});
        // Marks where this frame's own actions begin, so that a `ShowHelp` pushed earlier by other
        // code is not mistaken for the × button.
        std::size_t before = actions.size();
        help_page(width, actions, address, site, base, ctx);
        bool asked = false; // the header's × pushed the close itself (an opened link keeps the dialog)
        for (std::size_t i = before; i < actions.size(); ++i) asked = asked || actions[i].is<ui::UiAction::ShowHelp>();
        bool on_top = !popup_above_current();
        // The Escape that closes a menu above the dialog may close that menu before this frame's
        // drawing: the dialog waits for one frame without anything above it.
        bool& covered = ctx.memory().temp_or<bool>(toolkit::make_id("help-support-covered"), false);
        // The old value must be read before the next line overwrites it; it tells whether
        // something lay above the dialog in the previous frame.
        bool was_covered = covered;
        covered = !on_top;
        // A click outside the dialog and its child windows, and only while nothing lies above it.
        // The second flag keeps the dialog counted as hovered while one of its items is held down.
        bool backdrop = on_top && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                        !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                                 ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
        // The last argument turns off key repeat, so a held Escape acts once.
        bool escape = on_top && !was_covered && ImGui::IsKeyPressed(ImGuiKey_Escape, false);
        close = asked || backdrop || escape;
        // The × button has already pushed its own request, so a second one is added only for the
        // other two ways of closing.
        if (!asked && (backdrop || escape)) actions.push_back(ui::UiAction::ShowHelp{false});
        // Has to run before `EndPopup`, since it acts on the popup being drawn.
        if (close) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    } else {
        ImGui::PopStyleVar(3);
        ImGui::PopStyleColor(3);
    }
}

// Draws the dialog's content into the current window. The address and URLs come in ready made, so
// it needs neither the core nor the server info.
void help_page(float width, ui::Actions& actions, const std::string& address, const std::string& site_text,
               const std::string& base_url, const toolkit::Context& ctx)
{
    using ui::style::text;
    using ui::style::text_dim;
    using ui::style::text_secondary;
    // With no vertical item spacing, the explicit `space` calls alone set the distances.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    // An item with no height that holds the content at full width, even if the rows below were
    // narrower.
    ImGui::Dummy(ImVec2(width, 0));

    // Header: the title, and the close button at the row's right end.
    float x0 = ImGui::GetCursorPosX();
    ImGui::BeginGroup();
    ImVec2 title_size = ui::text_size(ctx, "Help & support", ui::bold_font(20));
    // The row is at least as tall as the 36 px reserved for the close button, and the title is
    // centred within it.
    float row_height = std::max(36.f, title_size.y);
    ImVec2 row = ImGui::GetCursorScreenPos();
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(row.x, row.y + (row_height - title_size.y) / 2),
                   "Help & support", ui::bold_font(20), text);
    ImGui::SetCursorPosX(x0 + width - 36);
    if (ui::icon_button(ctx, "×", "Close").clicked) actions.push_back(ui::UiAction::ShowHelp{false});
    ImGui::EndGroup();

    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ui::label(ctx, ui::styled_text("Stuck, found a bug, or have a question about your account? We read every message.",
                                   {toolkit::proportional, 13}, text_dim));
    ImGui::PopTextWrapPos();
    space(14);
    divider(width);
    space(12);

    // Puts 6 px between the support rows only; popping it afterwards brings back the zero spacing
    // for the rest.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
    // The last argument picks the mark at the row's end: false for the two mails, true for the two
    // web pages.
    if (support_row(ctx, "✉", "Contact support", "Account, billing, or anything else", false))
        actions.push_back(ui::UiAction::OpenLink{support_mail(address, std::nullopt, std::nullopt)});
    if (support_row(ctx, "⚠", "Report a bug", "Your launcher version and OS are filled in", false))
        actions.push_back(ui::UiAction::OpenLink{bug_report_mail(address)});
    if (support_row(ctx, "§", "Terms of Service", fmt::format("{}/terms", site_text), true))
        actions.push_back(ui::UiAction::OpenLink{join_url(base_url, "/terms")});
    if (support_row(ctx, "¶", "Privacy Policy", fmt::format("{}/privacy", site_text), true))
        actions.push_back(ui::UiAction::OpenLink{join_url(base_url, "/privacy")});
    ImGui::PopStyleVar();

    space(10);
    divider(width);
    space(12);

    // The address, and its copy button at the row's right end.
    toolkit::FontId button_font = ui::semibold_font(14);
    // The button's size is worked out before it is drawn, because the address to its left must be
    // shortened first. This takes the button to be its label in this font plus frame padding on
    // both sides.
    float button_width = ui::text_size(ctx, "Copy address", button_font).x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::BeginGroup();
    ImVec2 start = ImGui::GetCursorScreenPos();
    toolkit::FontId address_font = ui::semibold_font(13);
    // The address gets what the button and a 12 px gap leave over, but at least 40 px. With a
    // width of 440 and a button of 120 that is 308.
    std::string shown = ui::fit_text(ctx, address, address_font, std::max(width - button_width - 12, 40.f));
    ImVec2 address_size = ui::text_size(ctx, shown, address_font);
    float button_height = ui::text_size(ctx, "Copy address", button_font).y + 2 * ImGui::GetStyle().FramePadding.y;
    ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + (button_height - address_size.y) / 2));
    ui::label(ctx, ui::styled_text(shown, address_font, text_secondary));
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("The support address");
    ImGui::SetCursorScreenPos(ImVec2(start.x + width - button_width, start.y));
    // Copies the full address, not the possibly shortened text on screen.
    if (ui::secondary_button(ctx, "Copy address").clicked) ImGui::SetClipboardText(address.c_str());
    ImGui::EndGroup();

    space(4);
    ui::label(ctx, ui::styled_text(version_line(), {toolkit::proportional, 12}, text_dim));
    ImGui::PopStyleVar();
}

// ---- rows and links --------------------------------------------------------------------------

bool support_row(const toolkit::Context& ctx, std::string_view icon, std::string_view title,
                 std::string_view subtitle, bool is_link)
{
    using namespace ui::style;
    float width = ImGui::GetContentRegionAvail().x;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // The ID is derived from the title, so two rows in the same window need different titles. The
    // leading ## keeps the text out of any visible label.
    std::string id = fmt::format("##support-row-{}", title);
    // The whole row is one hit area, painted over by hand. ImGui rejects a button of zero size,
    // hence the minimum of 1.
    bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(width, 1.f), 56));
    bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // Runs from 0 to 1 within 0.1 s on hover and back again; background, tile, icon and mark all
    // blend by it, so they change together.
    float t = ctx.animate_bool(ImGui::GetItemID(), hovered, 0.1f);
    float x0 = pos.x, x1 = pos.x + width, cy = pos.y + 28;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(pos, ImVec2(x1, pos.y + 56), ui::style::blend(ui::style::transparent, panel, t), 10);

    // The centre of a 36 px tile that spans 10 to 46 from the row's left edge; the texts start at
    // 60.
    ImVec2 tile(x0 + 28, cy);
    list->AddRectFilled(ImVec2(tile.x - 18, tile.y - 18), ImVec2(tile.x + 18, tile.y + 18), ui::style::blend(panel, hover, t), 9);
    toolkit::FontId icon_font{toolkit::proportional, 16};
    ImVec2 is = ui::text_size(ctx, icon, icon_font);
    ui::paint_text(ctx, list, ImVec2(tile.x - is.x / 2, tile.y - is.y / 2), icon, icon_font,
                   ui::style::blend(text_secondary, text, t));

    toolkit::FontId title_font = ui::semibold_font(14.5f);
    ImVec2 ts = ui::text_size(ctx, title, title_font);
    ui::paint_text(ctx, list, ImVec2(x0 + 60, cy - 9 - ts.y / 2), title, title_font, text);

    toolkit::FontId subtitle_font{toolkit::proportional, 12.5f};
    // Room for the subtitle, keeping 40 px free for the mark: a 440 px row leaves 440 - 40 - 60 =
    // 340. A longer subtitle is shortened to fit.
    float limit = x1 - 40 - (x0 + 60);
    ui::paint_text(ctx, list, ImVec2(x0 + 60, cy + 2), ui::fit_text(ctx, subtitle, subtitle_font, limit),
                   subtitle_font, text_dim);

    std::string_view mark = is_link ? "↗" : "›";
    toolkit::FontId mark_font{toolkit::proportional, 16};
    ImVec2 ms = ui::text_size(ctx, mark, mark_font);
    ui::paint_text(ctx, list, ImVec2(x1 - 16 - ms.x, cy - ms.y / 2), mark, mark_font, ui::style::blend(text_dim, text, t));
    return clicked;
}

// A text link that opens a mail to support. Subject and detail are optional and go to
// `support_mail` unchanged; the game page's problem card fills them with the app's name and the
// error message.
void contact_support_button(const launcher::ServerInfo& server_info, const toolkit::Context& ctx,
                            const std::optional<std::string>& subject, const std::optional<std::string>& detail,
                            ui::Actions& actions)
{
    toolkit::FontId font = ui::semibold_font(13);
    ImVec2 size = ui::text_size(ctx, "Contact support", font);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // The ID is fixed, so two of these in the same ID scope would clash; wrap each in its own
    // `PushID`.
    bool clicked = ImGui::InvisibleButton("##contact-support", ImVec2(std::max(size.x, 1.f), std::max(size.y, 1.f)));
    bool hovered = ImGui::IsItemHovered();
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), pos, "Contact support", font, ui::style::accent);
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        std::string address = support_address(*server_info.slot);
        // The address is passed as an argument and not as the format, so a percent sign in it is
        // shown as it is.
        ImGui::SetTooltip("%s", address.c_str());
    }
    if (clicked) actions.push_back(ui::UiAction::OpenLink{support_mail(support_address(*server_info.slot), subject, detail)});
}

} // namespace help
