/*
 * Paints badge medallions and their vector icons, and prepares the text shown with them. One
 * colour, chosen from the tier or else the icon name, runs through a whole medallion: paint_badge
 * mixes it into the discs, draws the ring with it and hands it to paint_badge_icon. Icons are
 * built from lines, discs, arcs and triangle fans in coordinates relative to their centre and
 * size, so they scale freely. The tooltip functions submit ImGui items and need a window already
 * open, while the painters only add to the given draw list.
 */
#include "ui/cosmetics/badges.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "playtime/texts.hpp"
#include "ui/cosmetics/frames.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/paint.hpp"
#include "util/text.hpp"

namespace cosmetics {
namespace {

using std::numbers::pi;
constexpr Rgba medallion_base = rgb(0x202025);

// Maps icon coordinates to pixels, with y growing downwards. For centre (50, 50) and s = 10, the
// offset (0, -0.72) lands at (50, 42.8), above the centre.
ImVec2 at(ImVec2 c, float s, float dx, float dy) { return ImVec2(c.x + dx * s, c.y + dy * s); }

// A stroked segment with round caps of radius q drawn as discs at both ends.
void capped_line(ImDrawList* list, ImVec2 a, ImVec2 b, float width, float cap, ImU32 colour)
{
    // Callers pass half the width as `cap`, so the discs end flush with the sides of the stroke.
    list->AddLine(a, b, colour, width);
    list->AddCircleFilled(a, cap, colour);
    list->AddCircleFilled(b, cap, colour);
}

void open_path(ImDrawList* list, const std::vector<ImVec2>& points, ImU32 colour, float width)
{
    list->AddPolyline(points.data(), static_cast<int>(points.size()), colour, ImDrawFlags_None, width);
}

void filled_path(ImDrawList* list, const std::vector<ImVec2>& points, ImU32 colour)
{
    // ImGui's fill is meant for convex outlines only; shapes with notches, such as the crown and
    // the star, go through fan_mesh.
    list->AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), colour);
}

// Each three indices form one triangle and must lie below points.size().
void fan_mesh(ImDrawList* list, const std::vector<ImVec2>& points, const std::vector<std::uint32_t>& indices,
              ImU32 colour)
{
    std::vector<toolkit::Vertex> vertices;
    vertices.reserve(points.size());
    for (const ImVec2& p : points) vertices.push_back({p, {0, 0}, colour});
    toolkit::add_colored_mesh(list, vertices, indices);
}

// Letters and digits of any script, "-" and "_" glue a match to its neighbours.
bool word_char(char32_t c) { return c == U'-' || c == U'_' || util::is_alphanumeric(c); }

// `at` must be above 0, since the first step back would wrap around otherwise; fill_app_name tests
// this before it calls.
char32_t code_point_before(std::string_view text, std::size_t at)
{
    std::size_t start = at;
    do {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the loop walks back to its
        // lead byte: two steps for a two-byte letter.
        --start;
    } while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80);
    return util::decode_utf8(text, start);
}

} // namespace

Rgba tier_colour(std::optional<social::BadgeTier> tier, std::string_view icon)
{
    // A tier outranks the icon, so a gold wrench is gold, not blue.
    if (tier) {
        switch (*tier) {
        case social::BadgeTier::Bronze: return rgb(0xcd8c5c);
        case social::BadgeTier::Silver: return rgb(0xbec8d6);
        case social::BadgeTier::Gold: return rgb(0xecc05c);
        }
    }
    if (icon == "wrench") return rgb(0x70a0ec);
    if (icon == "seedling") return rgb(0x7ec676);
    return rgb(0xb0b6c6);
}

std::string_view tier_word(social::BadgeTier tier)
{
    switch (tier) {
    case social::BadgeTier::Bronze: return "Bronze";
    case social::BadgeTier::Silver: return "Silver";
    case social::BadgeTier::Gold: return "Gold";
    }
    // Reached only by a value outside the three enumerators.
    return "Bronze";
}

