#pragma once
// What the three parts of big picture drawing share within one frame: the screen (draw.cpp), the
// page area (draw_page.cpp) and the menu overlay (draw_menu.cpp).

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "controllers/pad_reader.hpp"
#include "controllers/prefs.hpp"
#include "ui/bigpicture/draw.hpp"
#include "ui/bigpicture/draw_parts.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/bigpicture/pages.hpp"
#include "ui/toolkit/context.hpp"

namespace controllers {
struct ControllersUi;
struct SetupWizard;
}

namespace bigpicture::draw {

// The colours the pages hand over (premultiplied bytes) as the painter takes them.
inline ImU32 colour(const Rgba& c) { return ui::style::from_premultiplied(c.r, c.g, c.b, c.a); }
inline Rect rect_of(const Box& b) { return {ImVec2(b.min_x, b.min_y), ImVec2(b.max_x, b.max_y)}; }

struct Frame {
    const toolkit::Context& ctx;
    const View& view;
    BigPicture& record;
    const PageLayout& layout;
    ImDrawList* list = nullptr;
    Rect R;               // the panel
    float k = 1;          // the smoothing factor of this frame
    bool controller = false; // a controller is in use
    bool menu_open = false; // a quick menu is open or the setup wizard runs: the overlay covers the screen
    bool pointer_moved = false;
    bool more = false;    // something still moves: another frame is wanted
    BigPictureClick click;
    ui::Actions wants; // the fetches its social pictures want

    Rect page_clip() const { return {ImVec2(R.min.x, R.min.y + 70), ImVec2(R.max.x, R.max.y - 54)}; }
};

// The focused item's place, when the focus is on an existing item of the page.
struct Focused {
    std::size_t row = 0;
    std::size_t col = 0;
    const PageItem* item = nullptr;
};
std::optional<Focused> focused_item(const Frame& f);

// Page area: the scrolls (before anything is painted), then texts, empty state and items; the
// focused item's painted rectangle.
void update_scroll(Frame& f);
std::optional<Rect> paint_page(Frame& f);

// The hints bar: its left text and its (label, button) pairs, first to last.
struct Hint {
    std::string label;
    Button button = Button::Select;
    bool operator==(const Hint&) const = default;
};
std::string left_hint_text(const Frame& f);
std::vector<Hint> hints(const Frame& f);
// The joystick reader exists and lists at least one pad.
bool controller_in_use(const View& view);

// The dimmed overlay with the wizard or the menu panel (while a menu is open or the wizard runs),
// and the geometry and values it paints.
void paint_overlay(Frame& f);
Rect wizard_panel_rect(Rect screen, const controllers::SetupWizard& wizard);
Rect menu_panel_rect(Rect screen, const QuickMenu& menu);
Rect menu_row_rect(Rect panel, const QuickMenu& menu, std::size_t row);
// The slider's fraction of a Volume, dead zone or rumble row.
float slider_fraction(const View& view, const QuickMenu& menu, const MenuRow& row);
// The value right of a Volume or setting row ("60%", "Off"), cut before a " (" remark.
std::string row_value(const View& view, const QuickMenu& menu, const MenuRow& row);

} // namespace bigpicture::draw
