#pragma once
// The small pieces big picture mode paints with: colour mixing, easing toward a target, texts
// placed by an anchor, the key chip, badges, the JOIN pill, a person's picture, the button glyphs
// of the hints bar, the focus glow's colours and the clock's text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "main/actions.hpp"

#include "ui/style/style.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/rect.hpp"

namespace hub {
class Hub;
}
namespace social {
struct UserSummary;
}

namespace bigpicture::draw {

using toolkit::Rect;
namespace style = ui::style;

// Every byte a × (1 − t) + b × t, clamped to 0–255 and truncated (both colours straight; for
// opaque colours this is the premultiplied mix as well).
ImU32 mix(ImU32 a, ImU32 b, float t);
// Every byte (alpha included) × f, rounded to nearest, as premultiplied bytes.
ImU32 scaled(ImU32 opaque_colour, float f);

// The frame's smoothing factor from its time step in seconds.
float smoothing(float dt);
// One easing step of v toward target; false once it has snapped.
bool ease(float& v, float target, float k);
// The entry fade's opacity t seconds after entering.
float entry_opacity(float t);
// The focus ring's pulse at the toolkit's input time.
float pulse(double time);

// Fonts.
toolkit::FontId regular(float size);
toolkit::FontId semibold(float size);
toolkit::FontId bold(float size);

// Alignment of a text against its anchor.
enum class H : std::uint8_t { Left, Centre, Right };
enum class V : std::uint8_t { Top, Centre, Bottom };
// One line placed by its anchor, elided to `max_width` when given; the painted rectangle.
Rect text(const toolkit::Context& ctx, ImDrawList* list, std::string_view s, toolkit::FontId font, ImVec2 anchor,
          H h, V v, ImU32 colour, std::optional<float> max_width = std::nullopt);
ImVec2 text_size(const toolkit::Context& ctx, std::string_view s, toolkit::FontId font);

// The key chip: a rectangle from `left`, 12 above to 12 below `centre_y`, width
// max(text width in "bold" 13 + 16, 34), stroked, the key's text centred. Its rectangle.
float key_chip_width(const toolkit::Context& ctx, std::string_view key);
Rect key_chip(const toolkit::Context& ctx, ImDrawList* list, std::string_view key, float left, float centre_y);
// "bold" 12 text on a pill of (text width + 16, text height + 8) at `top_left`.
Rect badge_pill(const toolkit::Context& ctx, ImDrawList* list, std::string_view s, ImU32 colour, ImVec2 top_left);
// "JOIN" on a green pill with its right edge at `right` and centred on `centre_y`.
Rect join_badge(const toolkit::Context& ctx, ImDrawList* list, float right, float centre_y);
// A person's avatar with its frame (greyed while offline) when there is a person and a hub;
// else a circle with the name's initials. The picture's fetch, when wanted, goes to `wants`.
void person_picture(const toolkit::Context& ctx, ImDrawList* list, Rect square, const hub::Hub* hub,
                    const social::UserSummary* person, std::string_view name, ui::Actions& wants);
// The first character of each of the first two words, upper-cased.
std::string initials(std::string_view name);

// The buttons the hints bar names.
enum class Button : std::uint8_t { Select, Back, Options, Favorite, Menu, Adjust };
// Paints the glyph of a button with its right edge at `right`, centred on `centre_y`; its left.
float button_glyph(const toolkit::Context& ctx, ImDrawList* list, Button button, bool controller, float right,
                   float centre_y);

// The glow's colour for ring i (1–7) at pulse p, straight alpha.
ImU32 glow_colour(int i, float p);

// "h:mm AM": the hour modulo 12 (0 reads 12) and the minute with two digits.
std::string clock_text(int hour, int minute);
// The local time's clock text; "12:00 AM" when the local time cannot be read.
std::string local_clock_text();

// Grows a rectangle by d on every side.
inline Rect grown(Rect r, float d) { return {ImVec2(r.min.x - d, r.min.y - d), ImVec2(r.max.x + d, r.max.y + d)}; }
// Scales a rectangle about its centre.
Rect scaled_about_centre(Rect r, float f);
// Whether two rectangles overlap.
bool overlaps(Rect a, Rect b);

} // namespace bigpicture::draw
