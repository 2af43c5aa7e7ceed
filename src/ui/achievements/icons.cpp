// Achievement icons: their textures, made from the images the core fetched, and the painters.

#include "ui/achievements/icons.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include <fmt/format.h>

#include "main/achievement_icons.hpp"
#include "main/app.hpp"
#include "social/achievements.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"

namespace achievements {

namespace {

namespace style = ui::style;
using Key = std::pair<std::string, std::string>; // (app id, icon file name)

// The textures of loaded icons, made on the interface thread, living with its context.
struct IconTextures {
    // Failed creations are kept as empty textures, so they are not tried again while the entry
    // exists. The map's nodes do not move when others are added, which lets load_icon return a
    // pointer into it.
    std::map<Key, toolkit::Texture> textures;
};

ImU32 mix(ImU32 a, ImU32 b, double t) { return style::blend(a, b, t); }
// Turns an opacity of 0 to 1 into an alpha byte: 0.5 gives 127.5, rounded to 128.
ImU32 at(ImU32 colour, double k) { return style::with_alpha(colour, static_cast<unsigned>(std::lround(255 * k))); }


// A small trophy: cup, handles, stem and base.
void paint_trophy(ImDrawList* list, ImVec2 c, float size, ImU32 colour)
{
    // All measures are shares of half the size, so the shape scales as a whole. For size 20 the
    // cup runs from 8 above the centre to 0.5 below it, the stem on to 5 and the base to 7.5.
    const float s = size / 2;
    list->AddRectFilled(ImVec2(c.x - s * 0.55f, c.y - s * 0.8f), ImVec2(c.x + s * 0.55f, c.y + s * 0.05f), colour,
                        s * 0.35f, ImDrawFlags_RoundCornersBottom);
    list->AddCircle(ImVec2(c.x - s * 0.6f, c.y - s * 0.45f), s * 0.25f, colour, 12, std::max(1.0f, s * 0.12f));
    list->AddCircle(ImVec2(c.x + s * 0.6f, c.y - s * 0.45f), s * 0.25f, colour, 12, std::max(1.0f, s * 0.12f));
    list->AddRectFilled(ImVec2(c.x - s * 0.1f, c.y), ImVec2(c.x + s * 0.1f, c.y + s * 0.5f), colour);
    list->AddRectFilled(ImVec2(c.x - s * 0.45f, c.y + s * 0.5f), ImVec2(c.x + s * 0.45f, c.y + s * 0.75f), colour, 1);
}

void paint_lock_badge(ImDrawList* list, ImVec2 corner)
{
    constexpr float b = 7.5f;
    // The centre lies 3 inside the corner but the radius is 7.5, so the badge reaches 4.5 beyond
    // the icon's right and bottom edges. Callers need that much room inside the clip area.
    const ImVec2 c(corner.x - 3, corner.y - 3);
    list->AddCircleFilled(c, b, style::card);
    list->AddCircle(c, b, style::outline, 0, 1);
    const float bw = 0.475f * b, bh = 0.36f * b, below = 0.22f * b;
    list->AddRectFilled(ImVec2(c.x - bw, c.y + below - bh), ImVec2(c.x + bw, c.y + below + bh), style::text_secondary, 2);
    const ImVec2 sc(c.x, c.y - 0.12f * b);
    const float r = 0.32f * b;
    ImVec2 points[11];
    // Eleven points from 180 to 360 degrees in steps of 18. Screen y grows downwards and the sine
    // is negative there, so the arc bulges up: i = 5 is the top, at sc.y - r.
    for (int i = 0; i <= 10; ++i) {
        const double a = std::numbers::pi * (1.0 + i / 10.0);
        points[i] = ImVec2(sc.x + r * static_cast<float>(std::cos(a)), sc.y + r * static_cast<float>(std::sin(a)));
    }
    list->AddPolyline(points, 11, style::text_secondary, ImDrawFlags_None, 1.3f);
}

} // namespace

const toolkit::Texture* load_icon(const launcher::LauncherApp& app, const toolkit::Context& ctx,
                                  const launcher::LibraryEntry& entry, const std::string& icon, ui::Actions& actions)
{
    return load_icon(launcher::core_view(app), ctx, entry, icon, actions);
}

const toolkit::Texture* load_icon(const launcher::CoreView& core, const toolkit::Context& ctx,
                                  const launcher::LibraryEntry& entry, const std::string& icon, ui::Actions& actions)
{
    // An unusable name is turned away before it can reach a key, a request or a texture name.
    if (!usable_icon_name(icon)) return nullptr;
    const Key key{entry.app.id, icon};
    const IconLook look = icon_look(key.first, key.second);
    // An unknown icon leads to a request each frame until the look becomes known, and without
    // GitLab access to none at all. A known look without an image ends below without a new
    // request.
    if (!look.known) {
        if (core.gitlab_access) actions.push_back(launcher::UiAction::LoadAchievementIcon{key.first, key.second});
        return nullptr;
    }
    if (!look.image) return nullptr;
    static const toolkit::Id id = toolkit::make_id("achievement-icons");
    // The map lives in the context's memory under a fixed ID, so both overloads and all callers
    // share one texture per app and file name.
    auto& textures = ctx.memory().temp_or<IconTextures>(id).textures;
    auto made = textures.find(key);
    if (made == textures.end()) {
        toolkit::Texture texture;
        if (auto t = ctx.create_texture(fmt::format("achievement:{}:{}", key.first, key.second), *look.image))
            texture = std::move(*t);
        // Stored even when creation failed; the empty texture then yields null at the return. The
        // pointer handed out is valid only while this entry stays in the map.
        made = textures.emplace(key, std::move(texture)).first;
    }
    return made->second ? &made->second : nullptr;
}

void paint_icon(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect square, const social::Achievement& a,
                const toolkit::Texture* texture)
{
    const float w = square.width();
    // The corner radius is 16% of the width, cut to a whole number and capped at 255: a square of
    // 46 gives 7.36, so 7.
    const float r = static_cast<float>(std::min(255, static_cast<int>(0.16f * w)));
    const ImVec2 c = square.center();
    // This case comes first so that a hidden achievement's picture stays covered even when its
    // texture is already loaded.
    if (a.hidden && !a.unlocked) {
        list->AddRectFilled(square.min, square.max, style::card, r);
        list->AddRect(square.min, square.max, at(style::text_dim, 0.5), r, 0, 1);
        const toolkit::FontId font = ui::bold_font(square.height() / 2);
        const ImVec2 ts = ui::text_size(ctx, "?", font);
        ui::paint_text(ctx, list, ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), "?", font, style::text_dim);
        return;
    }
    // Null and an empty texture are treated alike: both fall through to the drawn medal below.
    if (texture && *texture) {
        if (a.unlocked) {
            list->AddImageRounded(texture->id(), square.min, square.max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE, r);
            list->AddRect(square.min, square.max, at(style::achievement_gold, 0.8), r, 0, 1.5f);
            return;
        }
        // The image is multiplied by the tint, so a locked icon needs no second texture; the
        // unlocked one uses white, which leaves it unchanged.
        list->AddImageRounded(texture->id(), square.min, square.max, ImVec2(0, 0), ImVec2(1, 1),
                              style::locked_icon, r);
        paint_lock_badge(list, square.max);
        return;
    }
    // The fallback medal scales with the square: a width of 46 gives big = 23 and inner = 19.78.
    const float big = w / 2;
    const float inner = 0.86f * big;
    if (a.unlocked) {
        list->AddCircleFilled(c, big, at(style::achievement_gold, 0.10));
        list->AddCircleFilled(c, inner, mix(style::panel, style::medal_gold, 0.22));
        list->AddCircleFilled(ImVec2(c.x, c.y + 0.06f * inner), 0.9f * inner, mix(style::panel, style::medal_gold, 0.12));
        list->AddCircle(c, inner - 0.5f, style::medal_gold, 0, std::max(0.09f * inner, 1.0f));
        paint_trophy(list, c, 0.56f * inner, style::medal_gold);
        return;
    }
    list->AddCircleFilled(c, inner, style::card);
    list->AddCircle(c, inner - 0.5f, at(style::text_dim, 0.6), 0, 1);
    paint_trophy(list, c, 0.48f * big, at(style::text_dim, 0.8));
    paint_lock_badge(list, square.max);
}

void paint_progress_bar(ImDrawList* list, toolkit::Rect rect, ImU32 colour, float fraction)
{
    const float h = rect.height();
    const float r = static_cast<float>(std::min(255, static_cast<int>(h / 2)));
    list->AddRectFilled(rect.min, rect.max, style::card, r);
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    // At zero the empty track is all there is; without this return the minimum width below would
    // show progress.
    if (f <= 0) return;
    // The fill is at least as wide as the bar is high, so its round ends fit, and no wider than
    // the track. For a bar of 200 by 6, 1% would be 2 wide and is drawn as 6.
    const float w = std::min(rect.width(), std::max(f * rect.width(), h));
    const ImVec2 end(rect.min.x + w, rect.max.y);
    list->AddRectFilled(rect.min, end, at(colour, 0.85), r);
    // A faint white layer over the upper half of the fill gives it a gloss; only the top corners
    // are rounded to match.
    list->AddRectFilled(rect.min, ImVec2(end.x, rect.min.y + h / 2), style::with_alpha(style::white, 28), r,
                        ImDrawFlags_RoundCornersTop);
}

} // namespace achievements
