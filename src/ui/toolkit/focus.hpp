#pragma once
// What keyboard and pad navigation need of the toolkit: the record of every interactive widget
// drawn in the last pass (its rectangle, where it can be used, its layer and role), the layers
// (windows) with their order and visibility, the keyboard focus read and set by widget id, and
// whether a text field is being typed in or a popup or modal is open. UI thread only.

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/raw_input.hpp"
#include "ui/toolkit/rect.hpp"

namespace toolkit {

// The five orders layers are painted in, lowest first: the main panels, other windows, popups
// and menus, tooltips, and the debug layer.
enum class LayerOrder : std::uint8_t { Background = 0, Middle = 1, Foreground = 2, Tooltip = 3, Debug = 4 };

enum class Role : std::uint8_t { Other, Slider, TextField };

struct WidgetRecord {
    Id id = 0;
    Id layer = 0;       // the root window that holds it
    LayerOrder order = LayerOrder::Middle;
    Rect rect;          // in screen points
    Rect visible;       // the part that can be interacted with (clipped by its windows)
    bool clickable = true;
    bool focusable = true;  // reachable by keyboard focus
    bool enabled = true;
    Role role = Role::Other;
};

// The widgets of the last finished frame, in drawing order.
const std::vector<WidgetRecord>& last_widgets();
// The widget as drawn so far in the frame being drawn, else as drawn in the last one.
std::optional<WidgetRecord> widget_now(Id id);

// Marks the widget just submitted as a slider (left and right change its value).
void mark_slider();

struct LayerInfo {
    LayerOrder order = LayerOrder::Middle;
    bool visible = false;
    float scale = 1; // layers are neither scaled nor moved in this toolkit
    Point translation;
};
std::optional<LayerInfo> layer_info(Id layer);
// The layer whose window lies on top at the point; none over no window.
std::optional<Id> top_layer_at(Point p);
// The top-most visible layer of the popup order; none without popups.
std::optional<Id> top_foreground_layer();

// Keyboard focus: the widget that keys act on.
std::optional<Id> focused_widget();
// Gives keyboard focus to a widget of the last frame (shown as keyboard focus, not as a click);
// false when it is not known.
bool focus_widget(Id id);
bool text_field_focused();
bool popup_open();
bool modal_open();

// The first window around the widget whose content sticks out of its visible area, with the
// axes on which it does; none when no window around it scrolls.
struct ScrollArea {
    Rect visible;
    bool x = false;
    bool y = false;
};
std::optional<ScrollArea> scroll_area_of(Id widget);

// The whole interface area in points.
Rect screen_rect();

} // namespace toolkit
