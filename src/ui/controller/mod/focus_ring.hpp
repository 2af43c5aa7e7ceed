#pragma once
// What the main window shows around pad focus: the ring around the focused widget, the keyboard
// hint under a text field being typed in, and the hints bar that tells which pad button does
// what; and the pad actions the pump queued, turned into interface actions.

#include <string>
#include <vector>

#include "controllers/pad_nav.hpp"
#include "ui/actions.hpp"
#include "ui/controller/mod/pad_ui.hpp"
#include "ui/forward.hpp"

namespace ui {
struct SocialUi;
}

namespace controller {

struct HintEntry {
    enum class Button : std::uint8_t { Confirm = 0, Back = 1, Primary = 2, Sections = 3, Menu = 4, View = 5 };
    Button button = Button::Confirm;
    std::string label;
    bool operator==(const HintEntry&) const = default;
};

// The bar's entries for the interface as it is now.
struct HintState {
    bool text_field = false;
    bool popup_or_modal = false;
    UiStateKey key;
};
std::vector<HintEntry> hint_entries(const HintState& state);

// The text a button's glyph shows for a pad family ("A", "LB  RB", "Options"); empty for the
// PlayStation face buttons, which are drawn shapes.
std::string glyph_text(HintEntry::Button button, pad::PadFamily family);

struct GlyphLabel {
    float glyph_width = 0;
    float label_width = 0;
};
GlyphLabel glyph_label(const toolkit::Context& ctx, const HintEntry& entry, pad::PadFamily family);
std::vector<GlyphLabel> hint_glyphs(const toolkit::Context& ctx, const std::vector<HintEntry>& entries,
                                    pad::PadFamily family);

void draw_pad_hints(const toolkit::Context& ctx, pad::PadFamily family, const std::vector<HintEntry>& entries,
                    toolkit::Point anchor);

// The family whose glyphs the bar shows: the last used pad's, unless the glyph setting forces one.
pad::PadFamily hint_family(const launcher::LauncherApp& app);

// The corner radius of the ring around a widget of this height (after growing by 3 points).
float ring_radius(float animated_height);

// Draws the ring, the keyboard hint and the hints bar, after everything else of the frame.
void draw_pad_focus(const launcher::LauncherApp& app, const PadUi& pad, const toolkit::Context& ctx,
                    const WindowPage& shown, bool profile_shown);

// Empties the queue of pad actions into the frame's actions (Back closes an open profile page in
// `social` itself: it is the window's own record).
void take_queued_pad_actions(const launcher::LauncherApp& app, PadUi& pad, ui::SocialUi& social,
                             const WindowPage& shown, ui::Actions& actions);

} // namespace controller
