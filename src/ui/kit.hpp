#pragma once
// The small pieces every page draws with: styled text runs, the launcher's buttons and chips,
// gradients, crop-to-fill images, app placeholders, the progress bar, the players pill, text
// shortened to a width and the banner parallax. ImGui underneath; the kit keeps no state of its
// own (hover fades and the banner's easing live in the toolkit's per-id memory).
//
// Controls return a Response; pages act on `clicked` (the kit pushes no actions itself).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ui/style/placeholder.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/rect.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/toolkit/texture.hpp"
#include "util/error.hpp"
#include "util/image.hpp"

namespace launcher {
struct CoreView;
struct LibraryEntry;
} // namespace launcher

struct ImGuiInputTextCallbackData;

namespace ui {

using toolkit::Rect;

// ---- Text ---------------------------------------------------------------------------------

// A text with its font and colour and no other styling; labels and buttons take it.
struct StyledText {
    std::string text;
    toolkit::FontId font;
    ImU32 color = IM_COL32_WHITE;
};

StyledText styled_text(std::string_view text, toolkit::FontId font, ImU32 color);
StyledText styled_text_owned(std::string text, toolkit::FontId font, ImU32 color);
StyledText styled_text_string(const std::string& text, toolkit::FontId font, ImU32 color);

toolkit::FontId semibold_font(float size);

// A plain label of the run at the cursor.
void label(const toolkit::Context& ctx, const StyledText& text);

// The one-line size of a text in a font, as the frame lays it out.
ImVec2 text_size(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font);
// Paints one line of text with its top-left corner at `pos`; nothing for an empty text.
void paint_text(const toolkit::Context& ctx, ImDrawList* list, ImVec2 pos, std::string_view text,
                toolkit::FontId font, ImU32 color);

// Where an anchored text sits: the low byte places it against the anchor's x, the high byte
// against its y.
inline constexpr std::uint16_t ALIGN_LEFT = 0, ALIGN_CENTER_X = 1, ALIGN_RIGHT = 2;
inline constexpr std::uint16_t ALIGN_TOP = 0 << 8, ALIGN_CENTER_Y = 1 << 8, ALIGN_BOTTOM = 2 << 8;
inline constexpr std::uint16_t ALIGN_CENTER = ALIGN_CENTER_X | ALIGN_CENTER_Y;

// Lays the text out on one row no wider than `max_width` (at least 10) at the anchor (x, y);
// text that does not fit is cut at a character and ends with "…". Returns the rectangle the
// text takes; an empty text paints nothing but still has its rectangle.
Rect paint_text(const toolkit::Context& ctx, ImDrawList* painter, std::uint16_t alignment, std::string_view text,
                toolkit::FontId font, float x, float y, float max_width, ImU32 colour);
// The text as the anchored `paint_text` would lay it out: whole, or cut with "…".
std::string fitted_text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float max_width);

// The name of the first app in the list with exactly this id; the id itself when there is none.
std::string app_name(const std::vector<launcher::LibraryEntry>& apps, std::string_view id);

// ---- Controls -----------------------------------------------------------------------------

struct Response {
    bool clicked = false;
    bool hovered = false;
    bool held = false; // the pointer button is down on it
    Rect rect;
};

// `height` 0: as tall as the style's frame; else exactly that tall, the label centred.
Response secondary_button(const toolkit::Context& ctx, std::string_view text, float height = 0);
// "Load more" of the paged lists (a comment wall, the friends' activity), greyed out and
// answering no click while not enabled.
Response load_more_button(const toolkit::Context& ctx, bool enabled);
Response colored_button(const toolkit::Context& ctx, std::string_view text, ImU32 fill, float min_width,
                        float height, float font_size);
Response icon_button(const toolkit::Context& ctx, std::string_view icon, std::string_view tooltip);
// Interacts under the current id stack's "back" without taking layout space.
Response back_to_library_button(const toolkit::Context& ctx, ImDrawList* list, ImVec2 origin);
// Closes the enclosing popup when clicked.
bool menu_item(const toolkit::Context& ctx, std::string_view text);
// In place of SetNextWindowPos for a popup that opens at a place of its own (under its button):
// its top-left corner at `pos`, moved left and up by what would run past the window's edges, 8
// points kept free. `popup_id` is the name BeginPopup gets, in the same ID stack. The popup's
// size is the one it had when last drawn: a popup measures itself unseen in the frame it opens,
// so it never shows outside the window.
void next_popup_at(const char* popup_id, ImVec2 pos);
Response chip(const toolkit::Context& ctx, std::string_view text, bool selected,
              const toolkit::Texture* icon = nullptr);
