#pragma once
// What the maintainer panel's pieces share: its width, its lines of text, hover texts and the
// colours of its combo boxes. Internal to the panel and the dropped-builds dialog.

#include <string_view>

#include <imgui.h>

#include "ui/forward.hpp"
#include "ui/toolkit/fonts.hpp"

namespace maintainer {

inline constexpr float panel_width = 520;

toolkit::FontId regular(float size);
// A line at the cursor.
void text(const toolkit::Context& ctx, std::string_view line, toolkit::FontId font, ImU32 color);
// A text wrapped at `width` from the cursor.
void wrapped(const toolkit::Context& ctx, std::string_view line, toolkit::FontId font, ImU32 color,
             float width = panel_width);
void space(float height);
// The last item's hover text, also over a disabled item.
void hover_text(std::string_view tip);

// Combo boxes in the dialogs' colours: a filled field and a popup in the dialog fill.
struct ComboColors {
    ComboColors();
    ~ComboColors();
    ComboColors(const ComboColors&) = delete;
    ComboColors& operator=(const ComboColors&) = delete;
};

} // namespace maintainer
