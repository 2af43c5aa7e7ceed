#pragma once
// The store's sort control: the "Sort" pill at the right end of the results row and the popup
// menu of the five orders it opens. Choosing a row pushes UiAction::SetStoreSort; the current
// order is only read.

#include "discover/store_sort.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/rect.hpp"

namespace library {

inline constexpr const char* sort_popup_id = "store-sort-menu";

// The pill's width: "Sort", the widest order label and the chevron.
float sort_button_width(const toolkit::Context& ctx);

// Draws the pill at the cursor and, while it is open, its popup menu.
void sort_button(const toolkit::Context& ctx, discover::StoreSort current, ui::Actions& actions);

// The menu's rows, inside the popup's frame.
void sort_menu(const toolkit::Context& ctx, toolkit::Rect button, discover::StoreSort current, ui::Actions& actions);

} // namespace library
