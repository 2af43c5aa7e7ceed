// The big picture screen: entry fade, backdrop and its accent colour, the hero band, the fades
// and the bottom bar, the top bar with its tabs and clock, the focus highlight, the hints bar and
// the repaint policy. The page area is draw_page.cpp, the menu overlay draw_menu.cpp.

#include "ui/bigpicture/draw.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

#include <imgui.h>
#include <imgui_internal.h>

#include "controllers/wizard.hpp"
#include "main/core_view.hpp"
#include "ui/art/paint.hpp"
#include "ui/art_cache.hpp"
#include "ui/bigpicture/draw_internal.hpp"
#include "ui/bigpicture/ring.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/kit.hpp"
#include "ui/style/placeholder.hpp"
#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/memory.hpp"

namespace bigpicture {

namespace draw {

namespace {


// The colour at alpha 0: gradients toward it fade without darkening on the way.
ImU32 clear_of(ImU32 c) { return c & ~IM_COL32_A_MASK; }

// Packs the bytes as they are, unlike colour(), which converts from premultiplied. It serves the
// eased background, whose alpha is kept at 255.
ImU32 to_colour(const Rgba& c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The app that colours the backdrop: the focused item's if it has one, otherwise the page's own.
// Both indices are checked against the current list, so callers may use the result to index apps
// directly.
std::optional<std::size_t> accent_app(const Frame& f)
{
    if (const auto focused = focused_item(f))
        if (const auto index = app_of(focused->item->target); index && *index < f.view.core.apps.size()) return index;
    if (f.layout.app && *f.layout.app < f.view.core.apps.size()) return f.layout.app;
    return std::nullopt;
}

// Moves the backdrop colour a fraction f.k of the way to its target each frame. The target is the
// lower colour of the app's placeholder gradient, or the plain background without an app.
void ease_background(Frame& f)
{
    ImU32 target = style::background;
    if (const auto index = accent_app(f)) target = ui::placeholder_colors(f.view.core.apps[*index].app.id).second;
    Rgba& c = f.record.background;
    const Rgba before = c;
    const auto step = [&](std::uint8_t& v, int to) {
        // With k at 0.25 a channel at 100 heading for 200 becomes 125, then 144. Rounding ends the
        // movement: once a step is under half a unit the value stays where it is.
        v = static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v + (to - v) * f.k)), 0, 255));
    };
    step(c.r, static_cast<int>((target >> IM_COL32_R_SHIFT) & 0xff));
    step(c.g, static_cast<int>((target >> IM_COL32_G_SHIFT) & 0xff));
    step(c.b, static_cast<int>((target >> IM_COL32_B_SHIFT) & 0xff));
    c.a = 255;
    // Another frame is wanted only if a byte changed, so the repaints stop once the colour has
    // settled.
    if (!(c == before)) f.more = true;
}

// Paints the art band behind an app's page, using the first of hero, cover or placeholder that has
// a texture, then darkens its left side and blends its lower part into the backdrop. A page
// without an app has no band.
void paint_hero(Frame& f)
{
    if (!f.layout.app || *f.layout.app >= f.view.core.apps.size()) return;
    const launcher::LibraryEntry& entry = f.view.core.apps[*f.layout.app];
    const Rect& R = f.R;
    ImDrawList* list = f.list;
    // The band moves at 0.55 of the page's scroll, so it lags behind the items: a scroll of 200
    // lifts it by 110.
    const float top = R.min.y - 0.55f * f.record.page_scroll;
    const float bottom = top + f.layout.hero_height + 40;
    const Rect band{ImVec2(R.min.x, top), ImVec2(R.max.x, bottom)};
    // Scrolling lifts the band above the panel's top edge, so it is clipped to the panel. The clip
    // must be popped before returning, or it would apply to everything painted after it.
    list->PushClipRect(R.min, R.max, true);
    if (const toolkit::Texture* hero = ui::art_texture(f.ctx, entry, art::ArtKind::Hero)) {
        art::paint_cover(list, f.ctx, band, entry, *hero, 0, 0, 0.35f);
    } else if (const toolkit::Texture* cover = ui::art_texture(f.ctx, entry, art::ArtKind::Cover)) {
        art::paint_cover(list, f.ctx, band, entry, *cover, 0, 0, 0.35f);
        list->AddRectFilled(band.min, band.max, style::scrim(120));
    } else {
        ui::paint_image_fill(list, band, ui::placeholder_texture(f.ctx, entry), 0);
        text(f.ctx, list, initials(entry.app.name), bold(260), ImVec2(R.max.x - 90, band.center().y), H::Right,
             V::Centre, style::with_alpha(style::white, 22));
    }
    const ImU32 shade = style::scrim(170);
    // The corners run from top left clockwise, so the two left ones carry the shade and it fades
    // out at 62% of the width, keeping the left side dark under the page's texts.
    list->AddRectFilledMultiColor(band.min, ImVec2(R.min.x + 0.62f * R.width(), bottom), shade, clear_of(shade),
                                  clear_of(shade), shade);
    // reach is how far down the backdrop's glow the band ends; the glow fades out over the same
    // 0.9 of the height. In a panel 1000 high, a band ending at 450 gives 0.5 and a weight of
    // 0.275, which is the glow's opacity there. The band's lower edge thus meets the backdrop
    // without a seam, and the two formulas must change together.
    const float reach = std::clamp((bottom - R.min.y) / (0.9f * R.height()), 0.0f, 1.0f);
    const ImU32 fade_to = mix(style::background, to_colour(f.record.background), (1 - reach) * 0.55f);
    ui::vertical_gradient(list, Rect{ImVec2(R.min.x, top + 0.45f * (bottom - top)), band.max}, clear_of(fade_to),
                          fade_to);
    list->PopClipRect();
}

