#pragma once
// The "NEW & UPDATED" banner at the top of the store: one slide per app the new-and-updated pick
// chooses, turning every 6 s unless hovered, driven by arrows, dots and the Left and Right keys.
// Its position is the page's own record (State, kept by the frame; never saved).

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "discover/ordering.hpp"
#include "ui/actions.hpp"
#include "ui/library/carousel_state.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/rect.hpp"

namespace launcher {
struct CoreView;
}
namespace library {
struct View;
}

namespace carousel {

inline constexpr double slide_seconds = 6.0;
inline constexpr double transition_seconds = 0.45;
inline constexpr double max_frame_gap = 0.25;

// The slides for this moment (`now`: Unix seconds).
std::vector<Slide> slides(const launcher::CoreView& core, std::int64_t now);

struct CallToAction {
    std::string text;
    ImU32 fill = 0;
    std::optional<ui::UiAction> action; // none: "View", which opens the app page
};
CallToAction slide_action(const launcher::CoreView& core, std::size_t index);

// 4q³ in the first half, 1 − (2 − 2q)³ / 2 in the second.
double eased(double q);

// Draws the carousel at the cursor, moving `own` on; false, drawing nothing, when there are no
// slides.
bool draw(State& own, const library::View& view, const toolkit::Context& ctx, ui::Actions& actions);

// What the slide's buttons look like this frame.
struct ButtonLook {
    bool cta_hovered = false;
    bool more_hovered = false;
    bool operator==(const ButtonLook&) const = default;
};

// Paints one slide into `rect`; `parallax` is the banner pointer offset (0, 0 while sliding).
void draw_slide(const launcher::CoreView& core, const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect,
                const Slide& slide, ButtonLook look, bool several, ImVec2 parallax);

// The rectangle of a call-to-action sized button at (left, top) and its text's size.
std::pair<ImVec2, toolkit::Rect> button_rect(const toolkit::Context& ctx, std::string_view text, float left, float top);

// A rectangle whose left edge has one colour and right edge another.
void gradient_rect(ImDrawList* list, toolkit::Rect rect, ImU32 left, ImU32 right);

// The text wrapped at `width` into at most `max_lines` lines, the last cut with "…".
std::vector<std::string> text_section(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font,
                                      float width, std::size_t max_lines);

} // namespace carousel
