// [SECTION] index
//  - colours and the two computed values
//  - pages
//  - controls
#include "ui/account/welcome.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <imgui.h>

#include "config/config.hpp"
#include "main/core_view.hpp"
#include "social/url.hpp"
#include "ui/card_page.hpp"
#include "ui/failure_text.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/help/help.hpp"
#include "ui/style/style.hpp"

namespace account {
namespace {

using ui::style::text;
using ui::style::text_dim;
using ui::style::text_secondary;

// Erases each match in place and searches on from the same position, because erase moves the rest
// of the string there. `what` must not be empty: find would keep returning a position with nothing
// to erase, and the loop would not end.
void replace_all(std::string& s, std::string_view what)
{
    for (std::size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) s.erase(pos, what.size());
}

// A one-line text of the column, centred.
void centered_label(const toolkit::Context& ctx, const ui::StyledText& t)
{
    // Centres within the card's content width, so it suits only text drawn directly in the card
    // column.
    ui::centered_text(ctx, t, ui::card_content_width);
}

} // namespace

// ---- colours and the two computed values ----------------------------------------------------

ImU32 mix(ImU32 a, ImU32 b, float t)
{
    // Adding 0.5 before the truncation rounds to the nearest value: 100 and 200 at t = 0.35 give
    // 65 + 70 + 0.5 = 135.5, so 135. The clamp keeps a t outside 0..1 from spilling into a
    // neighbouring channel.
    auto lerp = [t](ImU32 x, ImU32 y, int shift) {
        double u = (x >> shift) & 0xFF, v = (y >> shift) & 0xFF;
        return static_cast<ImU32>(std::clamp(static_cast<int>((1 - t) * u + t * v + 0.5), 0, 255)) << shift;
    };
    // ImGui's own shifts are used, so the result holds for either channel order ImGui is built
    // with. Alpha is mixed like a colour, which text_link uses to fade its underline in from
    // transparent.
    return lerp(a, b, IM_COL32_R_SHIFT) | lerp(a, b, IM_COL32_G_SHIFT) | lerp(a, b, IM_COL32_B_SHIFT) |
           lerp(a, b, IM_COL32_A_SHIFT);
}

std::string gitlab_host_text(const launcher::CoreView& core)
{
    if (!core.config) return {};
    std::string host = core.config->gitlab_url;
    replace_all(host, "https://");
    return host;
}

// An unset address and a refused one both come back as none. no_social_server_text repeats the
// same tests to tell the two apart.
std::optional<std::string> usable_social_server(const launcher::CoreView& core)
{
    if (!core.config || core.config->social_url.empty()) return std::nullopt;
    if (!social::is_secure_url(core.config->social_url)) return std::nullopt;
    return core.config->social_url;
}

// Meant to be asked after usable_social_server gave none. It does not check for acceptance itself,
// so an accepted address would also get one of the refusal sentences.
std::string no_social_server_text(const launcher::CoreView& core)
{
    if (!core.config || core.config->social_url.empty())
        return "social_url is off in your config, so there's no Ovra Server to sign in with";
    // Set but refused by the same rule that kept the social hub from starting.
    const auto parsed = social::parse_url(core.config->social_url);
    // An address can parse and still be refused. Plain http with a known host gets its own
    // sentence naming that host; other schemes, a missing host and unparsable text share the
    // general one below.
    if (parsed && parsed->host && parsed->scheme == "http")
        return fmt::format("social_url (http://{}) was refused: plain http to another computer would send your "
                           "GitLab token unencrypted, so it must be https://",
                           *parsed->host);
    return "social_url was refused: it must be an https:// address (or http:// to this computer), so there's no "
           "Ovra Server to sign in with";
}

// ---- pages -----------------------------------------------------------------------------------

void draw_signed_out(const launcher::CoreView& core, const launcher::ServerInfo& server_info, const toolkit::Context& ctx,
                     const std::optional<std::string>& message, ui::Actions& actions)
{
    // Both values are worked out anew on each call, so a changed configuration shows on the next
    // frame. The page body captures them by reference and must not be kept beyond this call.
    std::string host = gitlab_host_text(core);
    std::optional<std::string> social = usable_social_server(core);
    ui::card_page(ctx, [&] { welcome_page(host, social, actions, message, core, server_info, ctx); });
}

void draw_signing_in(const toolkit::Context& ctx, const std::optional<std::string>& url, ui::Actions& actions)
{
    ui::card_page(ctx, [&] { signing_in_page(url, actions, ctx); });
}

void welcome_page(const std::string& host_text, const std::optional<std::string>& social_server, ui::Actions& actions,
                  const std::optional<std::string>& message, const launcher::CoreView& core,
                  const launcher::ServerInfo& server_info, const toolkit::Context& ctx)
{
    ImDrawList* list = ImGui::GetWindowDrawList();

    // The product mark.
    ui::center_next(64);
    // The position has to be read before the Dummy, which moves the cursor on. Draw-list shapes
    // take no room in the layout, so the Dummy reserves the 64 by 64 square they are painted into.
    ImVec2 mark = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(64, 64));
    list->AddRectFilled(mark, ImVec2(mark.x + 64, mark.y + 64), ui::style::accent, 16);
    // Half the text size is taken off the square's middle: a letter 30 wide and 40 high starts at
    // 32 - 15 = 17 across and 32 - 20 = 12 down.
    ImVec2 os = ui::text_size(ctx, "O", ui::bold_font(36));
    ui::paint_text(ctx, list, ImVec2(mark.x + 32 - os.x / 2, mark.y + 32 - os.y / 2), "O", ui::bold_font(36), ui::style::white);