// The size `chip` takes for this text (and icon), for rows that wrap their chips.
ImVec2 chip_size(const toolkit::Context& ctx, std::string_view text, bool with_icon = false);

// One 38 px row: a dim magnifier, then a frameless one-line edit of `text` filling the rest of
// the width, showing `hint` while empty. True when the text changed this frame.
// The resize callback of a text field editing a std::string (user data: the string): the buffer
// grows with the text.
int resize_string(ImGuiInputTextCallbackData* data);
bool search_field(const toolkit::Context& ctx, std::string& text, std::string_view hint);
// The magnifier of search_field and the font it is drawn in (a pictograph: baked per size).
inline constexpr char32_t search_glyph = U'\U0001F50D';
inline constexpr toolkit::FontId search_glyph_font{toolkit::proportional, 13};
// search_field inside the dark rounded frame of the search boxes; the response covers the frame.
Response dark_frame(const toolkit::Context& ctx, std::string& text, std::string_view hint);

// The colored button's fill for hover fade h (0–1) and the pressed state, in ImGui's straight
// alpha (the arithmetic is on the premultiplied colour).
ImU32 colored_button_fill(ImU32 fill, float h, bool pressed);

// ---- Painters -----------------------------------------------------------------------------

void vertical_gradient(ImDrawList* list, Rect rect, ImU32 top, ImU32 bottom);

struct UvWindow {
    ImVec2 min{0, 0};
    ImVec2 max{1, 1};
};
// The centred crop of an image of `image` pixels that fills a rectangle of `rect` size.
UvWindow image_fill_uv(ImVec2 image, ImVec2 rect);
// Paints nothing for a texture whose size is unknown.
void paint_image_fill(ImDrawList* list, Rect rect, const toolkit::Texture& texture, int corner_radius);

// A 300 px wide group: label and rounded percentage, then the 300 × 6 bar.
void progress_bar(const toolkit::Context& ctx, std::string_view label, float fraction);
std::string percent_text(float fraction);

void players_pill(const toolkit::Context& ctx, ImDrawList* list, int count, bool with_label, float right_x,
                  float center_y);

// ---- App facts ----------------------------------------------------------------------------

// 16 × 16 icons of the systems the app has builds for (macOS, Windows, Linux), each with its
// builds as hover text; "—" when the app has no build at all.
void platform_icons(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index);

// ---- Busy indicator -----------------------------------------------------------------------

// An arc turning about once a second: a size × size item at the cursor. It asks for the frames
// that keep it turning.
void spinner(const toolkit::Context& ctx, float size, ImU32 color);
// The same arc around a point, taking no layout space.
void paint_spinner(const toolkit::Context& ctx, ImDrawList* list, ImVec2 centre, float radius, ImU32 color);

// ---- Dialogs ------------------------------------------------------------------------------

// The launcher's dialog style over the whole viewport, drawn as two windows rather than a
// popup: a backdrop of black at alpha 160, and a frame centred on it, `width` wide with
// `padding` inside, fitted to its contents, in the dialog fill and outline, corner radius 14,
// under the window shadow. `dismissed` is set by Escape or a click on the backdrop. Draw the
// content into the frame, then call end_dialog().
void begin_dialog(const char* id, float width, ImVec2 padding, bool& dismissed);
void end_dialog();
// The window's width less 104, at most `max_width` and at least 1.
float dialog_width(float max_width);

// ---- Text in a width ----------------------------------------------------------------------

bool text_fits(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float max_width);
// Keeps `keep` characters: the first two fifths, "…", the rest from the end.
std::string middle_ellipsis(std::string_view text, std::size_t keep);
std::string fit_text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float max_width);
// The longest beginning of the text that fits with "…" after it (the text itself when it fits).
std::string cut_text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float max_width);

// ---- Parallax -----------------------------------------------------------------------------

// Where the pointer is over the rect, each axis in −1..1, eased in and out over 0.3 s.
ImVec2 banner_pointer_offset(const toolkit::Context& ctx, Rect rect);

// ---- Library questions --------------------------------------------------------------------

// True for an empty text; else whether the lower-cased name contains the lower-cased text
// (full Unicode lower-casing).
bool matches_search(const launcher::LibraryEntry& entry, std::string_view text);

} // namespace ui
