/*
 * Draws the account part of a menu: an avatar row with the name and the kind of sign-in, then the
 * entries for signing in with GitLab and signing out. account_lines decides whether there is
 * anything to show and which texts; draw_account_section paints them at fixed offsets in a 44 px
 * row. Clicks only add to the action list, so nothing is signed in or out while drawing.
 */
#include "ui/account/account_section.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "social/who.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace account {
namespace {

// The text cut at its end with "…" to fit the width.
std::string end_cut(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float width)
{
    if (ui::text_fits(ctx, text, font, width)) return std::string(text);
    // Cutting only at these offsets never splits a character of several bytes.
    std::vector<std::size_t> ends; // byte offset after each code point
    for (std::size_t pos = 0; pos < text.size();) {
        util::decode_utf8(text, pos);
        ends.push_back(pos);
    }
    // Binary search for the most code points that fit together with the "…"; lo is the longest cut
    // known to fit, or 0.
    std::size_t lo = 0, hi = ends.size();
    auto cut = [&](std::size_t n) { return std::string(text.substr(0, n ? ends[n - 1] : 0)) + "…"; };
    while (lo < hi) {
        // Rounded up so that the search ends: with lo = 2 and hi = 3, rounding down would try 2
        // again and again.
        std::size_t mid = (lo + hi + 1) / 2;
        if (ui::text_fits(ctx, cut(mid), font, width))
            lo = mid;
        else
            hi = mid - 1;
    }
    // If nothing fits, this is "…" alone, even where that is too wide.
    return cut(lo);
}

ImU32 at_80_percent(ImU32 c) { return ui::style::with_alpha(c, 204); }

} // namespace

std::optional<AccountLines> account_lines(const launcher::CoreView& core)
{
    // No sign-in of either kind means no section at all.
    if (!core.server_user && !core.signed_in_with_gitlab) return std::nullopt;
    // The user's own profile names them once the hub has it; until then only the server's
    // sign-in knows a name.
    std::optional<std::string> name;
    if (core.hub)
        if (auto me = core.hub->me(); me && !me->user.display_name.empty()) name = me->user.display_name;
    if (!name && core.server_user && !core.server_user->display_name.empty()) name = core.server_user->display_name;
    // With both sign-ins the Discord line wins. The name stays empty when neither source has one.
    return AccountLines{core.server_user ? "Signed in with Discord" : "Signed in with GitLab", std::move(name)};
}

// Takes the whole first code point, not the first byte, so "é" stays intact.
std::string avatar_initial(const std::optional<std::string>& name)
{
    if (!name || name->empty()) return "?";
    std::size_t pos = 0;
    util::decode_utf8(*name, pos);
    return util::to_upper(std::string_view(*name).substr(0, pos));
}

void draw_account_section(const launcher::CoreView& core, const toolkit::Context& ctx, ui::Actions& actions)
{
    std::optional<AccountLines> lines = account_lines(core);
    if (!lines) return;
    ImGui::Separator();

    float width = ImGui::GetContentRegionAvail().x;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // Reserves the row in the window's layout, since what is painted through the draw list takes
    // up no space of its own.
    ImGui::Dummy(ImVec2(std::max(width, 1.f), 44));
    ImVec2 after = ImGui::GetCursorScreenPos();
    float x0 = pos.x, cy = pos.y + 22, right = pos.x + width;
    ImDrawList* list = ImGui::GetWindowDrawList();

    const hub::Hub* hub = core.hub;
    const std::optional<social::Profile> me = hub ? hub->me() : std::nullopt;
    if (me) {
        friends::draw_avatar(ctx, list, toolkit::Rect{ImVec2(x0 + 4, cy - 16), ImVec2(x0 + 36, cy + 16)}, *hub,
                             me->user, me->user.avatar_frame, false, actions);
    } else {
        ImU32 circle = at_80_percent(core.server_user ? ui::style::discord : ui::style::gitlab);
        list->AddCircleFilled(ImVec2(x0 + 20, cy), 16, circle);
        std::string initial = avatar_initial(lines->name);
        toolkit::FontId initial_font = ui::bold_font(14);
        ImVec2 is = ui::text_size(ctx, initial, initial_font);
        ui::paint_text(ctx, list, ImVec2(x0 + 20 - is.x / 2, cy - is.y / 2), initial, initial_font, ui::style::white);
    }

    float x = x0 + 46;
    float limit = right - x - 4;
    // Without a name the kind of sign-in moves up to the main line, which is then centred in the
    // row instead of sitting above a second one.
    const std::string& primary = lines->name ? *lines->name : lines->kind;
    toolkit::FontId primary_font = ui::semibold_font(14);
    std::string shown = end_cut(ctx, primary, primary_font, limit);
    ImVec2 ps = ui::text_size(ctx, shown, primary_font);
    ImVec2 primary_pos(x, lines->name ? cy - 16 : cy - 8);
    ui::paint_text(ctx, list, primary_pos, shown, primary_font, ui::style::text);
    if (lines->name)
        ui::paint_text(ctx, list, ImVec2(x, cy + 3), lines->kind, {toolkit::proportional, 12}, ui::style::text_dim);
    // Only a shortened name gets a tooltip with the full text. Painted text is no item, so its box
    // is registered here to make hovering work.
    if (shown != primary) {
        ImRect bb(primary_pos, ImVec2(primary_pos.x + ps.x, primary_pos.y + ps.y));
        ImGuiID id = ImGui::GetID("settings-account-name");
        if (ImGui::ItemAdd(bb, id) && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", primary.c_str());
    }
    // Puts the cursor back under the reserved row for the entries that follow.
    ImGui::SetCursorScreenPos(after);

    if (core.server_user) {
        ui::label(ctx, ui::styled_text("Publishing and maintaining apps need GitLab.", {toolkit::proportional, 12},
                                       ui::style::text_dim));
        if (ui::menu_item(ctx, "Developer? Sign in with GitLab…")) actions.push_back(ui::UiAction::SignInGitLab{});
    }
    if (ui::menu_item(ctx, "Sign out")) actions.push_back(ui::UiAction::SignOut{});
}

} // namespace account