// Painted after the page so that scrolled items fade out under the bars. The page clip starts at
// 70 while the top shade reaches 106, so items dim over those 36 pixels. The solid bottom bar is
// 54 high, the same height the clip leaves free.
void paint_bars(Frame& f)
{
    const Rect& R = f.R;
    const ImU32 top = style::with_alpha(style::background, 235);
    const ImU32 bar = style::from_premultiplied(16, 16, 17, 247);
    ui::vertical_gradient(f.list, Rect{R.min, ImVec2(R.max.x, R.min.y + 106)}, top, clear_of(top));
    ui::vertical_gradient(f.list, Rect{ImVec2(R.min.x, R.max.y - 88), ImVec2(R.max.x, R.max.y - 54)}, clear_of(bar), bar);
    f.list->AddRectFilled(ImVec2(R.min.x, R.max.y - 54), R.max, bar);
}

// The top bar; the current tab's pill when it holds the highlight.
std::optional<Rect> paint_top_bar(Frame& f)
{
    const Rect& R = f.R;
    ImDrawList* list = f.list;
    const float y0 = R.min.y + 38;
    const Rect left_chip = key_chip(f.ctx, list, f.controller ? "LB" : "Q", R.min.x + 64, y0);
    std::optional<Rect> target;
    // x is the left edge of the next pill. A pill is its label plus 18 on each side, with 6
    // between pills: a label 64 wide gives a pill of 100, and the next one starts 106 further on.
    float x = left_chip.max.x + 14;
    float last_right = x;
    const toolkit::Id tab_id = toolkit::make_id("bp-tab");
    for (std::size_t i = 0; i < tab_count; ++i) {
        const Tab tab = static_cast<Tab>(i);
        const char* label = tab_label(tab);
        const ImVec2 size = text_size(f.ctx, label, semibold(21));
        const Rect pill{ImVec2(x, y0 - 21), ImVec2(x + size.x + 36, y0 + 21)};
        const bool current = f.record.tab == tab;
        if (current)
            list->AddRectFilled(pill.min, pill.max, style::with_alpha(style::white, f.record.details ? 18 : 34), 21);
        text(f.ctx, list, label, semibold(21), pill.center(), H::Centre, V::Centre,
             current ? style::white : style::text_secondary);
        const ImGuiID id = toolkit::make_id(tab_id, i);
        const ImRect bb(pill.min, pill.max);
        if (ImGui::ItemAdd(bb, id)) {
            bool hovered = false, held = false;
            // ButtonBehavior comes first in the condition so that it runs even under an open menu,
            // where only the resulting click is dropped.
            if (ImGui::ButtonBehavior(bb, id, &hovered, &held) && !f.menu_open) f.click = click::TabClicked{i};
        }
        // The pill takes the highlight only on a tab's own page while the focus is outside the
        // items; otherwise the caller keeps the page's rectangle.
        if (!f.record.details && current && !f.record.focus_in_page) target = pill;
        last_right = pill.max.x;
        x = pill.max.x + 6;
    }
    key_chip(f.ctx, list, f.controller ? "RB" : "E", last_right + 14, y0);

    float x1 = R.max.x - 64;
    if (f.view.core.hub && f.view.core.hub->is_active()) {
        if (const auto me = f.view.core.hub->me()) {
            const Rect square{ImVec2(x1 - 42, y0 - 21), ImVec2(x1, y0 + 21)};
            friends::draw_avatar(f.ctx, list, square, *f.view.core.hub, me->user, me->user.avatar_frame, false, f.wants);
            const ImVec2 dot(x1 - 3.5f, y0 + 17.5f);
            // The larger circle in the background colour leaves a rim of 2 pixels that sets the
            // dot off from the picture.
            list->AddCircleFilled(dot, 7, style::background, 24);
            list->AddCircleFilled(dot, 5, style::players_dot, 24);
            // The picture takes 42 and the gap 18, so the clock moves left only when a picture was
            // painted.
            x1 -= 60;
        }
    }
    text(f.ctx, list, local_clock_text(), semibold(21), ImVec2(x1, y0), H::Right, V::Centre, style::text);
    return target;
}