void paint_badge(ImDrawList* list, std::string_view icon, std::optional<social::BadgeTier> tier, ImVec2 c, float R)
{
    const Rgba tc = tier_colour(tier, icon);
    list->AddCircleFilled(c, R, to_imgui(lerp(medallion_base, tc, 0.22)));
    // The darker inner disc sits 0.06 R lower, which leaves a lighter rim of 0.16 R at the top and
    // only 0.04 R at the bottom. The order of the calls matters, as later shapes cover earlier
    // ones.
    list->AddCircleFilled(ImVec2(c.x, c.y + 0.06f * R), 0.9f * R, to_imgui(lerp(medallion_base, tc, 0.12)));
    // The ring is 0.09 R thick but at least 1 px: 2.16 px at R = 24, 1 px at R = 10.
    list->AddCircle(c, R - 0.5f, to_imgui(tc), 0, std::max(0.09f * R, 1.0f));
    paint_badge_icon(list, icon, tc, c, 0.56f * R);
}

// Both ends are included, so 0 to 20 of 20 divisions gives 21 points. Angles grow clockwise on
// screen because y points down: 0 is right, pi / 2 is below. Without divisions, or with i1 below
// i0, the result is empty.
std::vector<ImVec2> arc_points(ImVec2 centre, float radius, double a0, double a1, int n, int i0, int i1)
{
    std::vector<ImVec2> out;
    if (n <= 0) return out;
    for (int i = i0; i <= i1; ++i) {
        const double t = a0 + (a1 - a0) * i / n;
        out.emplace_back(static_cast<float>(centre.x + radius * std::cos(t)), static_cast<float>(centre.y + radius * std::sin(t)));
    }
    return out;
}