    ui::vertical_space(18);
    centered_label(ctx, ui::styled_text("Welcome to Ovra", ui::bold_font(24), text));
    ui::vertical_space(4);
    centered_label(ctx, ui::styled_text("Sign in to get your games and see your friends", {toolkit::proportional, 15},
                                        text_secondary));

    ui::vertical_space(28);
    ui::center_next(300);
    // Whether there is a usable server decides between the working button with its hint and the
    // greyed button that explains itself on hover.
    if (social_server) {
        if (discord_button(ctx, true, 300, 48).clicked) actions.push_back(ui::UiAction::SignInDiscord{});
        ui::vertical_space(8);
        centered_label(ctx, ui::styled_text("New here? Signing in makes your Ovra account.",
                                            {toolkit::proportional, 12}, text_dim));
    } else {
        ui::Response r = discord_button(ctx, false, 300, 48);
        // EndTooltip may only follow a BeginTooltip that returned true, so the whole body sits
        // behind this test. The reason is built only while the tooltip is open.
        if (r.hovered && ImGui::BeginTooltip()) {
            ImGui::PushTextWrapPos(ui::tooltip_wrap_width());
            const std::string why = no_social_server_text(core);
            // Printed unformatted because the sentence can contain a host from the configuration,
            // where a percent sign would be read as a format directive.
            ImGui::TextUnformatted(why.data(), why.data() + why.size());
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
        ui::vertical_space(8);
        centered_label(ctx, ui::styled_text("Discord sign-in needs Ovra Server (social_url).",
                                            {toolkit::proportional, 12}, text_dim));
    }

    ui::vertical_space(22);
    ui::center_next(300);
    or_divider(ctx, 300);

    ui::vertical_space(14);
    constexpr std::string_view gitlab_label = "Developer? Sign in with GitLab";
    // Must use the font text_link draws with, and the 8 added below is that link's padding of 4 on
    // each side. If either side changes alone, the link is no longer centred.
    ImVec2 ls = ui::text_size(ctx, gitlab_label, ui::semibold_font(14));
    ui::center_next(ls.x + 8);
    ui::Response gitlab = text_link(ctx, gitlab_label, mix(ui::style::gitlab, text, 0.35f));
    if (gitlab.hovered) {
        std::string tip = fmt::format("For publishing and maintaining apps on {}", host_text);
        // The tip goes through "%s" because the host comes from the configuration and may contain
        // percent signs.
        ImGui::SetTooltip("%s", tip.c_str());
    }
    if (gitlab.clicked) actions.push_back(ui::UiAction::SignInGitLab{});

    ui::vertical_space(4);
    // Reserves the height of the missing line, so the failure message below stands in the same
    // place with and without a host.
    if (host_text.empty())
        ImGui::Dummy(ImVec2(0, ui::text_size(ctx, " ", {toolkit::proportional, 12}).y));
    else
        centered_label(ctx, ui::styled_text(host_text, {toolkit::proportional, 12}, text_dim));

    if (message) {
        ui::vertical_space(16);
        // A failed sign-in's request shows its sentence; its own words come with the hover and the mail.
        ImGui::BeginGroup();
        centered_label(ctx, ui::styled_text_owned(ui::failure_sentence(*message), {toolkit::proportional, 13},
                                                  ui::style::danger));
        // Closing the group makes the sentence one item, and it is the last item when
        // failure_detail_on_hover is called.
        ImGui::EndGroup();
        ui::failure_detail_on_hover(ctx, *message);
        ui::vertical_space(6);
        // The centring holds as long as the support button is drawn as this text in this font.
        ui::center_next(ui::text_size(ctx, "Contact support", ui::semibold_font(13)).x);
        // Hands on the full message, not the shortened sentence shown above.
        help::contact_support_button(server_info, ctx, std::string("Can't sign in"), *message, actions);
    }
}

void signing_in_page(const std::optional<std::string>& url, ui::Actions& actions, const toolkit::Context& ctx)
{
    ui::center_next(28);
    ui::spinner(ctx, 28, ui::style::accent);
    ui::vertical_space(18);
    centered_label(ctx, ui::styled_text("Continue in your browser", ui::bold_font(22), text));
    ui::vertical_space(4);
    centered_label(ctx, ui::styled_text("You'll come back here automatically.", {toolkit::proportional, 15},
                                        text_secondary));
    ui::vertical_space(24);
    signing_in_buttons(url, actions, ctx);
}

void signing_in_buttons(const std::optional<std::string>& url, ui::Actions& actions, const toolkit::Context& ctx)
{
    float avail = ui::card_content_width;
    // Takes the row as 270 wide and shifts it by half of what is left: 400 available gives (400 -
    // 270) / 2 = 65. The max keeps a narrower card from pulling the row to the left.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ui::to_32nds(std::max(avail - 270, 0.f) / 2));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    if (url) {
        // Reopening is queued as an action like the other clicks. Until the address is known this
        // button is absent and Cancel takes its place at the start of the row.
        if (ui::secondary_button(ctx, "Open browser again").clicked) actions.push_back(ui::UiAction::OpenLink{*url});
        ImGui::SameLine();
    }
    if (ui::secondary_button(ctx, "Cancel").clicked) actions.push_back(ui::UiAction::CancelSignIn{});
    ImGui::PopStyleVar();
}

