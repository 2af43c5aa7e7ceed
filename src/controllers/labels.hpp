#pragma once
// Texts and small questions about controller settings and saved layouts that the controllers
// window and big picture mode share.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "controllers/pad_reader.hpp"
#include "controllers/prefs.hpp"

namespace controllers {

// "Wired", "Battery 80%", "Charging · 40%", "Charged"; empty when not known.
std::string power_label(const pad::PadPower& power);

// The rows of the options panel, in its table's order.
enum class OptionRow : int { Fullscreen = 0, ControllerMode = 1, Deadzone = 2, Rumble = 3, SwapConfirm = 4, InvertY = 5, Glyphs = 6 };
// The value text of a row: "On", "15%", "Off (follows the pad)", "PlayStation", ...
std::string option_value_label(OptionRow row, const EffectiveInput& input, pad::PadFamily family);
// "Auto", "Xbox", "PlayStation", "Nintendo".
std::string_view glyph_style_label(GlyphStyle style);
// The family the glyphs follow: the pad's own for Auto, else the one the style names.
pad::PadFamily glyph_family(GlyphStyle style, pad::PadFamily pad_family);
// The swap setting as shown: the stored one, else on exactly for a Nintendo pad.
bool swap_shown(const EffectiveInput& input, std::optional<pad::PadFamily> family);

// The pad the TEST section shows: the one at `selected` while that is inside the list, else the
// first; none without pads.
const pad::ConnectedPad* shown_pad(const std::vector<pad::ConnectedPad>& pads, std::size_t selected);

// The first and second comma fields of a trimmed mapping line (the second empty when missing).
std::string_view mapping_guid_field(std::string_view line);
std::string_view mapping_name_field(std::string_view line);
// No connected pad's GUID text equals the line's first field (ignoring ASCII case).
bool layout_pad_absent(std::string_view line, const std::vector<pad::ConnectedPad>& pads);
// The saved line for the pad's GUID, if any.
std::optional<std::string> saved_mapping_for(const InputPrefs& prefs, const pad::ConnectedPad& pad);

} // namespace controllers