// Eases the stored box toward the target and paints the pulsing ring around it. The box lives in
// the record, so the movement carries over from frame to frame.
void paint_highlight(Frame& f, const std::optional<Rect>& target)
{
    auto& h = f.record.highlight;
    if (!target) {
        // Forgetting the box makes the next target take the highlight at once instead of having it
        // slide in from an old place.
        h.reset();
        return;
    }
    if (!h) {
        h = Box{target->min.x, target->min.y, target->max.x, target->max.y};
    } else {
        bool moving = false;
        // All four edges must ease on every frame. A short-circuiting "or" would skip the
        // remaining edges as soon as one was still moving.
        moving |= ease(h->min_x, target->min.x, f.k);
        moving |= ease(h->min_y, target->min.y, f.k);
        moving |= ease(h->max_x, target->max.x, f.k);
        moving |= ease(h->max_y, target->max.y, f.k);
        f.more |= moving;
    }
    // Under an open menu the box still follows its target, but no ring is painted and no pulse
    // frames are asked for.
    if (f.menu_open) return;
    // Only an item's ring is clipped to the page area, which keeps it off the bars. The tab pills
    // end 59 below the top and the clip starts at 70, so clipping would hide a tab's ring
    // entirely.
    const bool clipped = f.record.focus_in_page;
    if (clipped) {
        const Rect clip = f.page_clip();
        f.list->PushClipRect(clip.min, clip.max, true);
    }
    {
        // The pulse changes the ring's colours on every frame, and nothing else.
        toolkit::AnimatedArea pulsing(f.list);
        focus_ring(f.ctx, f.list, grown(rect_of(*h), 5), pulse(ImGui::GetTime()),
                   ImGui::GetIO().DisplayFramebufferScale.x);
    }
    if (clipped) f.list->PopClipRect();
    // The pulse needs only about 30 frames a second, so it asks for a delayed frame rather than
    // setting f.more, which would ask for one at once.
    f.ctx.request_repaint_after(std::chrono::milliseconds(33));
}

// The hints are laid out from the right edge inward, last one first, so they still read first to
// last from left to right.
void paint_hints(Frame& f)
{
    const Rect& R = f.R;
    const float y2 = R.max.y - 28;
    text(f.ctx, f.list, left_hint_text(f), regular(15), ImVec2(R.min.x + 64, y2), H::Left, V::Centre, style::text_dim);
    const std::vector<Hint> list = hints(f);
    float x = R.max.x - 64;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const Rect label =
            text(f.ctx, f.list, it->label, semibold(17), ImVec2(x, y2), H::Right, V::Centre, style::text);
        x = label.min.x - 10;
        // The glyph goes left of its label, and its returned edge less a gap of 30 is where the
        // next label ends.
        x = button_glyph(f.ctx, f.list, it->button, f.controller, x, y2) - 30;
    }
}

// Every vertex painted since `start` at the frame's opacity.
void fade_vertices(ImDrawList* list, int start, float opacity)
{
    // Scales only the alpha: 200 at opacity 0.5 becomes 100. The caller must take `start` from the
    // same list before painting, and call this after the last paint.
    for (int i = start; i < list->VtxBuffer.Size; ++i) {
        ImU32& c = list->VtxBuffer[i].col;
        const auto a = static_cast<ImU32>(std::lround(((c >> IM_COL32_A_SHIFT) & 0xff) * opacity));
        c = (c & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
    }
}

} // namespace

