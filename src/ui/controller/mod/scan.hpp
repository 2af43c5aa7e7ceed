#pragma once
// Where pad focus may go: the widgets of the last pass that can be clicked and focused, with
// where they lie, and the choices made from them (the spatial neighbour, the fallback target).

#include <optional>
#include <string_view>
#include <vector>

#include "ui/controller/mod/pad_ui.hpp"
#include "ui/toolkit/focus.hpp"

namespace controller {

// No area: a width or height that is not positive.
inline bool empty_rect(const toolkit::Rect& r) { return !(r.max.x > r.min.x) || !(r.max.y > r.min.y); }

struct FocusCandidate {
    toolkit::Id layer = 0;
    toolkit::LayerOrder order = toolkit::LayerOrder::Middle;
    WidgetId widget = 0;
    toolkit::Rect rect;    // screen points
    toolkit::Rect visible; // where it can be interacted with
    bool covered = false;  // another layer lies over its centre
};

struct PadScan {
    std::vector<FocusCandidate> candidates; // in drawing order
    std::optional<WidgetId> focused;
    std::optional<toolkit::Id> top_foreground;
    bool modal_open = false;
    bool popup_open = false;

    const FocusCandidate* find(WidgetId id) const;
    // Present and not covered.
    const FocusCandidate* valid(std::optional<WidgetId> id) const;
};

PadScan scan_focus_candidates(const toolkit::Context& ctx);

enum class Direction : std::uint8_t { Up = 0, Down = 1, Left = 2, Right = 3 };

// The best candidate in the direction from `from` (closest, weighted by how far off the
// direction it lies, within 45 degrees); with `same_layer`, only candidates of `layer`.
std::optional<WidgetId> spatial_neighbour(const toolkit::Rect& from, Direction direction,
                                          const std::vector<FocusCandidate>& candidates, bool same_layer,
                                          toolkit::Id layer);

// Where pad focus lands when nothing usable has it.
std::optional<WidgetId> pick_focus_target(const toolkit::Context& ctx, const PadScan& scan);

// ---- The stores pages write while drawing -------------------------------------------------
inline constexpr std::string_view prefer_store = "pad-prefer";
inline constexpr std::string_view content_store = "pad-content";
inline constexpr std::string_view sections_store = "pad-sections";
inline constexpr std::string_view sections_on_store = "pad-sections-on";
inline constexpr std::string_view menu_button_store = "pad-menu-button";

struct SectionEntries {
    std::uint64_t frame = 0;
    std::vector<std::pair<WidgetId, bool>> entries; // widget, selected
};

void store_preferred(const toolkit::Context& ctx, WidgetId id);
void store_content_rect(const toolkit::Context& ctx, const toolkit::Rect& rect);
void store_menu_button(const toolkit::Context& ctx, WidgetId id);
void set_sections_on(const toolkit::Context& ctx, bool on);
bool sections_on(const toolkit::Context& ctx);
// Entries of one frame only: one stamped with another frame replaces the list.
void register_section(const toolkit::Context& ctx, WidgetId id, bool selected);

std::optional<WidgetId> stored_preferred(const toolkit::Context& ctx);
std::optional<toolkit::Rect> stored_content_rect(const toolkit::Context& ctx);
std::optional<WidgetId> stored_menu_button(const toolkit::Context& ctx);
std::vector<std::pair<WidgetId, bool>> stored_sections(const toolkit::Context& ctx);

} // namespace controller