// ---- controls --------------------------------------------------------------------------------

ui::Response discord_button(const toolkit::Context& ctx, bool enabled, float width, float height)
{
    // The disabled fill is 70% of the way from the Discord colour to the panel colour; the dots
    // below reuse it.
    ImU32 fill = enabled ? ui::style::discord : mix(ui::style::discord, ui::style::panel, 0.7f);
    if (!enabled) ImGui::BeginDisabled();
    ui::Response r = ui::colored_button(ctx, "Sign in with Discord", fill, width, height, 16);
    if (!enabled) {
        ImGui::EndDisabled();
        r.clicked = false;
        // ImGui reports no hover for a disabled item by default, and welcome_page needs the hover
        // for its tooltip. The query refers to the last item, so it must stay ahead of any other
        // widget.
        r.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    }
    // Measures the label again to find its left edge, which assumes the button centres it in this
    // font. The icon hangs to the left of the label without shifting it: with l = 70 its body
    // spans 43 to 63.
    float tw = ui::text_size(ctx, "Sign in with Discord", ui::semibold_font(16)).x;
    float l = r.rect.center().x - tw / 2;
    float cy = r.rect.center().y;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(ImVec2(l - 17 - 10, cy - 7), ImVec2(l - 17 + 10, cy + 7), ui::style::white, 6);
    // The two dots lie 4 to either side of the body's centre at l - 17 and take the button's fill,
    // so they look like holes.
    list->AddCircleFilled(ImVec2(l - 21, cy), 2, fill);
    list->AddCircleFilled(ImVec2(l - 13, cy), 2, fill);
    return r;
}

ui::Response text_link(const toolkit::Context& ctx, std::string_view label_text, ImU32 color)
{
    toolkit::FontId font = ui::semibold_font(14);
    ImVec2 ts = ui::text_size(ctx, label_text, font);
    ui::Response r;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // The label is also the ID, so two links with the same label in one ID scope would clash.
    std::string id = fmt::format("##link-{}", label_text);
    // The clickable area is larger than the text by 4 on the left and right and 3 above and below;
    // tp below applies the same padding.
    r.clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(ts.x + 8, ts.y + 6));
    r.hovered = ImGui::IsItemHovered();
    r.rect = ui::Rect{pos, ImVec2(pos.x + ts.x + 8, pos.y + ts.y + 6)};
    // Keyed by the last item's ID, so it must directly follow the button. The value drives both
    // the lightening, at most 30% towards white, and the underline.
    float t = ctx.animate_bool(ImGui::GetItemID(), r.hovered, 0.1f);
    ImU32 d = mix(color, ui::style::white, 0.3f * t);
    ImVec2 tp(pos.x + 4, pos.y + 3);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ui::paint_text(ctx, list, tp, label_text, font, d);
    // Tests the animation and not the hover, so the underline can fade out after the pointer has
    // left.
    if (t > 0) {
        ImU32 line = mix(ui::style::transparent, d, t);
        list->AddLine(ImVec2(tp.x, tp.y + ts.y + 1), ImVec2(tp.x + ts.x, tp.y + ts.y + 1), line, 1);
    }
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return r;
}

void or_divider(const toolkit::Context& ctx, float width)
{
    ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 14));
    // Leaves 18 free on each side of the middle for the word: at a width of 300 the lines run from
    // 0 to 132 and from 168 to 300.
    float cx = pos.x + width / 2, cy = pos.y + 7;
    ImU32 line = mix(ui::style::outline, text_secondary, 0.15f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddLine(ImVec2(pos.x, cy), ImVec2(cx - 18, cy), line, 1);
    list->AddLine(ImVec2(cx + 18, cy), ImVec2(pos.x + width, cy), line, 1);
    toolkit::FontId font{toolkit::proportional, 12};
    ImVec2 ts = ui::text_size(ctx, "or", font);
    ui::paint_text(ctx, list, ImVec2(cx - ts.x / 2, cy - ts.y / 2), "or", font, text_dim);
}

} // namespace account