std::string left_hint_text(const Frame& f)
{
    // A running wizard decides the text before the controller does, since its keys replace the
    // usual ones.
    if (f.view.running_wizard())
        return controllers::at_review(*f.view.running_wizard()) ? "Enter saves · Backspace goes back · Esc cancels"
                                                     : "S skips · Backspace goes back · Esc cancels";
    return f.controller ? "🎮  Controller connected" : "Arrow keys to move · Enter to select";
}

// The first state that applies decides: wizard, menu, item focus, then tabs. This follows what is
// on top, so the hints match what the buttons act on.
std::vector<Hint> hints(const Frame& f)
{
    std::vector<Hint> out;
    const BigPicture& r = f.record;
    if (f.view.running_wizard()) {
        // Before the review step the wizard offers no button hints; the left text names its keys.
        if (!controllers::at_review(*f.view.running_wizard())) return out;
        return {{"Save", Button::Select}, {"Back", Button::Back}};
    }
    if (r.menu) {
        const MenuRow* row = r.menu->selected_row();
        if (row && (row->kind == RowKind::Volume || row->kind == RowKind::Setting))
            out.push_back({"Adjust", Button::Adjust});
        out.push_back({"Select", Button::Select});
        // Without `outside` the label is "Close". With it, the menu's top level without a scope
        // says "Back to game", and a submenu or a scoped menu says "Back".
        std::string back = !r.outside                                            ? "Close"
                           : r.menu->scope.kind == SettingsScope::Kind::None && !r.menu->submenu ? "Back to game"
                                                                                 : "Back";
        out.push_back({std::move(back), Button::Back});
        return out;
    }
    if (r.focus_in_page) {
        const std::optional<Focused> focused = focused_item(f);
        // The focus can point at an item that no longer exists; leaving the page and opening the
        // menu still work then.
        if (!focused) return {{"Back", Button::Back}, {"Menu", Button::Menu}};
        const ItemTarget& target = focused->item->target;
        // Names what Select does for each kind of target. An empty result leaves the Select hint
        // out, as for an app index past the list, a tile that only shows a status or a LAN game
        // that cannot be joined.
        std::optional<std::string> primary = std::visit(
            [&](const auto& t) -> std::optional<std::string> {
                using T = std::decay_t<decltype(t)>;
                if constexpr (std::is_same_v<T, target::Open> || std::is_same_v<T, target::Details>) return "Open";
                else if constexpr (std::is_same_v<T, target::Primary>) {
                    if (t.app >= f.view.core.apps.size()) return std::nullopt;
                    switch (pages::tile_action_label(f.view.core, t.app).kind) {
                    case TileAction::Kind::Play: return "Play";
                    case TileAction::Kind::Stop: return "Stop";
                    case TileAction::Kind::Install: return "Install";
                    case TileAction::Kind::Status: return std::nullopt;
                    }
                    return std::nullopt;
                } else if constexpr (std::is_same_v<T, target::Update>) return "Update";
                else if constexpr (std::is_same_v<T, target::Favorite>) return "Favorite";
                else if constexpr (std::is_same_v<T, target::JoinFriend>) return "Join";
                else if constexpr (std::is_same_v<T, target::JoinLan>)
                    return t.join ? std::optional<std::string>("Join") : std::nullopt;
                else return "Select";
            },
            target);
        if (primary) out.push_back({std::move(*primary), Button::Select});
        out.push_back({"Back", Button::Back});
        // Favorite and Options need an app to act on, so other targets do not show them.
        if (app_of(target)) {
            out.push_back({"Favorite", Button::Favorite});
            out.push_back({"Options", Button::Options});
        }
        out.push_back({"Menu", Button::Menu});
        return out;
    }
    return {{"Select", Button::Select}, {"Menu", Button::Menu}};
}

bool controller_in_use(const View& view) { return view.pads && !view.pads->connected_pads().empty(); }

} // namespace draw

namespace draw {
namespace {

// The frame's shared state for painting into the current window, which covers the screen.
Frame frame_in_window(const View& view, const toolkit::Context& ctx, BigPicture& record,
                      const PageLayout& layout)
{
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    // The frame holds references to the arguments, so it must not outlive the draw call that made
    // it.
    Frame f{ctx, view, record, layout};
    f.list = ImGui::GetWindowDrawList();
    f.R = Rect{pos, ImVec2(pos.x + size.x, pos.y + size.y)};
    // The smoothing factor comes from the time since the last frame, so that easing does not
    // depend on the frame rate alone.
    f.k = smoothing(ImGui::GetIO().DeltaTime);
    f.controller = controller_in_use(view);
    f.menu_open = record.menu.has_value() || (view.running_wizard() != nullptr);
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    f.pointer_moved = delta.x != 0 || delta.y != 0;
    f.click = click::Nothing{};
    return f;
}

// Worked out from the entry time in the record, so the panel and a separate overlay window fade in
// together.
float entry_fade(const toolkit::Context& ctx, const BigPicture& record)
{
    return entry_opacity(std::chrono::duration<float>(ctx.now() - record.entered_at).count());
}

} // namespace
} // namespace draw

