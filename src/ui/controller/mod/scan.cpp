/*
 * Turns the widgets recorded in the last pass into a list of places pad focus can go, and picks
 * one of them either by direction or as a fallback. scan_focus_candidates builds the PadScan
 * snapshot, in screen points; spatial_neighbour and pick_focus_target then choose from such a list
 * without touching the widgets again. The second half reads and writes small values in the
 * context's temporary memory under fixed keys. Two of those, the preferred widget and the content
 * rectangle, steer pick_focus_target, so they must be stored before it runs to have an effect.
 */
#include "ui/controller/mod/scan.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "ui/toolkit/context.hpp"

namespace controller {

namespace {

using toolkit::Rect;

// Scales first and then translates, so a translation is in screen points and is not itself scaled:
// x = 10 with scale 2 and translation 5 lands on 25.
Rect mapped(const Rect& r, const toolkit::LayerInfo& layer)
{
    const float s = layer.scale;
    return Rect{ImVec2(r.min.x * s + layer.translation.x, r.min.y * s + layer.translation.y),
                ImVec2(r.max.x * s + layer.translation.x, r.max.y * s + layer.translation.y)};
}

// Exact float equality: a rectangle that differs by even a fraction of a point counts as another
// one.
bool same_rect(const Rect& a, const Rect& b)
{
    return a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x && a.max.y == b.max.y;
}

// The first of the candidates, in reading order: the first row (tops within 12 points of the
// smallest top), then the left-most; ties keep drawing order.
const FocusCandidate* reading_first(const std::vector<const FocusCandidate*>& list)
{
    if (list.empty()) return nullptr;
    float top = list.front()->rect.min.y;
    for (const FocusCandidate* c : list) top = std::min(top, c->rect.min.y);
    const FocusCandidate* best = nullptr;
    for (const FocusCandidate* c : list) {
        // The band is measured from the smallest top and does not chain: with tops 100, 108 and
        // 115 the row holds 100 and 108, although 115 is only 7 below 108.
        if (c->rect.min.y > top + 12.0f) continue;
        if (!best || c->rect.min.x < best->rect.min.x) best = c;
    }
    return best;
}

toolkit::Memory& memory(const toolkit::Context& ctx) { return ctx.memory(); }

} // namespace

// The pointer refers into `candidates`, so it dangles once that vector is changed or destroyed.
const FocusCandidate* PadScan::find(WidgetId id) const
{
    auto it = std::find_if(candidates.begin(), candidates.end(), [&](const FocusCandidate& c) { return c.widget == id; });
    return it == candidates.end() ? nullptr : &*it;
}

// A missing id, an id that is not in the scan and a covered widget all give null, so callers need
// one test only.
const FocusCandidate* PadScan::valid(std::optional<WidgetId> id) const
{
    if (!id) return nullptr;
    const FocusCandidate* c = find(*id);
    return c && !c->covered ? c : nullptr;
}

PadScan scan_focus_candidates(const toolkit::Context& ctx)
{
    PadScan scan;
    // Each layer is looked up once per scan. A layer without information is remembered as an empty
    // optional, and its widgets are skipped.
    std::map<toolkit::Id, std::optional<toolkit::LayerInfo>> layers;
    for (const toolkit::WidgetRecord& w : toolkit::last_widgets()) {
        if (!w.clickable || !w.focusable || !w.enabled || empty_rect(w.rect)) continue;
        // The 8 is compared before mapping, in the layer's own units: in a layer of scale 0.5, a
        // widget that shows 4 points high still passes.
        if (std::min(w.rect.width(), w.rect.height()) < 8.0f) continue;
        auto [it, fresh] = layers.try_emplace(w.layer);
        if (fresh) it->second = toolkit::layer_info(w.layer);
        if (!it->second || !it->second->visible) continue;
        FocusCandidate c;
        c.layer = w.layer;
        c.order = it->second->order;
        c.widget = w.id;
        c.rect = mapped(w.rect, *it->second);
        // A candidate is kept even if this part is empty, as when it is scrolled out of sight.
        // spatial_neighbour may still move to it, while pick_focus_target passes over it.
        c.visible = mapped(w.visible, *it->second);
        const ImVec2 centre = c.rect.center();
        const auto top = toolkit::top_layer_at(toolkit::Point{centre.x, centre.y});
        // Only the centre is tested, so a widget overlapped at its edge stays usable. When no
        // layer is found at the centre, it counts as not covered.
        c.covered = top && *top != w.layer;
        // A widget drawn twice in one pass (the same id) counts once, where it was drawn last.
        auto same = std::find_if(scan.candidates.begin(), scan.candidates.end(),
                                 [&](const FocusCandidate& o) { return o.widget == c.widget; });
        if (same != scan.candidates.end()) scan.candidates.erase(same);
        scan.candidates.push_back(c);
    }
    scan.focused = toolkit::focused_widget();
    scan.top_foreground = toolkit::top_foreground_layer();
    scan.modal_open = toolkit::modal_open();
    scan.popup_open = toolkit::popup_open();
    return scan;
}

std::optional<WidgetId> spatial_neighbour(const Rect& from, Direction direction,
                                          const std::vector<FocusCandidate>& candidates, bool same_layer,
                                          toolkit::Id layer)
{
    // Indexed by the value of Direction, so the rows must keep the order up, down, left, right.
    // Screen y grows downwards, hence -1 for up.
    static constexpr float dirs[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    const float dx = dirs[static_cast<int>(direction)][0], dy = dirs[static_cast<int>(direction)][1];
    const ImVec2 from_centre = from.center();
    std::optional<WidgetId> best;
    float best_score = 0;
    // Offset along one axis, taken as zero when the spans overlap by at least half of the smaller
    // one, so roughly aligned widgets count as straight ahead. From 0..100 to 60..120 the overlap
    // is 40, at least half of 60, giving 0; to 80..140 it is 20, giving the centre distance 110 -
    // 50 = 60.
    auto axis_offset = [](float a_min, float a_max, float b_min, float b_max, float a_c, float b_c) {
        const float overlap = std::max(std::min(a_max, b_max) - std::max(a_min, b_min), 0.0f);
        const float smaller = std::min(a_max - a_min, b_max - b_min);
        return overlap >= smaller / 2 ? 0.0f : b_c - a_c;
    };
    for (const FocusCandidate& c : candidates) {
        if (c.covered) continue;
        if (same_layer && c.layer != layer) continue;
        if (same_rect(c.rect, from)) continue;
        const ImVec2 centre = c.rect.center();
        const float ox = axis_offset(from.min.x, from.max.x, c.rect.min.x, c.rect.max.x, from_centre.x, centre.x);
        const float oy = axis_offset(from.min.y, from.max.y, c.rect.min.y, c.rect.max.y, from_centre.y, centre.y);
        const float dist = std::sqrt(ox * ox + oy * oy);
        // Widgets that overlap enough on both axes have no direction between them, and the
        // division below would be by zero.
        if (!(dist > 0)) continue;
        const float cos = (ox * dx + oy * dy) / dist;
        if (cos < 0.70710677f) continue;
        // Dividing by the squared cosine favours straight moves: 100 points straight ahead scores
        // 100, while 80 points at nearly 45 degrees scores about 160 and loses. On equal scores
        // the one drawn first stays.
        const float score = dist / (cos * cos);
        if (!best || score < best_score) {
            best = c.widget;
            best_score = score;
        }
    }
    return best;
}

// Tries in turn the layer of an open modal or popup, the page's preferred widget, the content
// area, and then the lowest layer order as a whole. Nothing is returned only if no candidate is
// both visible and uncovered.
std::optional<WidgetId> pick_focus_target(const toolkit::Context& ctx, const PadScan& scan)
{
    std::vector<const FocusCandidate*> usable;
    for (const FocusCandidate& c : scan.candidates)
        if (!empty_rect(c.visible) && !c.covered) usable.push_back(&c);
    if (usable.empty()) return std::nullopt;
    auto lowest = usable.front()->order;
    for (const FocusCandidate* c : usable) lowest = std::min(lowest, c->order);
    auto of = [&](auto&& test) {
        std::vector<const FocusCandidate*> out;
        for (const FocusCandidate* c : usable)
            if (test(*c)) out.push_back(c);
        return out;
    };
    if (scan.modal_open || scan.popup_open) {
        std::optional<toolkit::Id> layer;
        if (scan.top_foreground &&
            std::any_of(usable.begin(), usable.end(), [&](const FocusCandidate* c) { return c->layer == *scan.top_foreground; }))
            layer = scan.top_foreground;
        // Reached when the top foreground layer is unknown or has nothing usable. The highest
        // order above the lowest wins, and among equals the one drawn last; if every candidate
        // shares one order, the search goes on as if nothing were open.
        if (!layer) {
            const FocusCandidate* high = nullptr;
            for (const FocusCandidate* c : usable)
                if (c->order > lowest && (!high || c->order >= high->order)) high = c;
            if (high) layer = high->layer;
        }
        if (layer)
            if (const FocusCandidate* c = reading_first(of([&](const FocusCandidate& c) { return c.layer == *layer; })))
                return c->widget;
    }
    // The stored id counts only while its widget is usable in this scan, so one left over from
    // another page is ignored.
    if (auto prefer = stored_preferred(ctx))
        for (const FocusCandidate* c : usable)
            if (c->widget == *prefer) return c->widget;
    if (auto content = stored_content_rect(ctx)) {
        const Rect area = *content;
        // Uses the visible part, not the full rectangle, and counts touching edges as inside.
        const auto touching = of([&](const FocusCandidate& c) {
            return c.order == lowest && c.visible.min.x <= area.max.x && c.visible.max.x >= area.min.x &&
                   c.visible.min.y <= area.max.y && c.visible.max.y >= area.min.y;
        });
        if (const FocusCandidate* c = reading_first(touching)) return c->widget;
    }
    if (const FocusCandidate* c = reading_first(of([&](const FocusCandidate& c) { return c.order == lowest; })))
        return c->widget;
    if (const FocusCandidate* c = reading_first(usable)) return c->widget;
    return std::nullopt;
}

// ---- Stores -------------------------------------------------------------------------------

void store_preferred(const toolkit::Context& ctx, WidgetId id)
{
    memory(ctx).set_temp<WidgetId>(toolkit::make_id(prefer_store), id);
}

void store_content_rect(const toolkit::Context& ctx, const Rect& rect)
{
    memory(ctx).set_temp<Rect>(toolkit::make_id(content_store), rect);
}

void store_menu_button(const toolkit::Context& ctx, WidgetId id)
{
    memory(ctx).set_temp<WidgetId>(toolkit::make_id(menu_button_store), id);
}

void set_sections_on(const toolkit::Context& ctx, bool on)
{
    memory(ctx).set_temp<bool>(toolkit::make_id(sections_on_store), on);
}

// Reads as off until something has been stored.
bool sections_on(const toolkit::Context& ctx)
{
    const bool* on = memory(ctx).temp<bool>(toolkit::make_id(sections_on_store));
    return on && *on;
}

void register_section(const toolkit::Context& ctx, WidgetId id, bool selected)
{
    const std::uint64_t frame = memory(ctx).frame_number();
    // Must stay a reference: the reset and the append below have to reach the stored list, not a
    // copy.
    SectionEntries& list = memory(ctx).temp_or<SectionEntries>(toolkit::make_id(sections_store));
    // The first registration of a frame drops the previous frame's entries, and later ones in that
    // frame append in call order.
    if (list.frame != frame) list = SectionEntries{frame, {}};
    list.entries.emplace_back(id, selected);
}

std::optional<WidgetId> stored_preferred(const toolkit::Context& ctx)
{
    const WidgetId* id = memory(ctx).temp<WidgetId>(toolkit::make_id(prefer_store));
    return id ? std::optional<WidgetId>(*id) : std::nullopt;
}

std::optional<Rect> stored_content_rect(const toolkit::Context& ctx)
{
    const Rect* r = memory(ctx).temp<Rect>(toolkit::make_id(content_store));
    return r ? std::optional<Rect>(*r) : std::nullopt;
}

std::optional<WidgetId> stored_menu_button(const toolkit::Context& ctx)
{
    const WidgetId* id = memory(ctx).temp<WidgetId>(toolkit::make_id(menu_button_store));
    return id ? std::optional<WidgetId>(*id) : std::nullopt;
}

// Returns a copy, which later registrations do not disturb. The frame stamp is not compared here,
// so the entries of the last frame that registered a section are returned even when newer frames
// registered none.
std::vector<std::pair<WidgetId, bool>> stored_sections(const toolkit::Context& ctx)
{
    const SectionEntries* list = memory(ctx).temp<SectionEntries>(toolkit::make_id(sections_store));
    return list ? list->entries : std::vector<std::pair<WidgetId, bool>>{};
}

} // namespace controller