void paint_badge_icon(ImDrawList* list, std::string_view icon, Rgba colour, ImVec2 c, float s)
{
    const ImU32 a = to_imgui(colour);
    // The stroke scales with the icon but stays at least 1.1 px, so small icons keep visible
    // lines: s = 5 would give only 0.95.
    const float lw = std::max(0.19f * s, 1.1f);
    const float cx = c.x, cy = c.y;
    if (icon == "clock") {
        list->AddCircle(c, 0.84f * s, a, 0, lw);
        capped_line(list, c, ImVec2(cx, cy - 0.52f * s), lw, 0.5f * lw, a);
        capped_line(list, c, ImVec2(cx + 0.4f * s, cy + 0.14f * s), lw, 0.5f * lw, a);
        list->AddCircleFilled(c, 0.8f * lw, a);
    } else if (icon == "crown" || icon == "rank1") {
        // Point 0 is the middle of the base and the hub of the fan. Points 2, 4 and 6 are the
        // three tips that get discs below, so a change to this order must also change both index
        // lists.
        const std::vector<ImVec2> p = {at(c, s, 0, 0.32f),     at(c, s, -0.82f, 0.32f), at(c, s, -0.82f, -0.46f),
                                       at(c, s, -0.4f, -0.02f), at(c, s, 0, -0.72f),     at(c, s, 0.4f, -0.02f),
                                       at(c, s, 0.82f, -0.46f), at(c, s, 0.82f, 0.32f)};
        fan_mesh(list, p, {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7}, a);
        for (int i : {2, 4, 6}) list->AddCircleFilled(p[static_cast<std::size_t>(i)], 0.75f * lw, a);
        capped_line(list, at(c, s, -0.78f, 0.66f), at(c, s, 0.78f, 0.66f), 1.2f * lw, 0.6f * lw, a);
    } else if (icon == "seedling") {
        capped_line(list, at(c, s, 0, 0.88f), at(c, s, 0, -0.05f), lw, 0.5f * lw, a);
        paint_leaf(list, colour, at(c, s, 0, 0.12f), at(c, s, -0.88f, -0.42f), 0.34f * s);
        paint_leaf(list, colour, at(c, s, 0, -0.02f), at(c, s, 0.78f, -0.88f), 0.38f * s);
        capped_line(list, at(c, s, -0.5f, 0.88f), at(c, s, 0.5f, 0.88f), lw, 0.5f * lw, a);
    } else if (icon == "wrench") {
        capped_line(list, at(c, s, -0.68f, 0.68f), at(c, s, 0.12f, -0.12f), 1.5f * lw, 0.75f * lw, a);
        // The arc runs from about -2 to 272 degrees, which leaves an opening of some 86 degrees at
        // the upper right for the jaw, facing away from the handle.
        open_path(list, arc_points(at(c, s, 0.36f, -0.36f), 0.4f * s, -0.0353982, 4.7477875, 20, 0, 20), a, 1.35f * lw);
    } else if (icon == "trophy") {
        std::vector<ImVec2> cup = {at(c, s, 0.56f, -0.86f)};
        // From 0 to pi is the lower half circle, walked from right to left. It joins the right rim
        // point before it and the left one after it into one convex outline, and its lowest point,
        // 0.16 s below the centre, is where the stem begins.
        const auto bowl = arc_points(at(c, s, 0, -0.4f), 0.56f * s, 0, pi, 14, 0, 14);
        cup.insert(cup.end(), bowl.begin(), bowl.end());
        cup.push_back(at(c, s, -0.56f, -0.86f));
        filled_path(list, cup, a);
        open_path(list, arc_points(at(c, s, -0.62f, -0.5f), 0.24f * s, pi / 2, 3 * pi / 2, 8, 0, 8), a, lw);
        open_path(list, arc_points(at(c, s, 0.62f, -0.5f), 0.24f * s, -pi / 2, pi / 2, 8, 0, 8), a, lw);
        capped_line(list, at(c, s, 0, 0.16f), at(c, s, 0, 0.6f), 1.2f * lw, 0.6f * lw, a);
        capped_line(list, at(c, s, -0.42f, 0.8f), at(c, s, 0.42f, 0.8f), 1.3f * lw, 0.65f * lw, a);
    } else if (icon == "hourglass") {
        capped_line(list, at(c, s, -0.62f, -0.88f), at(c, s, 0.62f, -0.88f), lw, 0.5f * lw, a);
        capped_line(list, at(c, s, -0.62f, 0.88f), at(c, s, 0.62f, 0.88f), lw, 0.5f * lw, a);
        open_path(list, {at(c, s, -0.46f, -0.88f), at(c, s, -0.07f, 0), at(c, s, -0.46f, 0.88f)}, a, lw);
        open_path(list, {at(c, s, 0.46f, -0.88f), at(c, s, 0.07f, 0), at(c, s, 0.46f, 0.88f)}, a, lw);
        filled_path(list, {at(c, s, -0.3f, 0.74f), at(c, s, 0.3f, 0.74f), at(c, s, 0, 0.28f)}, a);
        // The sand still in the upper half is dimmed to 0.7, to set it apart from the pile below.
        filled_path(list, {at(c, s, -0.2f, -0.5f), at(c, s, 0.2f, -0.5f), at(c, s, 0, -0.2f)}, to_imgui(scale(colour, 0.7)));
    } else if (icon == "broadcast") {
        const ImVec2 h = at(c, s, 0, -0.12f);
        list->AddCircleFilled(h, 0.2f * s, a);
        capped_line(list, h, at(c, s, -0.34f, 0.9f), lw, 0.5f * lw, a);
        capped_line(list, h, at(c, s, 0.34f, 0.9f), lw, 0.5f * lw, a);
        const ImU32 outer = to_imgui(scale(colour, 0.75));
        // Each wave spans 0.62 radians, about 36 degrees, above and below the horizontal, once
        // around pi for the left side and once around 0 for the right.
        open_path(list, arc_points(h, 0.5f * s, pi - 0.62, pi + 0.62, 10, 0, 10), a, lw);
        open_path(list, arc_points(h, 0.5f * s, -0.62, 0.62, 10, 0, 10), a, lw);
        open_path(list, arc_points(h, 0.86f * s, pi - 0.62, pi + 0.62, 10, 0, 10), outer, lw);
        open_path(list, arc_points(h, 0.86f * s, -0.62, 0.62, 10, 0, 10), outer, lw);
    } else if (icon == "handshake") {
        list->AddCircle(at(c, s, -0.3f, 0.1f), 0.44f * s, a, 0, lw);
        list->AddCircle(at(c, s, 0.3f, -0.1f), 0.44f * s, a, 0, lw);
    } else {
        // Index 0 is the centre; the ten rim points follow as 1 to 10, 36 degrees apart from the
        // top, with outer radius 0.9 s and inner 0.4 s by turns.
        std::vector<ImVec2> star = {c};
        for (int k = 0; k < 10; ++k) {
            const double angle = k * pi / 5 - pi / 2;
            const double radius = (k % 2 == 0 ? 0.9 : 0.4) * s;
            star.emplace_back(static_cast<float>(cx + radius * std::cos(angle)), static_cast<float>(cy + radius * std::sin(angle)));
        }
        std::vector<std::uint32_t> indices;
        for (std::uint32_t k = 1; k <= 9; ++k) indices.insert(indices.end(), {0, k, k + 1});
        // Closes the star: the loop ends with the triangle 0, 9, 10, so the one between the last
        // and the first rim point is added here.
        indices.insert(indices.end(), {0, 10, 1});
        fan_mesh(list, star, indices, a);
    }
}