// Later steps paint over earlier ones, so their order is also the stacking order. One click is
// returned per frame, and a later part's click replaces an earlier one's.
BigPictureClick draw_big_picture(const View& view, const toolkit::Context& ctx, BigPicture& record,
                                 const PageLayout& layout, OverlayPlace overlay, ui::Actions* wants)
{
    using namespace draw;
    Frame f = frame_in_window(view, ctx, record, layout);
    ImDrawList* list = f.list;
    // Taken before anything is painted, so that the entry fade covers the whole screen but not
    // what the list already held.
    const int first_vertex = list->VtxBuffer.Size;

    // 1. The entry fade.
    const float opacity = entry_fade(ctx, record);
    if (opacity < 1) f.more = true;

    // 2. A new page starts at its top.
    std::pair<Tab, std::optional<std::string>> key{record.tab, std::nullopt};
    if (record.details) key.second = record.details->app_id;
    // The key pairs the tab with the app whose details are open, so going from one app's details
    // to another's also starts at the top.
    if (record.last_view != key) {
        record.last_view = key;
        record.page_scroll = 0;
        record.row_scroll.clear();
    }
    // Gives each row of this layout a scroll value, new ones at 0, before update_scroll works on
    // the rows.
    record.row_scroll.resize(layout.rows.size(), 0.0f);

    // Both come before any painting: the hero's place depends on the page scroll, and the glow and
    // the hero's fade read the eased colour.
    update_scroll(f);   // 3
    ease_background(f); // 4

    // 5. The backdrop.
    list->AddRectFilled(f.R.min, f.R.max, ui::style::background);
    const Rgba& bg = record.background;
    // Scaling all four premultiplied channels gives the colour at 55% opacity: (100, 200, 0, 255)
    // becomes (55, 110, 0, 140).
    const ImU32 glow = ui::style::from_premultiplied(
        static_cast<int>(std::lround(bg.r * 0.55)), static_cast<int>(std::lround(bg.g * 0.55)),
        static_cast<int>(std::lround(bg.b * 0.55)), static_cast<int>(std::lround(bg.a * 0.55)));
    ui::vertical_gradient(list, Rect{f.R.min, ImVec2(f.R.max.x, f.R.min.y + 0.9f * f.R.height())}, glow,
                          clear_of(glow));

    paint_hero(f);                                   // 6
    std::optional<Rect> target = paint_page(f);      // 7
    paint_bars(f);                                   // 8
    if (std::optional<Rect> tab = paint_top_bar(f)) // 9
        target = tab;
    paint_highlight(f, target); // 10
    // 11, 12: the overlay and the hints over it, unless they come later in their own window.
    if (!f.menu_open || overlay == OverlayPlace::InPanel) {
        if (f.menu_open) paint_overlay(f);
        paint_hints(f);
    }

    if (opacity < 1) fade_vertices(list, first_vertex, opacity);
    // 13. Another frame while something moves; the clock at least every 20 s.
    if (f.more) ctx.request_repaint();
    ctx.request_repaint_after(std::chrono::seconds(20));
    if (wants) std::move(f.wants.begin(), f.wants.end(), std::back_inserter(*wants));
    return f.click;
}

// Builds its own frame because the draw list and rectangle are those of the overlay's window.
// Scrolls, backdrop and highlight were already advanced by draw_big_picture and are left alone, so
// nothing eases twice in a frame.
BigPictureClick draw_big_picture_overlay(const View& view, const toolkit::Context& ctx, BigPicture& record,
                                         const PageLayout& layout)
{
    using namespace draw;
    Frame f = frame_in_window(view, ctx, record, layout);
    if (!f.menu_open) return f.click;
    const int first_vertex = f.list->VtxBuffer.Size;
    paint_overlay(f);
    paint_hints(f);
    // The panel's fade reaches only the vertices of its own list, so this window has to fade its
    // own.
    if (const float opacity = entry_fade(ctx, record); opacity < 1) {
        fade_vertices(f.list, first_vertex, opacity);
        f.more = true;
    }
    if (f.more) ctx.request_repaint();
    return f.click;
}

} // namespace bigpicture
