// The page area of big picture mode: the scrolls that keep the focused item in view, the page's
// texts, its empty state and its items, the focus animation, the pointer's hover and clicks.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "ui/art_cache.hpp"
#include "ui/bigpicture/draw_internal.hpp"
#include "ui/friends/presence.hpp"
#include "ui/kit.hpp"
#include "ui/library/favorites.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/paint.hpp"

namespace bigpicture::draw {

namespace {


// Proportional leaves the switch and shares the regular font with any value that has no case.
toolkit::FontId font_of(const TextBlock& block)
{
    switch (block.family) {
    case FontFamily::Semibold: return semibold(block.size);
    case FontFamily::Bold: return bold(block.size);
    case FontFamily::Proportional: break;
    }
    return regular(block.size);
}

// Clamping before the cast matters: a negative alpha would otherwise wrap to a huge unsigned
// number. black(-5) gives alpha 0.
ImU32 black(int alpha) { return style::scrim(static_cast<unsigned>(std::clamp(alpha, 0, 255))); }

// The card's shadow for focus t.
void lift_shadow(ImDrawList* list, Rect card, float t, float rounding)
{
    toolkit::Shadow s;
    // The shadow drops from 8 at rest to 16 in focus, cut to whole pixels, while the blur goes
    // from 20 to 42 and the alpha from 90 to 160. Halfway, at t = 0.5, that is 12, 31 and 125.
    s.offset = ImVec2(0, static_cast<float>(std::clamp(static_cast<int>(8 + 8 * t), -128, 127)));
    s.blur = 20 + 22 * t;
    s.color = black(static_cast<int>(90 + 70 * t));
    toolkit::paint_shadow(list, card.min, card.max, rounding, s);
}

// The texture cropped to the rectangle's aspect around its centre (the whole texture when its
// size is unknown), tinted.
void image_fill_tinted(ImDrawList* list, Rect r, const toolkit::Texture& texture, ImU32 tint, float rounding)
{
    ui::UvWindow uv;
    if (texture.width() > 0 && texture.height() > 0)
        uv = ui::image_fill_uv(texture.size(), ImVec2(r.width(), r.height()));
    list->AddImageRounded(texture.id(), r.min, r.max, uv.min, uv.max, tint, rounding);
}

// Bounds-checked lookup: an index past the end gives null, and the tile painters then draw
// nothing. The pointer goes into the view's app list, so it must not outlive that list or a change
// to it.
const launcher::LibraryEntry* entry_at(const Frame& f, std::size_t index)
{
    return index < f.view.core.apps.size() ? &f.view.core.apps[index] : nullptr;
}

// Only an Open target carries an app index; every other target gives no value.
std::optional<std::size_t> opened_app(const ItemTarget& target)
{
    if (const auto* open = std::get_if<target::Open>(&target)) return open->app;
    return std::nullopt;
}

void initials_text(const Frame& f, std::string_view name, toolkit::FontId font, ImVec2 anchor, H h, ImU32 colour)
{
    text(f.ctx, f.list, initials(name), font, anchor, h, V::Centre, colour);
}

// Paints back to front: shadow, art, badges, then the texts under the tile. The result is the
// enlarged card, or nothing when the target names no known app, in which case paint_page falls
// back to the item's resting rectangle.
std::optional<Rect> paint_tile(Frame& f, Rect tile, const ItemTarget& target, float t)
{
    const auto index = opened_app(target);
    const launcher::LibraryEntry* entry = index ? entry_at(f, *index) : nullptr;
    if (!entry) return std::nullopt;
    ImDrawList* list = f.list;
    // The card grows by up to 6% about its centre: a tile 200 wide becomes 212 in full focus. The
    // layout's rectangle stays as it is, so neighbours do not move.
    const Rect card = scaled_about_centre(tile, 1 + 0.06f * t);
    const bool installed = f.view.core.installed_version(*index).has_value();
    const std::string& id = entry->app.id;

    lift_shadow(list, card, t, 12);
    if (const toolkit::Texture* cover = ui::art_texture(f.ctx, *entry, art::ArtKind::Cover)) {
        // Art of an app that is not installed is darkened by a grey tint, which brightens with
        // focus: 175 at rest, 215 halfway and 255, no darkening, in full focus.
        const int v = std::min(static_cast<int>(175 + 80 * t), 255);
        image_fill_tinted(list, card, *cover, installed ? style::white : IM_COL32(v, v, v, 255), 12);
    } else {
        ui::paint_image_fill(list, card, ui::placeholder_texture(f.ctx, *entry), 12);
        // Sized by the tile at rest: a size per animation step would fill the font atlas.
        initials_text(f, entry->app.name, bold(0.32f * tile.width()), card.center(), H::Centre,
                      style::with_alpha(style::white, 230));
    }

    const ImVec2 badge_at(card.min.x + 10, card.min.y + 10);
    // One badge at most, as both use the same corner: running wins over an update. UPDATE also
    // needs the install job to be absent or failed, so it does not show while a job is under way.
    if (f.view.core.presence.is_running(id))
        badge_pill(f.ctx, list, "PLAYING", style::success, badge_at);
    else if (f.view.core.update_available(*entry) &&
             (entry->job.is<launcher::InstallJob::None>() || entry->job.is<launcher::InstallJob::Failed>()))
        badge_pill(f.ctx, list, "UPDATE", style::accent, badge_at);

    if (f.view.core.state.favorites.contains(id)) {
        const ImVec2 c(card.max.x - 20, card.min.y + 20);
        list->AddCircleFilled(c, 14, style::scrim(150), 32);
        library::paint_star(list, true, style::favourite_star, c, 8);
    }

    // With no players the pill is left out. Of the 30 added to the text's width, 22 lie before it,
    // for the dot, and 8 after it; the 10 added to the height are split evenly.
    if (const std::size_t n = f.view.core.presence.players_on(id); n > 0) {
        const std::string label = fmt::format("{} playing", n);
        const ImVec2 size = text_size(f.ctx, label, semibold(13));
        const float h = size.y + 10;
        const Rect pill{ImVec2(card.min.x + 10, card.max.y - 10 - h), ImVec2(card.min.x + 10 + size.x + 30, card.max.y - 10)};
        list->AddRectFilled(pill.min, pill.max, style::scrim(170), std::round(h / 2));
        list->AddCircleFilled(ImVec2(pill.min.x + 12, pill.center().y), 4, style::players_dot, 16);
        ui::paint_text(f.ctx, list, ImVec2(pill.min.x + 22, pill.min.y + 5), label, semibold(13), style::text);
    }

    if (const auto* down = std::get_if<launcher::InstallJob::Downloading>(&entry->job.state)) {
        const Rect track{ImVec2(card.min.x + 10, card.max.y - 16), ImVec2(card.max.x - 10, card.max.y - 10)};
        list->AddRectFilled(track.min, track.max, style::scrim(170), 3);
        // std::clamp passes NaN through, so a fraction that is not finite is turned into 0 first,
        // which leaves the track empty.
        const float fraction = std::isfinite(down->fraction) ? std::clamp(down->fraction, 0.0f, 1.0f) : 0.0f;
        if (fraction > 0)
            list->AddRectFilled(track.min, ImVec2(track.min.x + track.width() * fraction, track.max.y),
                                style::accent, 3);
    }

    // The texts are placed from the resting tile, not the scaled card, so they keep their size and
    // left edge. They only slide down, by up to 6, to make way for the card as it grows.
    const float width = tile.width() + 10;
    // An installed app's name starts 60% of the way to white and changes only once t exceeds 0.6;
    // the name of one that is not installed starts at the secondary colour.
    text(f.ctx, list, entry->app.name, semibold(17), ImVec2(tile.min.x, tile.max.y + 14 + 6 * t), H::Left, V::Top,
         mix(style::text_secondary, style::white, std::max(t, installed ? 0.6f : 0.0f)), width);
    const StatusText status = big_picture_tile_status(f.view, *index);
    text(f.ctx, list, status.text, regular(14), ImVec2(tile.min.x, tile.max.y + 38 + 6 * t), H::Left, V::Top,
         colour(status.colour), width);
    return card;
}

// Like paint_tile, gives nothing when the target has no known app. Art is tried in the order hero,
// cover, placeholder, and only the placeholder gets large faint initials.
std::optional<Rect> paint_wide_card(Frame& f, Rect rect, const item::WideCard& wide, const ItemTarget& target,
                                    float t)
{
    const auto index = opened_app(target);
    const launcher::LibraryEntry* entry = index ? entry_at(f, *index) : nullptr;
    if (!entry) return std::nullopt;
    ImDrawList* list = f.list;
    const Rect card = scaled_about_centre(rect, 1 + 0.04f * t);
    lift_shadow(list, card, t, 14);
    const toolkit::Texture* art = ui::art_texture(f.ctx, *entry, art::ArtKind::Hero);
    if (!art) art = ui::art_texture(f.ctx, *entry, art::ArtKind::Cover);
    if (art) {
        ui::paint_image_fill(list, card, *art, 14);
    } else {
        ui::paint_image_fill(list, card, ui::placeholder_texture(f.ctx, *entry), 14);
        initials_text(f, entry->app.name, bold(110), ImVec2(card.max.x - 30, card.center().y), H::Right,
                      style::with_alpha(style::white, 30));
    }
    // Darkens the card from just above its middle down to the bottom edge. It has to come after
    // the art and before the name and version, which it keeps readable.
    ui::vertical_gradient(list, Rect{ImVec2(card.min.x, card.center().y - 10), card.max}, black(0),
                          style::scrim(200));
    // The badge's text is also the switch: exactly "UPDATE" picks the accent colour here and the
    // "is ready" wording below, and any other text counts as the normal case.
    badge_pill(f.ctx, list, wide.badge, wide.badge == "UPDATE" ? style::accent : style::success,
               ImVec2(card.min.x + 14, card.min.y + 14));
    const float width = card.width() - 36;
    text(f.ctx, list, entry->app.name, bold(24), ImVec2(card.min.x + 18, card.max.y - 40), H::Left, V::Bottom,
         style::white, width);
    // Without a known newest version the second line is left out; the name keeps its place 40
    // above the bottom edge either way.
    if (entry->newest) {
        const std::string line = wide.badge == "UPDATE" ? fmt::format("Version {} is ready", entry->newest->version)
                                                        : fmt::format("Version {}", entry->newest->version);
        text(f.ctx, list, line, regular(15), ImVec2(card.min.x + 18, card.max.y - 16), H::Left, V::Bottom,
             style::from_premultiplied(196, 196, 198, 204), width);
    }
    return card;
}

Rect paint_action_card(Frame& f, Rect rect, const item::ActionCard& action, float t)
{
    ImDrawList* list = f.list;
    const Rect card = scaled_about_centre(rect, 1 + 0.04f * t);
    const int v = static_cast<int>(28 + 34 * t);
    // A fully opaque action colour is kept and lightened by up to 14%. With any other alpha the
    // given colour is ignored, and the card gets a translucent white: equal premultiplied channels
    // going from 28 at rest to 62 in focus.
    const ImU32 fill = action.colour.a == 255 ? mix(colour(action.colour), style::white, 0.14f * t)
                                              : style::from_premultiplied(v, v, v, v);
    toolkit::Shadow s;
    s.offset = ImVec2(0, 6);
    s.blur = std::min(10 + 18 * t, 255.0f);
    s.color = black(std::min(static_cast<int>(50 + 60 * t), 255));
    toolkit::paint_shadow(list, card.min, card.max, 12, s);
    list->AddRectFilled(card.min, card.max, fill, 12);
    text(f.ctx, list, action.label, semibold(21), card.center(), H::Centre, V::Centre, style::white);
    return card;
}

Rect paint_star_card(Frame& f, Rect rect, const item::StarCard& star, float t)
{
    const Rect card = scaled_about_centre(rect, 1 + 0.04f * t);
    const int v = static_cast<int>(28 + 34 * t);
    f.list->AddRectFilled(card.min, card.max, style::from_premultiplied(v, v, v, v), 12);
    library::paint_star(f.list, star.favourite, star.favourite ? style::favourite_star : style::white, card.center(),
                        13);
    return card;
}

// Null without a hub; person_picture then draws a disc with initials in place of the avatar.
const hub::Hub* hub_of(Frame& f) { return f.view.core.hub ? &*f.view.core.hub : nullptr; }

// The card's person must be set, since it is dereferenced without a test. The LAN card differs:
// its person is handed on as a pointer, and person_picture accepts null.
Rect paint_friend_card(Frame& f, Rect rect, const item::FriendCard& card_item, float t)
{
    ImDrawList* list = f.list;
    const social::UserSummary& person = *card_item.person;
    const bool online = person.presence.online;
    const Rect card = scaled_about_centre(rect, 1 + 0.03f * t);
    // An online friend's card is slightly brighter, going from 14 to 36 with focus; an offline one
    // goes from 8 to 30.
    const int v = static_cast<int>((online ? 14 : 8) + 22 * t);
    list->AddRectFilled(card.min, card.max, style::from_premultiplied(v, v, v, v), 16);
    const float cy = card.center().y;
    const Rect square{ImVec2(card.min.x + 48 - 30, cy - 30), ImVec2(card.min.x + 48 + 30, cy + 30)};
    person_picture(f.ctx, list, square, hub_of(f), &person, person.display_name, f.wants);
    if (online) {
        const ImVec2 dot(square.max.x - 4.9f, square.max.y - 4.9f);
        // The larger disc, in a colour close to the page's background, is drawn first and leaves a
        // ring of 2 around the dot, which sets it off from the picture.
        list->AddCircleFilled(dot, 9, mix(style::background, style::white, 0.06f), 24);
        list->AddCircleFilled(dot, 7, style::players_dot, 24);
    }
    // The order of the tests matters: activity is optional and is only looked into once it is
    // known to be present.
    const bool joinable = online && person.presence.activity && person.presence.activity->join_target();
    const float x = square.max.x + 18;
    // Room for the JOIN badge is taken from the text's width up front. The text starts 96 from the
    // card's left, so a card 400 wide leaves 212 with the badge and 286 without.
    const float width = card.max.x - x - (joinable ? 92 : 18);
    text(f.ctx, list, person.display_name, semibold(20), ImVec2(x, cy - 12), H::Left, V::Centre,
         online ? style::text : style::text_secondary, width);
    const friends::PresenceLine line = friends::presence_text(f.view.core.apps, person, friends::unix_now());
    text(f.ctx, list, line.text, regular(16), ImVec2(x, cy + 14), H::Left, V::Centre, line.colour, width);
    if (joinable) join_badge(f.ctx, list, card.max.x - 18, cy);
    return card;
}

// A tighter form of the friend card: the picture is 44 wide with a margin of 14, and the text
// starts 72 from the left. The title also supplies the initials when there is no avatar to draw.
Rect paint_lan_card(Frame& f, Rect rect, const item::LanCard& lan, float t)
{
    ImDrawList* list = f.list;
    const Rect card = scaled_about_centre(rect, 1 + 0.02f * t);
    const int v = static_cast<int>(14 + 22 * t);
    list->AddRectFilled(card.min, card.max, style::from_premultiplied(v, v, v, v), 14);
    const float cy = card.center().y;
    const Rect square{ImVec2(card.min.x + 36 - 22, cy - 22), ImVec2(card.min.x + 36 + 22, cy + 22)};
    person_picture(f.ctx, list, square, hub_of(f), lan.person, lan.title, f.wants);
    const float x = square.max.x + 14;
    const float width = card.max.x - x - (lan.joinable ? 86 : 16);
    text(f.ctx, list, lan.title, semibold(18), ImVec2(x, cy - 10), H::Left, V::Centre, style::text, width);
    text(f.ctx, list, lan.subtitle, regular(15), ImVec2(x, cy + 13), H::Left, V::Centre, style::text_secondary, width);
    if (lan.joinable) join_badge(f.ctx, list, card.max.x - 16, cy);
    return card;
}

void paint_text_block(Frame& f, const TextBlock& block)
{
    toolkit::ResolvedFont font = f.ctx.fonts().resolve(font_of(block));
    if (!font.font || block.text.empty()) return;
    // Block positions are in page coordinates; subtracting the scroll moves the texts along with
    // the items.
    const ImVec2 at(f.R.min.x + block.x, f.R.min.y + block.y - f.record.page_scroll);
    // ImGui takes a wrap width of 0 as no wrapping.
    const float wrap = block.wrap.value_or(0.0f);
    const char* begin = block.text.data();
    const char* end = begin + block.text.size();
    const auto paint = [&](ImVec2 pos, ImU32 c) { f.list->AddText(font.font, font.size, pos, c, begin, end, wrap); };
    // The test uses the block's place on the page, not on screen, so scrolling does not switch the
    // halo on or off.
    if (f.layout.app && block.y < f.layout.hero_height) {
        // A soft halo keeps the text readable over the hero art.
        for (int i = 0; i < 8; ++i) {
            // Eight faint copies at steps of 45 degrees on a circle of radius 1.5, all moved down
            // by 1: i = 2 lands at about (0, 2.5). A stronger copy follows straight below, and the
            // real text must come last to lie on top.
            const double a = i * 3.14159265358979323846 / 4;
            paint(ImVec2(at.x + static_cast<float>(1.5 * std::cos(a)), at.y + static_cast<float>(1.5 * std::sin(a)) + 1),
                  black(22));
        }
        paint(ImVec2(at.x, at.y + 1), black(60));
    }
    paint(at, colour(block.colour));
}

} // namespace

// Turns the stored focus position into an item of the current layout. Nothing comes back while the
// focus is outside the page, or when its row or column no longer exists in the layout. The item
// pointer refers into f.layout and is valid only as long as that is.
std::optional<Focused> focused_item(const Frame& f)
{
    if (!f.record.focus_in_page) return std::nullopt;
    const FocusGrid& grid = current_grid(f.record);
    if (grid.row >= f.layout.rows.size()) return std::nullopt;
    const PageRow& row = f.layout.rows[grid.row];
    if (grid.col >= row.items.size()) return std::nullopt;
    return Focused{grid.row, grid.col, &row.items[grid.col]};
}

// Works out where the page and the focused row should be scrolled to, then moves the stored
// scrolls one step closer. paint_page reads these scrolls, so a frame shows the step only if this
// runs first. f.more is set while either still has some way to go.
void update_scroll(Frame& f)
{
    BigPicture& r = f.record;
    const PageLayout& layout = f.layout;
    const float W = f.R.width(), H = f.R.height();
    const FocusGrid& grid = current_grid(r);
    // With the focus outside the page this 0 stands, so the page glides back to its top.
    float target = 0;
    if (r.focus_in_page) {
        target = r.page_scroll;
        if (grid.row < layout.rows.size()) {
            const PageRow& row = layout.rows[grid.row];
            // On an app's page the first row scrolls all the way up, so that the hero area above
            // it shows again.
            if (grid.row == 0 && layout.app) {
                target = 0;
            } else if (!r.details && r.tab == Tab::Home) {
                // Home keeps the focused row at a fixed height, 94 below the top: a row at 594
                // asks for a scroll of 500.
                target = row.top - 94;
            } else {
                float s = r.page_scroll;
                // Scrolls only as far as needed. With H = 1080, a row from 1200 to 1500 must end
                // at 1004, so s becomes 496. The top edge is tested second and so wins when a row
                // is too tall for both limits.
                if (row.bottom - s > H - 76) s = row.bottom - (H - 76);
                if (row.top - s < 96) s = row.top - 96;
                target = s;
            }
            if (row.horizontal && grid.col < row.items.size() && grid.row < r.row_scroll.size()) {
                float& o = r.row_scroll[grid.row];
                float side = o;
                if (grid.col == 0) {
                    // The first column goes back to the very start, not merely to the point where
                    // its item is visible.
                    side = 0;
                } else {
                    const Box& box = row.items[grid.col].rect;
                    // The same least movement sideways: with W = 1920, a box from 1800 to 2000
                    // must end at 1766, so side becomes 234. The left edge is tested last and
                    // takes precedence.
                    if (box.max_x - side > W - 154) side = box.max_x - (W - 154);
                    if (box.min_x - side < 64) side = std::max(box.min_x - 64, 0.0f);
                }
                // The compound assignment always evaluates ease. A short-circuiting || would stop
                // this movement whenever f.more was already true.
                f.more |= ease(o, side, f.k);
            }
        }
    }
    // Content shorter than the screen gives an upper limit of 0. The inner max also keeps that
    // limit from falling below the lower one, which std::clamp requires.
    target = std::clamp(target, 0.0f, std::max(layout.content_height - H, 0.0f));
    f.more |= ease(r.page_scroll, target, f.k);
}

// Gives back where the focused item was painted, enlargement included, or nothing when no item is
// focused or the focused one lies beyond the reach. Pointer input is handled in the same loop as
// painting, so only items near the screen can react to it.
std::optional<Rect> paint_page(Frame& f)
{
    const PageLayout& layout = f.layout;
    const Rect clip = f.page_clip();
    f.list->PushClipRect(clip.min, clip.max, true);
    for (const TextBlock& block : layout.texts) paint_text_block(f, block);
    f.list->PopClipRect();

    if (layout.empty_title) {
        const ImVec2 c = f.R.center();
        text(f.ctx, f.list, *layout.empty_title, bold(32), ImVec2(c.x, c.y - 16), H::Centre, V::Bottom, style::text);
        text(f.ctx, f.list, layout.empty_body, regular(19), c, H::Centre, V::Top, style::text_secondary);
    }

    f.list->PushClipRect(clip.min, clip.max, true);
    // Read once before the loop: a hover that moves the focus below changes the grid at once but
    // is painted from the next frame.
    const std::optional<Focused> focus = focused_item(f);
    // The margin keeps items just off screen in play, because their shadow, enlargement or the
    // texts under a tile can still reach into view.
    const Rect reach{ImVec2(f.R.min.x - 40, f.R.min.y - 100), ImVec2(f.R.max.x + 40, f.R.max.y + 100)};
    const toolkit::Id page_id = toolkit::make_id("bp-page");
    std::optional<Rect> target;
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const PageRow& row = layout.rows[i];
        // A row whose extent lies wholly beyond the reach is passed over without a look at its
        // items: a page of 100,000 friends paints the few rows on screen.
        if (row.bottom > row.top && (row.bottom - f.record.page_scroll + f.R.min.y < reach.min.y ||
                                     row.top - f.record.page_scroll + f.R.min.y > reach.max.y))
            continue;
        // Rows without a stored sideways scroll are painted unshifted.
        const float sideways = i < f.record.row_scroll.size() ? f.record.row_scroll[i] : 0.0f;
        for (std::size_t j = 0; j < row.items.size(); ++j) {
            const PageItem& item = row.items[j];
            Rect screen = rect_of(item.rect);
            const ImVec2 shift(f.R.min.x - sideways, f.R.min.y - f.record.page_scroll);
            screen = {ImVec2(screen.min.x + shift.x, screen.min.y + shift.y),
                      ImVec2(screen.max.x + shift.x, screen.max.y + shift.y)};
            if (!overlaps(screen, reach)) continue;
            const bool focused = focus && focus->row == i && focus->col == j;
            // The id comes from row and column, not from the content, so the focus animation
            // belongs to the position: when the layout changes, another item at the same place
            // takes it over.
            const toolkit::Id id = toolkit::make_id(toolkit::make_id(page_id, i), j);
            const float t = f.ctx.animate_bool(id, focused, 0.16f);

            // Only the part of an item inside the page area takes the pointer: none of it under
            // the top bar or the hints bar.
            ImRect bb(screen.min, screen.max);
            // ClipWithFull squeezes a rectangle that lies wholly outside to zero size instead of
            // turning it inside out, so the size test below rejects it.
            bb.ClipWithFull(ImRect(clip.min, clip.max));
            // While a menu is open the page's items are not registered with ImGui at all, which
            // leaves the pointer to the overlay's rows.
            if (!f.menu_open && bb.GetWidth() > 0 && bb.GetHeight() > 0) {
                bool hovered = false, held = false;
                if (ImGui::ItemAdd(bb, id)) {
                    const bool clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
                    // Hover takes the focus only when the pointer has moved. Otherwise a resting
                    // pointer would pull the focus back each time keys or a pad scroll an item
                    // beneath it.
                    if (hovered && f.pointer_moved && !focused) {
                        FocusGrid& grid = current_grid(f.record);
                        grid.remembered.clear();
                        grid.row = i;
                        grid.col = j;
                        grid.last_col = j;
                        f.record.focus_in_page = true;
                    }
                    if (clicked) f.click = click::ItemClicked{i, j};
                }
            }

            // The painter is chosen at compile time by the item's kind. The last branch tests no
            // type: it serves the LAN card, and a newly added kind would also end up there until
            // it gets a branch of its own.
            std::optional<Rect> painted = std::visit(
                [&](const auto& kind) -> std::optional<Rect> {
                    using K = std::decay_t<decltype(kind)>;
                    if constexpr (std::is_same_v<K, item::Tile>) return paint_tile(f, screen, item.target, t);
                    else if constexpr (std::is_same_v<K, item::WideCard>)
                        return paint_wide_card(f, screen, kind, item.target, t);
                    else if constexpr (std::is_same_v<K, item::ActionCard>) return paint_action_card(f, screen, kind, t);
                    else if constexpr (std::is_same_v<K, item::StarCard>) return paint_star_card(f, screen, kind, t);
                    else if constexpr (std::is_same_v<K, item::FriendCard>) return paint_friend_card(f, screen, kind, t);
                    else return paint_lan_card(f, screen, kind, t);
                },
                item.kind);
            if (focused) target = painted.value_or(screen);
        }
    }
    f.list->PopClipRect();
    return target;
}

} // namespace bigpicture::draw