social::EarnedBadge fill_app_name(const social::EarnedBadge& badge, const ResolveApp& resolve)
{
    social::EarnedBadge out = badge;
    // An empty id would match everywhere without moving on: such a badge names no app.
    if (!badge.app || badge.app->empty() || !resolve) return out;
    const std::string& id = *badge.app;
    const std::string name = resolve(id);
    if (name == id) return out;
    const std::string_view text = badge.description;
    std::string result;
    // `copied` ends the part of the text already in the result, `from` is where the search goes
    // on. A glued match moves only `from`, so its text is carried over later with the rest.
    std::size_t copied = 0, from = 0;
    while (true) {
        const std::size_t found = text.find(id, from);
        if (found == std::string_view::npos) break;
        const std::size_t end = found + id.size();
        // With the id "app" and the name "Game", "app app-x" becomes "Game app-x": a space follows
        // the first match, but the "-" after the second glues it to a longer word.
        const bool glued_before = found > 0 && word_char(code_point_before(text, found));
        std::size_t next = end;
        const bool glued_after = end < text.size() && word_char(util::decode_utf8(text, next));
        if (!glued_before && !glued_after) {
            result.append(text.substr(copied, found - copied));
            result.append(name);
            copied = end;
        }
        from = end; // occurrences never overlap
    }
    // Adds what follows the last replacement, or the whole description when nothing was replaced.
    result.append(text.substr(copied));
    out.description = std::move(result);
    return out;
}

void tooltip_title(const toolkit::Context& ctx, std::string_view label, std::optional<social::BadgeTier> tier)
{
    ui::label(ctx, ui::styled_text(label, ui::semibold_font(14), ui::style::text));
    if (tier) {
        ImGui::SameLine();
        // The tier is set here, so the icon argument has no effect on the colour.
        ui::label(ctx, ui::styled_text(tier_word(*tier), ui::semibold_font(12), to_imgui(tier_colour(tier, ""))));
    }
}

void earned_tooltip(const toolkit::Context& ctx, std::string_view label, std::optional<social::BadgeTier> tier,
                    std::string_view description, bool earned, std::int64_t earned_at)
{
    // Wraps 260 px right of the cursor. The setting stays on ImGui's stack until the pop at the
    // end, so an early return in between would need its own pop.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 260);
    tooltip_title(ctx, label, tier);
    if (!description.empty()) {
        toolkit::FontScope font(ctx, toolkit::FontId{toolkit::proportional, 13});
        ImGui::PushStyleColor(ImGuiCol_Text, ui::style::text_secondary);
        // A string_view need not end in a zero byte, so its length is passed along; the fixed
        // format also keeps a "%" in the description from being read as a directive.
        ImGui::TextWrapped("%.*s", static_cast<int>(description.size()), description.data());
        ImGui::PopStyleColor();
    }
    if (earned && earned_at > 0) {
        ui::label(ctx, ui::styled_text_owned(fmt::format("Earned {}", playtime::date_text(earned_at)),
                                             toolkit::FontId{toolkit::proportional, 12}, ui::style::text_dim));
    }
    ImGui::PopTextWrapPos();
}

} // namespace cosmetics
