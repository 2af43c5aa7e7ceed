#pragma once
// Big picture drawing: the whole screen of the mode, painted once per frame from the mode's view,
// its record and the layout of the page shown. It pushes no actions; it returns what the
// pointer clicked, and the frame acts on that.

#include <cstddef>
#include <variant>

#include "main/actions.hpp"
#include "ui/forward.hpp"

namespace controllers {
struct ControllersUi;
}

namespace bigpicture {

struct BigPicture;
struct View;
struct PageLayout;

namespace click {
struct ItemClicked {
    std::size_t row = 0;
    std::size_t col = 0;
    bool operator==(const ItemClicked&) const = default;
};
struct TabClicked {
    std::size_t tab = 0; // 0–3
    bool operator==(const TabClicked&) const = default;
};
struct MenuRowClicked {
    std::size_t row = 0;
    bool operator==(const MenuRowClicked&) const = default;
};
struct Nothing {
    bool operator==(const Nothing&) const = default;
};
} // namespace click
using BigPictureClick = std::variant<click::ItemClicked, click::TabClicked, click::MenuRowClicked, click::Nothing>;

// Where the menu overlay (the dim with the open menu or the setup wizard, and the hints bar over
// it) is painted: in the panel with the rest, or later in a window of its own above the notice
// cards, which must not cover an open menu.
enum class OverlayPlace { InPanel, Later };

// Paints the screen inside the panel the frame opened (covering the window, no inner margin).
// Writes only the record's drawing state (the live pad figure's mark among it) and the focus on
// hover; the fetches its social pictures want go to `wants` (none: dropped).
BigPictureClick draw_big_picture(const View& view, const toolkit::Context& ctx, BigPicture& record,
                                 const PageLayout& layout, OverlayPlace overlay = OverlayPlace::InPanel,
                                 ui::Actions* wants = nullptr);
// The overlay that `draw_big_picture` left for later, while a menu is open or the wizard runs,
// painted inside the window the frame opened for it (covering the screen); what it clicked.
BigPictureClick draw_big_picture_overlay(const View& view, const toolkit::Context& ctx, BigPicture& record,
                                         const PageLayout& layout);

} // namespace bigpicture
