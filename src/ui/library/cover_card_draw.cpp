// The cover card itself: art, glare and shadow over the tilt geometry of ui/cover_card.cpp, the
// corner badges, the name with its star, the status line and the card's clicks.
//
// Sections: status facts; badges and star; the card; interaction.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "ui/art/paint.hpp"
#include "main/core_view.hpp"
#include "presence/presence.hpp"
#include "ui/app_icon.hpp"
#include "ui/art_cache.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/library/favorites.hpp"
#include "ui/library/ratings.hpp"
#include "ui/patch_notes/popup.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint.hpp"
#include "util/text.hpp"

namespace ui {

// ---- Status facts -------------------------------------------------------------------------

StatusFacts status_facts(const launcher::CoreView& core, std::size_t index)
{
    const launcher::LibraryEntry& entry = core.apps[index];
    StatusFacts f;
    const auto& job = entry.job.state;
    // The job state holds one alternative at a time, so at most one of these tests sets f.job.
    // When none matches, f.job is left as it was and counts as "none" below.
    if (std::holds_alternative<launcher::InstallJob::Checking>(job)) f.job = StatusFacts::Job::checking;
    if (const auto* d = std::get_if<launcher::InstallJob::Downloading>(&job)) {
        f.job = StatusFacts::Job::downloading;
        f.fraction = d->fraction;
    }
    if (std::holds_alternative<launcher::InstallJob::Installing>(job)) f.job = StatusFacts::Job::installing;
    if (std::holds_alternative<launcher::InstallJob::Uninstalling>(job)) f.job = StatusFacts::Job::uninstalling;
    if (std::holds_alternative<launcher::InstallJob::Failed>(job)) f.job = StatusFacts::Job::failed;
    // Presence is asked only when no job has claimed the entry, and a failed job counts as one.
    // Stopping wins over running, so the two flags are not set together.
    if (f.job == StatusFacts::Job::none) {
        f.stopping = core.presence.is_stopping(entry.app.id);
        f.running = !f.stopping && core.presence.is_running(entry.app.id);
    }
    f.installed = core.installed_version(index);
    f.builds_fetched = entry.builds_loaded;
    f.no_builds = entry.builds.empty();
    f.build_for_this_machine = entry.newest.has_value();
    f.update_available = core.update_available(entry);
    return f;
}

// Gathers the facts first and lets status_line choose the words and colour from them alone. The
// card calls this for the line under the name, except while a download shows its bar there.
StatusLine app_status_line(const launcher::CoreView& core, std::size_t index)
{
    return status_line(status_facts(core, index));
}

// ---- Badges and star ----------------------------------------------------------------------

Rect card_caption(const toolkit::Context& ctx, ImDrawList* list, ImVec2 top_left, std::string_view text, ImU32 fill)
{
    toolkit::FontId font{bold, 10.5f};
    ImVec2 ts = text_size(ctx, text, font);
    // 7 px of padding left and right, 4 px above and below, matching the text offset further down:
    // a text of 40 by 12 gives a box of 54 by 20. The box is returned so that a caller can place
    // the next caption beside it.
    Rect r{top_left, ImVec2(top_left.x + ts.x + 14, top_left.y + ts.y + 8)};
    list->AddRectFilled(r.min, r.max, fill, 5);
    paint_text(ctx, list, ImVec2(top_left.x + 7, top_left.y + 4), text, font, ui::style::white);
    return r;
}

namespace {

// Drops the fraction toward zero, then clamps: -6.7 becomes -6, and 300.2 within 0 to 255 becomes
// 255. The cast comes before the clamp, so v must be a number that fits an int.
int cut(double v, int lo, int hi) { return std::clamp(static_cast<int>(std::trunc(v)), lo, hi); }

// White light over the card, brightest at L and gone at distance G.
void paint_glare(ImDrawList* list, const CardTilt& tilt)
{
    const Rect& r = tilt.rect;
    float h = tilt.hover;
    ImVec2 c = r.center();
    // The light follows the tilt but stays 8 px inside each edge. That equals the corner radius of
    // the outline, so the centre of the fan stays within the rounded shape.
    ImVec2 l(std::clamp(c.x + 0.5f * r.width() * tilt.offset.x, r.min.x + 8, r.max.x - 8),
             std::clamp(c.y + 0.5f * r.height() * tilt.offset.y, r.min.y + 8, r.max.y - 8));
    // For a card of 150 by 200 the diagonal is 250 and the reach 150. At full hover a point 75 px
    // from the light has k = 0.5 and so alpha 80 * 0.25 = 20. Distances are measured on the flat
    // card and only the finished vertex is projected.
    double g = 0.6 * std::hypot(r.width(), r.height());
    auto vertex = [&](ImVec2 p) {
        double d = std::hypot(p.x - l.x, p.y - l.y);
        double k = std::max(0.0, 1 - d / g);
        int a = cut(80 * h * k * k, 0, 255);
        return toolkit::Vertex{project(tilt, p, 0), ImVec2(0, 0), ui::style::with_alpha(ui::style::white, a)};
    };
    std::vector<ImVec2> outline = rounded_rect_points(r, 8);
    const auto n = static_cast<std::uint32_t>(outline.size());
    std::vector<toolkit::Vertex> vertices;
    // Vertex 0 is the light, followed by four rings of n points, the fourth being the outline
    // itself. The rings between are needed because colour is blended linearly across a triangle
    // while the light falls off with the square of k.
    vertices.push_back(vertex(l));
    for (int k = 1; k <= 4; ++k)
        for (ImVec2 q : outline) vertices.push_back(vertex(ImVec2(l.x + (q.x - l.x) * k / 4, l.y + (q.y - l.y) * k / 4)));
    std::vector<std::uint32_t> indices;
    // Index of point i on a ring counted from 1. With n = 20, point 3 of ring 2 is 1 + 20 + 3 =
    // 24. The modulo turns i = n back into point 0, which closes the ring.
    auto at = [n](int ring, std::uint32_t i) { return 1 + static_cast<std::uint32_t>(ring - 1) * n + i % n; };
    // A fan from the light to the first ring, then two triangles for each four-sided patch between
    // neighbouring rings: 7n triangles in all.
    for (std::uint32_t i = 0; i < n; ++i) indices.insert(indices.end(), {0, at(1, i), at(1, i + 1)});
    for (int ring = 1; ring < 4; ++ring)
        for (std::uint32_t i = 0; i < n; ++i)
            indices.insert(indices.end(), {at(ring, i), at(ring + 1, i), at(ring + 1, i + 1), at(ring, i),
                                           at(ring + 1, i + 1), at(ring, i + 1)});
    toolkit::add_colored_mesh(list, vertices, indices);
}

// The cover's depth map: a ready depth preview's, else the loaded one.
const art::DepthMap* cover_depth(const launcher::LibraryEntry& entry)
{
    const std::size_t k = art::index(art::ArtKind::Cover);
    if (const auto* ready = std::get_if<launcher::DepthPreviewState::Ready>(&entry.previews[k].state))
        return &ready->preview.depth;
    // Null when there is neither a preview nor a loaded map. Otherwise the pointer leads into the
    // entry itself, so it must not be kept beyond a change to that entry.
    return entry.depth[k] ? &*entry.depth[k] : nullptr;
}

// The hovered cover as the depth mesh: 28 rings out to the card's outline, each point pushed
// out by the depth under it.
void paint_depth_cover(ImDrawList* list, const CardTilt& tilt, const toolkit::Texture& texture,
                       const art::DepthMap& depth, ImVec2 tilt_xy)
{
    const Rect& r = tilt.rect;
    const art::CoverWindow crop = art::cover_window(texture.size(), ImVec2(r.width(), r.height()), 0.5f, false);
    art::TiltInputs in;
    in.image = r;
    in.uv = Rect{crop.min, crop.max};
    in.depth = &depth;
    // Strength, angles and scale all grow from the hover amount, so the mesh starts out flat and
    // at its plain size when it takes over from the resting image. At full hover, a tilt of 1
    // gives an angle of pi / 20, or 9 degrees, and the scale is 1.03.
    in.strength = tilt.hover;
    in.card = r;
    in.angle_a = tilt.hover * tilt_xy.x * std::numbers::pi_v<float> / 20;
    in.angle_b = tilt.hover * tilt_xy.y * std::numbers::pi_v<float> / 20;
    in.scale = 1 + 0.03f * tilt.hover;
    const art::CardMesh mesh = art::card_depth_mesh(rounded_rect_points(r, 8), in);
    toolkit::add_mesh(list, texture.id(), mesh.vertices, mesh.indices);
}

} // namespace

// ---- The card -----------------------------------------------------------------------------

CardResult library_cover_card(const CardView& view, const toolkit::Context& ctx, std::size_t index,
                              std::optional<bool> favorite)
{
    const launcher::CoreView& core = view.core;
    const launcher::LibraryEntry& entry = core.apps[index];
    const std::string& id = entry.app.id;
    CardResult result;

    // Without a favorite value the card has no star and no rating, and its name is left uncut.
    const std::optional<ratings::RatingLabel> rating =
        favorite ? ratings::summary_label(core, id) : std::nullopt;
    // Extra height for the rating row. The button, the response rectangle and the status line all
    // have to include it, or clicks and drawing would disagree.
    const float e = rating ? 17.f : 0.f;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    Response& r = result.response;
    // The app id sets this card's "cover-card" apart from the others. Without it the cards would
    // share one ImGui ID, and with it their clicks and animations.
    ImGui::PushID(id.c_str());
    // Released over the card with the primary button, or activated from the keyboard.
    r.clicked = ImGui::InvisibleButton("cover-card", ImVec2(cover_width, cover_height + 52 + e));
    ImGui::PopID();
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    r.rect = Rect{pos, ImVec2(pos.x + cover_width, pos.y + cover_height + 52 + e)};
    // This and the hover and active queries refer to the last item submitted, so they must come
    // before any other widget. The ID is also the key for the hover and tilt animations.
    ImGuiID card_id = ImGui::GetItemID();
    Rect cover{pos, ImVec2(pos.x + cover_width, pos.y + cover_height)};
    float y1 = cover.max.y;

    float h = ctx.animate_bool(card_id, r.hovered, 0.12f);
    ImVec2 target(0, 0);
    ImVec2 pointer = ImGui::GetIO().MousePos;
    // The pointer's offset from the cover's centre, from -1 to 1 on each axis. The button also
    // spans the text below the cover, so the clamp is needed: with a cover 200 px high, a pointer
    // 130 px below the centre gives 1.3, cut to 1. When not hovered the target stays 0 and the
    // card eases back to level.
    if (r.hovered && ImGui::IsMousePosValid(&pointer)) {
        ImVec2 c = cover.center();
        target.x = std::clamp((pointer.x - c.x) / (cover.width() / 2), -1.f, 1.f);
        target.y = std::clamp((pointer.y - c.y) / (cover.height() / 2), -1.f, 1.f);
    }
    ImVec2 tilt_xy(ctx.animate_value(toolkit::make_id(card_id, "tilt-x"), target.x, 0.15f),
                   ctx.animate_value(toolkit::make_id(card_id, "tilt-y"), target.y, 0.15f));
    CardTilt tilt = card_tilt(cover, h, tilt_xy);
    ImDrawList* list = ImGui::GetWindowDrawList();

    // The shadow shifts against the pointer and grows with the hover. From rest to full hover the
    // blur goes from 24 to 42 and the alpha from 60 to 130. The downward offset is 8 at rest, and
    // 14 with the pointer at the bottom edge of the cover. It is painted first so that the art
    // covers it.
    toolkit::Shadow shadow;
    shadow.offset = ImVec2(static_cast<float>(cut(-6.0 * tilt_xy.x * h, -128, 127)),
                           static_cast<float>(cut(8 + 10.0 * h - 4.0 * tilt_xy.y * h, -128, 127)));
    shadow.blur = static_cast<float>(cut(24 + 18.0 * h, 0, 255));
    shadow.color = ui::style::scrim(cut(60 + 70.0 * h, 0, 255));
    toolkit::paint_shadow(list, tilt.rect.min, tilt.rect.max, 8, shadow);

    // Art: with a depth map the hovered cover bulges toward the pointer; without one it pans.
    const toolkit::Texture* cover_art = art_texture(ctx, entry, art::ArtKind::Cover);
    const toolkit::Texture* icon_art = art_texture(ctx, entry, art::ArtKind::Icon);
    // The placeholder is drawn at depth 0, while the icon or initials on top use 22 * h, so the
    // two separate as the hover grows.
    if (!cover_art) {
        paint_tilted_image(list, tilt, tilt.rect, placeholder_texture(ctx, entry), false, 8, 0);
        if (icon_art) {
            float side = tilt.rect.width() / 2;
            ImVec2 c = tilt.rect.center();
            Rect square{ImVec2(c.x - side / 2, c.y - side / 2), ImVec2(c.x + side / 2, c.y + side / 2)};
            paint_tilted_image(list, tilt, square, *icon_art, false, 14, 22 * h);
        } else {
            std::string text = initials_as_written(entry.app.name);
            toolkit::FontId font{bold, 58};
            ImVec2 ts = text_size(ctx, text, font);
            // Only the centre of the initials is projected. The letters themselves are drawn
            // upright and without distortion.
            ImVec2 c = project(tilt, tilt.rect.center(), 22 * h);
            paint_text(ctx, list, ImVec2(c.x - ts.x / 2, c.y - ts.y / 2), text, font, ui::style::with_alpha(ui::style::white, 235));
        }
    } else if (const art::DepthMap* depth = cover_depth(entry); depth && h > 0) {
        paint_depth_cover(list, tilt, *cover_art, *depth, tilt_xy);
    } else {
        // Reached without a depth map, or with one while the card is at rest. Passing !depth keeps
        // the panning to covers that have no map.
        paint_tilted_image(list, tilt, tilt.rect, *cover_art, !depth, 8, 0);
    }
    if (h > 0) paint_glare(list, tilt);

    // A failed job counts as idle here, so the update is still offered after a failure. While
    // another job runs the badge is hidden.
    bool job_idle = entry.job.is<launcher::InstallJob::None>() || entry.job.is<launcher::InstallJob::Failed>();
    if (job_idle && core.update_available(entry)) {
        ImVec2 at = project(tilt, ImVec2(tilt.rect.min.x + 10, tilt.rect.min.y + 10), 0);
        Rect badge = card_caption(ctx, list, at, "UPDATE", style::accent);
        // The notes follow the whole card.
        patch_notes::show_hover_notes({core, view.patch_notes}, ctx, entry, r, tilt.rect,
                                      result.requests);
        if (core.unseen_updates.contains(id))
            card_caption(ctx, list, ImVec2(badge.max.x + 6, badge.min.y), "NEW", style::success);
    }
    const auto& staged = entry.staged;
    // A staged icon counts only when there is no cover, since only then does the card show the
    // icon.
    bool staged_shown = staged[art::index(art::ArtKind::Cover)].has_value() ||
                        (!cover_art && staged[art::index(art::ArtKind::Icon)].has_value());
    if (staged_shown)
        library::preview_badge(ctx, list, project(tilt, ImVec2(tilt.rect.max.x - 10, tilt.rect.max.y - 32), 0));
    ImVec2 pill = project(tilt, ImVec2(tilt.rect.max.x - 10, tilt.rect.min.y + 20), 0);
    players_pill(ctx, list, static_cast<int>(core.presence.players_on(id)), true, pill.x, pill.y);

    // Name and star.
    float y = y1 + 12;
    toolkit::FontId name_font = semibold_font(15);
    // The star's box starts 20 px from the right edge, so cutting the name 26 px short leaves a
    // gap of 6 px.
    std::string name = favorite ? cut_text(ctx, entry.app.name, name_font, cover_width - 26) : entry.app.name;
    paint_text(ctx, list, ImVec2(pos.x, y), name, name_font, style::text);
    // A starred app shows its star at all times; otherwise it appears with the hover and fades in
    // through h. star_rect is set only here, so star_shown must be checked before using it.
    if (favorite && (h > 0 || *favorite)) {
        ImVec2 c(r.rect.max.x - 9, y + 9);
        result.star_rect = Rect{ImVec2(c.x - 11, c.y - 11), ImVec2(c.x + 11, c.y + 11)};
        result.star_shown = true;
        bool over = ImGui::IsMousePosValid(&pointer) && result.star_rect.contains(pointer);
        ImU32 colour = *favorite ? ui::style::favourite_star
                       : over    ? style::text
                                 : style::blend(style::transparent, style::text_secondary, h);
        library::paint_star(list, *favorite, colour, c, 7.5f);
    }

    if (rating) ratings::summary_line(ctx, list, rating->text, ratings::to_imgui(rating->colour), pos.x, y + 21);

    // Status.
    float ys = y + e;
    if (const auto* d = std::get_if<launcher::InstallJob::Downloading>(&entry.job.state)) {
        // The finite test comes first because clamp would let NaN through into the bar's width. A
        // fraction of 0.25 fills a quarter of the cover's width, and a non-finite one leaves the
        // bar empty.
        float f = std::isfinite(d->fraction) ? std::clamp(d->fraction, 0.f, 1.f) : 0.f;
        ImVec2 a(pos.x, ys + 26);
        list->AddRectFilled(a, ImVec2(pos.x + cover_width, ys + 30), style::hover, 2);
        if (f > 0) list->AddRectFilled(a, ImVec2(pos.x + cover_width * f, ys + 30), style::accent, 2);
    } else {
        StatusLine line = app_status_line(core, index);
        paint_text(ctx, list, ImVec2(pos.x, ys + 22), line.text, toolkit::FontId{toolkit::proportional, 12.5f},
                   line.color);
        if (entry.builds_loaded) {
            struct Icon {
                platform::Os os;
                const toolkit::Texture* texture;
            };
            const PlatformIcons& textures = platform_icon_textures(ctx);
            const Icon icons[] = {{platform::Os::Linux, &textures.linux},
                                  {platform::Os::Windows, &textures.windows},
                                  {platform::Os::MacOs, &textures.macos}};
            // Counts only the icons drawn, from the right edge leftward, so a missing platform
            // leaves no gap. With Linux and MacOs builds alone, the centres lie 6 and 24 px from
            // the edge.
            int k = 0;
            for (const Icon& icon : icons) {
                bool any = std::any_of(entry.builds.begin(), entry.builds.end(),
                                       [&](const gitlab::Build& b) { return b.os == icon.os; });
                if (!any) continue;
                ImVec2 c(r.rect.max.x - 6 - 18.f * k, ys + 30);
                ImU32 tint = icon.os == platform::Os::Linux ? style::text : style::text_secondary;
                list->AddImage(icon.texture->id(), ImVec2(c.x - 6, c.y - 6), ImVec2(c.x + 6, c.y + 6), ImVec2(0, 0),
                               ImVec2(1, 1), tint);
                ++k;
            }
        }
    }
    return result;
}

// ---- Interaction --------------------------------------------------------------------------

void cover_card_with_menu(const CardView& view, const toolkit::Context& ctx, std::size_t index,
                          Actions& actions)
{
    const std::string& id = view.core.apps[index].app.id;
    // Read once before drawing, so the star, the click, the tooltip and the menu agree within the
    // frame. The click only queues a request and changes no state here.
    bool starred = view.core.state.favorites.contains(id);
    CardResult card = library_cover_card(view, ctx, index, starred);
    for (UiAction& request : card.requests) actions.push_back(std::move(request));
    ImVec2 pointer = ImGui::GetIO().MousePos;
    // The star is no widget of its own: the whole card is one button, and the pointer's place
    // decides whether a click toggles the star or opens the app.
    bool on_star = card.star_shown && ImGui::IsMousePosValid(&pointer) && card.star_rect.contains(pointer);
    if (card.response.clicked) {
        if (on_star)
            actions.push_back(UiAction::SetFavorite{id, !starred});
        else
            actions.push_back(UiAction::OpenApp{id});
    }
    // The star's box reaches 2 px past the card's right edge, so being on it does not by itself
    // mean the card is hovered.
    if (on_star && card.response.hovered) ImGui::SetTooltip(starred ? "Unstar" : "Star to pin to the sidebar");

    // OpenPopup and BeginPopup must run under the same pushed id to find the same popup, and the
    // app id gives each card a menu of its own.
    ImGui::PushID(id.c_str());
    if (card.response.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) ImGui::OpenPopup("card-menu");
    if (ImGui::BeginPopup("card-menu")) {
        library::card_menu(ctx, actions, id, starred);
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

} // namespace ui
