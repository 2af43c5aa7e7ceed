/*
 * Draws the showcase block of a profile: a title, then covers, playtime bars, one large spotlight
 * card or badge cards, depending on the style stored in the profile. draw_showcase is the entry
 * point: it has showcase_items turn the profile's ids into library indexes and badges, leaves
 * early or draws a placeholder when the chosen style has nothing to show, and otherwise runs the
 * drawing code for that style. The geometry, shading and wording sit in small functions that take
 * what they need, including the current time, as arguments. Clicks are not acted on here but
 * appended to the caller's action list.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "playtime/playtime.hpp"
#include "playtime/texts.hpp"
#include "social/people.hpp"
#include "ui/app_icon.hpp"
#include "ui/art_cache.hpp"
#include "ui/cover_card.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/cosmetics/badge_views.hpp"
#include "ui/cosmetics/badges.hpp"
#include "ui/profile/page.hpp"
#include "ui/profile/parts.hpp"
#include "ui/profile/people.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/paint.hpp"

namespace profile {

namespace {

// Linear search giving the position of the first entry with this id, or nullopt when the app is
// not in the library.
std::optional<std::size_t> index_of(const std::vector<launcher::LibraryEntry>& apps, std::string_view id)
{
    for (std::size_t i = 0; i < apps.size(); ++i)
        if (apps[i].app.id == id) return i;
    return std::nullopt;
}

// The pointer refers into profile.playtime, so it holds only while that vector is alive and
// unchanged. Null means the profile has no record for the app, which callers treat as zero time.
const social::AppPlaytime* playtime_of(const social::Profile& profile, std::string_view app)
{
    for (const social::AppPlaytime& p : profile.playtime)
        if (p.app == app) return &p;
    return nullptr;
}

// Clamped before the cast, because converting an out-of-range double to an integer type is
// undefined. The cast truncates, so a caller that wants rounding adds 0.5 first.
std::uint8_t byte(double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Premultiplied (v·m, …, 255·m) as ImGui's straight colour.
ImU32 faded_card(double m)
{
    // Adding 0.5 turns truncation into rounding: at m = 0.6 the channel 37 gives 22.7, stored as
    // 22, and the opacity 255 gives 153.5, stored as 153.
    const auto c = [m](double v) { return static_cast<int>(byte(v * m + 0.5)); };
    return ui::style::from_premultiplied(c(32), c(32), c(37), c(255));
}

// Works in two passes over the featured apps: the first finds the longest total, the second draws
// one 64-pixel row per app with its bar scaled against that total. Every index must be valid in
// core.apps.
void draw_most_played(const toolkit::Context& ctx, const launcher::CoreView& core, const social::Profile& shown,
                      const std::vector<std::size_t>& featured, ImU32 accent, ui::Actions& actions)
{
    std::int64_t largest = 0;
    for (std::size_t index : featured)
        if (const auto* p = playtime_of(shown, core.apps[index].app.id)) largest = std::max(largest, p->total_secs);
    // At least 1, so the bar's share can be divided even when no featured app has any playtime.
    const std::int64_t divisor = std::max<std::int64_t>(largest, 1);
    const std::int64_t now = std::max<std::int64_t>(playtime::now_secs(), 0);
    const ImU32 light = scaled(accent, 0.55);
    const ImU32 dim = scaled(accent, 0.5);
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (std::size_t index : featured) {
        const launcher::LibraryEntry& entry = core.apps[index];
        const social::AppPlaytime* p = playtime_of(shown, entry.app.id);
        const std::int64_t total = p ? std::max<std::int64_t>(p->total_secs, 0) : 0;
        // The button label is the same in each row, so the app id has to scope it; otherwise the
        // rows would share one ImGui ID and one hover animation.
        ImGui::PushID(entry.app.id.c_str());
        // ImGui asserts on an invisible button of zero width, hence the minimum of 1. The button
        // reserves the row's space, and everything below is painted over its rectangle without
        // moving the layout cursor.
        const bool clicked = ImGui::InvisibleButton("most-played", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.f), 64));
        const bool hovered = ImGui::IsItemHovered();
        const float t = ctx.animate_bool(ImGui::GetItemID(), hovered, 0.1f);
        ImGui::PopID();
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        const float cy = (min.y + max.y) / 2;
        // The card goes from 60% opacity at rest to full opacity once the hover animation reaches
        // 1.
        list->AddRectFilled(min, max, faded_card(0.6 + 0.4 * t), 12);
        const ui::Rect icon{ImVec2(min.x + 12, cy - 20), ImVec2(min.x + 52, cy + 20)};
        ui::app_icon(ctx, list, icon, entry);
        const float name_x = icon.max.x + 14;
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, entry.app.name,
                            ui::semibold_font(15), name_x, cy - 9, 170, ui::style::text);
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y,
                            most_played_line(now, p ? p->last_played : std::nullopt), {toolkit::proportional, 12},
                            name_x, cy + 10, 170, ui::style::text_dim);
        // The bar starts 188 pixels after the names, which are limited to 170, leaving a gap of
        // 18. On the right 102 pixels stay free for the duration: a row 760 wide gives a track of
        // 760 - 102 - 254 = 404.
        const float x0 = name_x + 188;
        const float W = std::max(max.x - 102 - x0, 40.0f);
        list->AddRectFilled(ImVec2(x0, cy - 5), ImVec2(x0 + W, cy + 5), ui::style::hover, 5);
        const float f = most_played_bar(W, total, divisor);
        if (f > 0) {
            list->AddRectFilled(ImVec2(x0, cy - 5), ImVec2(x0 + f, cy + 5), light, 5);
            // The gradient is a square-cornered quad, so it is inset by 5 pixels at both ends to
            // stay inside the rounded bar. A fill of 10 pixels, the smallest that is drawn, leaves
            // no room for it and shows just the round cap.
            if (x0 + f - 5 > x0 + 5) {
                const ImU32 clear = ui::style::transparent;
                // The left corners are transparent and the right ones tinted, so the interpolated
                // colour grows stronger towards the end of the bar. The two triangles share the
                // diagonal from corner 0 to corner 2.
                const toolkit::Vertex v[4] = {{ImVec2(x0 + 5, cy - 5), {}, clear},
                                              {ImVec2(x0 + f - 5, cy - 5), {}, dim},
                                              {ImVec2(x0 + f - 5, cy + 5), {}, dim},
                                              {ImVec2(x0 + 5, cy + 5), {}, clear}};
                const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
                toolkit::add_colored_mesh(list, v, idx);
            }
            // Centred 5 pixels before the end of the fill, so the cap's edge lands exactly where
            // the bar ends.
            list->AddCircleFilled(ImVec2(x0 + f - 5, cy), 5, accent);
        }
        // The total was raised to at least zero above, so the conversion to unsigned cannot wrap a
        // negative value into a huge duration.
        ui::paint_text(ctx, list, ui::ALIGN_RIGHT | ui::ALIGN_CENTER_Y,
                            playtime::duration_text(static_cast<std::uint64_t>(total)), ui::bold_font(15),
                            max.x - 18, cy, 120, ui::style::text);
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (clicked) actions.push_back(ui::UiAction::OpenApp{core.apps[index].app.id});
        space(4);
    }
}

// Paints one large card from the app's art as a shaded triangle mesh, then lays the icon, label,
// name and playtime line over its darkened left side. The index must be valid in core.apps.
void draw_spotlight(const toolkit::Context& ctx, const launcher::CoreView& core, const social::Profile& shown,
                    std::size_t index, ImU32 accent, ui::Actions& actions)
{
    const launcher::LibraryEntry& entry = core.apps[index];
    ImGui::PushID(entry.app.id.c_str());
    const bool clicked = ImGui::InvisibleButton("spotlight", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.f), 220));
    const bool hovered = ImGui::IsItemHovered();
    const float t = ctx.animate_bool(ImGui::GetItemID(), hovered, 0.12f);
    ImGui::PopID();
    const ui::Rect card{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Has to come before the art mesh, since the draw list paints in the order of the calls and
    // the shadow belongs underneath.
    toolkit::paint_shadow(list, card.min, card.max, 14, {{0, 10}, 28, 0, ui::style::scrim(110)});
    // Wide art is preferred, then the cover, then a placeholder, so there is a texture to sample
    // in each case. spotlight_crop copes with their different proportions.
    const toolkit::Texture* art = ui::art_texture(ctx, entry, art::ArtKind::Hero);
    if (!art) art = ui::art_texture(ctx, entry, art::ArtKind::Cover);
    const toolkit::Texture& texture = art ? *art : ui::placeholder_texture(ctx, entry);
    const ImVec2 size(card.max.x - card.min.x, card.max.y - card.min.y);
    const ui::UvWindow crop = spotlight_crop(texture.size(), size);
    // The shading is stored in vertex colours, which are interpolated linearly across each
    // triangle. Extra points along the outline let the mesh follow the curved falloff of
    // spotlight_vertex more closely.
    const std::vector<ImVec2> outline =
        ui::subdivide_outline(ui::rounded_rect_points(card, 14), 24);
    const std::size_t n = outline.size();
    const ImVec2 c = card.center();
    const float lift = 0.15f * t;
    std::vector<toolkit::Vertex> vertices;
    // One centre point plus two rings of n points. The centre is vertex 0, the ring halfway out is
    // 1 to n, and the outline is n + 1 to 2n; the index loop below depends on this order.
    vertices.reserve(2 * n + 1);
    const auto vertex = [&](ImVec2 p) {
        const SpotlightVertex v = spotlight_vertex(card, crop, lift, p);
        vertices.push_back({p, v.uv, IM_COL32(v.grey, v.grey, v.grey, 255)});
    };
    vertex(c);
    for (const ImVec2& p : outline) vertex(ImVec2((c.x + p.x) / 2, (c.y + p.y) / 2));
    for (const ImVec2& p : outline) vertex(p);
    std::vector<std::uint32_t> indices;
    // Each step adds one triangle from the centre to the inner ring and two that fill the strip
    // out to the outline. The last step wraps to the first point: with n = 4 and i = 4, j is 1 and
    // the triangles are (0,4,1), (4,8,5) and (4,5,1).
    for (std::uint32_t i = 1; i <= n; ++i) {
        const std::uint32_t j = i == n ? 1 : i + 1;
        const std::uint32_t m = static_cast<std::uint32_t>(n);
        indices.insert(indices.end(), {0, i, j, i, m + i, m + j, i, m + j, j});
    }
    toolkit::add_mesh(list, texture.id(), vertices, indices);
    list->AddRect(card.min, card.max, ui::style::from_premultiplied(18, 18, 18, 18), 14, 0, 1);
    const ui::Rect icon{ImVec2(card.min.x + 28, card.min.y + 28), ImVec2(card.min.x + 84, card.min.y + 84)};
    ui::app_icon(ctx, list, icon, entry);
    const ImU32 label = ui::style::blend(scaled(accent, 0.65), ui::style::text, 0.35);
    ui::paint_text(ctx, list, 0, "FAVORITE", ui::semibold_font(11), card.min.x + 28, icon.max.y + 16, 200, label);
    // The returned rectangle places the playtime line, which therefore follows the real bottom of
    // the name instead of a fixed offset.
    const toolkit::Rect name = ui::paint_text(ctx, list, 0, entry.app.name, ui::bold_font(26), card.min.x + 28,
                                                   icon.max.y + 34, 0.6f * size.x, ui::style::text);
    ui::paint_text(ctx, list, 0,
                        spotlight_line(std::max<std::int64_t>(playtime::now_secs(), 0),
                                       playtime_of(shown, entry.app.id)),
                        {toolkit::proportional, 14}, name.min.x, name.max.y + 8, size.x - 56,
                        ui::style::text_secondary);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked) actions.push_back(ui::UiAction::OpenApp{core.apps[index].app.id});
}

} // namespace

// Resolves what the profile lists against the local library. Apps that are not in the library are
// left out, and the order chosen in the profile is kept.
ShowcaseItems showcase_items(const social::Profile& shown, const std::vector<launcher::LibraryEntry>& apps)
{
    ShowcaseItems items;
    for (const std::string& id : shown.showcase)
        if (auto index = index_of(apps, id)) items.apps.push_back(*index);
    // The outer loop runs over the featured references, so badges come out in featured order. A
    // reference without a matching earned badge adds nothing, and the break takes at most one
    // badge per reference.
    for (const social::BadgeRef& ref : shown.user.featured_badges)
        for (const social::EarnedBadge& badge : shown.badges)
            if (badge.id == ref.id) {
                items.badges.push_back(badge);
                break;
            }
    // The first showcase entry decides the spotlight whenever the list has one; favorite_app
    // counts just for an empty list. If the chosen app is not in the library, spotlight stays
    // without a value.
    const std::optional<std::string> spot =
        !shown.showcase.empty() ? std::optional<std::string>(shown.showcase.front()) : shown.favorite_app;
    if (spot) items.spotlight = index_of(apps, *spot);
    // Emptiness is judged by the active style alone, so a profile with apps but no badges is empty
    // in the Badges style. For Spotlight, a false value here guarantees that the optional holds an
    // index, which draw_showcase relies on.
    switch (shown.showcase_style) {
    case social::ShowcaseStyle::Covers:
    case social::ShowcaseStyle::Playtime: items.empty = items.apps.empty(); break;
    case social::ShowcaseStyle::Spotlight: items.empty = !items.spotlight; break;
    case social::ShowcaseStyle::Badges: items.empty = items.badges.empty(); break;
    }
    return items;
}

// Hides the whole block just for visitors, and then just when it is empty, in the Covers style and
// without a title of its own. The owner still gets the placeholder, and so does a visitor when
// another style or a title was set.
bool showcase_hidden(const social::Profile& shown, bool is_self, const ShowcaseItems& items)
{
    return !is_self && items.empty && shown.showcase_style == social::ShowcaseStyle::Covers && !shown.showcase_title;
}

std::string showcase_title(const social::Profile& shown)
{
    if (shown.showcase_title) return *shown.showcase_title;
    switch (shown.showcase_style) {
    case social::ShowcaseStyle::Covers: return "Showcase";
    case social::ShowcaseStyle::Playtime: return "Most played";
    case social::ShowcaseStyle::Spotlight: return "Spotlight";
    case social::ShowcaseStyle::Badges: return "Badges";
    }
    // Reached when the style holds a value outside the cases above.
    return "Showcase";
}

std::string showcase_placeholder(social::ShowcaseStyle style, bool is_self)
{
    if (!is_self) return "Nothing here yet.";
    if (style == social::ShowcaseStyle::Badges) return "Pick badges to feature in Edit profile.";
    return "Pick apps to show off in Edit profile.";
}

// Aims at three cards per row with two gaps of 14 between them. At 760 or more this gives (760 -
// 28) / 3 = 244; below 688 the minimum of 220 holds and fewer cards fit, for example two at a
// width of 500.
float badge_card_width(float available)
{
    return std::min(std::max((std::min(available, 760.0f) - 28) / 3, 220.0f), 260.0f);
}

// Returns the centred part of the texture that fills the card without distortion, cutting the
// sides of wider art and the top and bottom of taller art. For a 760 by 220 card, 1600 by 400 art
// keeps about 0.07 to 0.93 across, while a 600 by 900 cover keeps about 0.40 to 0.60 down.
ui::UvWindow spotlight_crop(ImVec2 texture, ImVec2 card)
{
    // Leaves before the divisions below when a size is unusable.
    if (texture.x <= 1 || texture.y <= 0 || card.y <= 0) return {};
    const float a = texture.x / texture.y;
    const float c = card.x / card.y;
    if (a > c) return {ImVec2((1 - c / a) / 2, 0), ImVec2((1 + c / a) / 2, 1)};
    const float top = (1 - a / c) / 2;
    return {ImVec2(0, top), ImVec2(1, top + a / c)};
}

// Maps a point of the card to its texture position and to a grey that multiplies the art. The
// point is expected inside the card; the small minimum size avoids dividing by zero.
SpotlightVertex spotlight_vertex(ui::Rect card, ui::UvWindow crop, float lift, ImVec2 point)
{
    const float w = std::max(card.max.x - card.min.x, 1e-6f);
    const float h = std::max(card.max.y - card.min.y, 1e-6f);
    const float u = std::max((point.x - card.min.x) / w, 0.0f);
    const float v = std::max((point.y - card.min.y) / h, 0.0f);
    SpotlightVertex out;
    out.uv = ImVec2(crop.min.x + (crop.max.x - crop.min.x) * u, crop.min.y + (crop.max.y - crop.min.y) * v);
    // Full brightness down to the middle, then a straight fall to 0.6 at the bottom edge: v = 0.75
    // gives 0.8.
    const float tv = v > 1 ? 0.6f : 1 - 0.4f * std::max(0.0f, 2 * (v - 0.5f));
    // Ramps from 0 at 18% of the width to 1 at 90%. The constant is the ramp's value at u = 1,
    // 0.82 / 0.72, and the clamp below brings it back to 1.
    float s = u > 1 ? 1.1388888f : (u - 0.18f) / 0.72f;
    s = std::clamp(s, 0.0f, 1.0f);
    // A smoothstep from 0.14 to 1, which keeps the left side dark enough for the text. At u =
    // 0.54, s is 0.5 and the shade 0.57, so a point in the upper half gets grey 145, or 183 with
    // the full hover lift of 0.15.
    const float shade = (3 - 2 * s) * 0.86f * s * s + 0.14f;
    const float g = std::min(lift + tv * shade, 1.0f) * 255;
    out.grey = static_cast<std::uint8_t>(std::clamp(g, 0.0f, 255.0f));
    return out;
}

// Gives the filled length in pixels. On a track of 400 with a divisor of 7200, a total of 1800
// fills 100, while 60 would fill 3.3 and is raised to 10 so that the round cap fits. A total of
// zero or less fills nothing.
float most_played_bar(float track, std::int64_t total, std::int64_t divisor)
{
    const double share = static_cast<double>(std::max<std::int64_t>(total, 0)) /
                         static_cast<double>(std::max<std::int64_t>(divisor, 1));
    return std::max(static_cast<float>(track * share), total > 0 ? 10.0f : 0.0f);
}

std::string most_played_line(std::int64_t now, std::optional<std::int64_t> last_played)
{
    // A stored time of zero or below counts as no time at all.
    if (last_played && *last_played > 0) return fmt::format("Last played {}", playtime::last_played_text(now, *last_played));
    return "Not played yet";
}

std::string spotlight_line(std::int64_t now, const social::AppPlaytime* entry)
{
    if (!entry || entry->total_secs <= 0) return "Not played yet";
    std::string line = fmt::format("{} played", playtime::duration_text(static_cast<std::uint64_t>(entry->total_secs)));
    // An app can have playtime without a usable last date; the line then ends after the duration.
    if (entry->last_played && *entry->last_played > 0)
        line += fmt::format("  ·  last played {}", playtime::last_played_text(now, *entry->last_played));
    return line;
}

void draw_showcase(const toolkit::Context& ctx, const launcher::CoreView& core, const patchnotes::PatchNotes& patch_notes,
                   const social::Profile& shown, bool is_self, ImU32 accent, ui::Actions& actions)
{
    // Worked out again on each draw, so changes to the profile or library show up at once.
    const ShowcaseItems items = showcase_items(shown, core.apps);
    if (showcase_hidden(shown, is_self, items)) return;
    space(28);
    ui::label(ctx, ui::styled_text_owned(showcase_title(shown), ui::bold_font(18), ui::style::text));
    space(12);
    const float area = std::min(ImGui::GetContentRegionAvail().x, 760.0f);
    // Returning here is what makes the code below sound in assuming that the active style has
    // content.
    if (items.empty) {
        ImGui::Dummy(ImVec2(area, 64));
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRect(min, max, ui::style::outline, 12, 0, 1);
        ui::paint_text(ctx, list, ui::ALIGN_CENTER, showcase_placeholder(shown.showcase_style, is_self),
                            {toolkit::proportional, 13}, (min.x + max.x) / 2, (min.y + max.y) / 2, area - 24,
                            ui::style::text_dim);
        return;
    }
    const float left = ImGui::GetCursorScreenPos().x;
    const float right = left + ImGui::GetContentRegionAvail().x;
    // Flows cards into rows: it moves next to the previous card, and if the coming width would
    // pass the right edge it starts a new line. The first card stays where the cursor is, as it
    // has no predecessor.
    const auto wrap = [&](bool first, float width) {
        if (first) return;
        ImGui::SameLine();
        if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
    };
    switch (shown.showcase_style) {
    case social::ShowcaseStyle::Covers: {
        // The item spacing serves as the gap between cards both across and down, and wrap's
        // SameLine uses it too, so it has to stay pushed until the loop ends.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(22, 22));
        bool first = true;
        for (std::size_t index : items.apps) {
            wrap(first, ui::cover_width);
            first = false;
            ImGui::PushID(static_cast<int>(index));
            const ui::CardResult card = ui::library_cover_card({core, patch_notes}, ctx, index, std::nullopt);
            ImGui::PopID();
            if (card.response.clicked) actions.push_back(ui::UiAction::OpenApp{core.apps[index].app.id});
        }
        ImGui::PopStyleVar();
        break;
    }
    case social::ShowcaseStyle::Playtime:
        ImGui::BeginGroup();
        ImGui::PushItemWidth(area);
        // Height 0 with automatic resizing lets the child grow with its rows. Its width is what
        // draw_most_played sees as the available region, which keeps the rows within the area's
        // limit.
        ImGui::BeginChild("most-played", ImVec2(area, 0), ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
        draw_most_played(ctx, core, shown, items.apps, accent, actions);
        ImGui::EndChild();
        ImGui::PopItemWidth();
        ImGui::EndGroup();
        break;
    case social::ShowcaseStyle::Spotlight:
        ImGui::BeginChild("spotlight", ImVec2(area, 0), ImGuiChildFlags_AutoResizeY,
                          ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
        // The optional can be dereferenced because a Spotlight showcase without an index is marked
        // empty and has already returned.
        draw_spotlight(ctx, core, shown, *items.spotlight, accent, actions);
        ImGui::EndChild();
        break;
    case social::ShowcaseStyle::Badges: {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 14));
        const float w = badge_card_width(ImGui::GetContentRegionAvail().x);
        // Built once before the loop and reused for each badge.
        const AppNames names = app_names(core);
        bool first = true;
        for (const social::EarnedBadge& badge : items.badges) {
            wrap(first, w);
            first = false;
            cosmetics::draw_badge_card(ctx, cosmetics::fill_app_name(badge, names), w);
        }
        ImGui::PopStyleVar();
        break;
    }
    }
}

} // namespace profile
