#pragma once
// The controller preferences kept under "input" in state.json: global settings, per-app
// overrides and saved SDL mapping lines, with their reader and writer. How they are applied
// (effective settings, changes, mapping lines) is here too, so the core can hand them to a game.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/read.hpp"
#include "json/write.hpp"

namespace controllers {

enum class GlyphStyle { Auto, Xbox, PlayStation, Nintendo };

// "auto", "xbox", "playstation", "nintendo".
std::string_view glyph_style_word(GlyphStyle style);

// One app's overrides; an unset field follows the global setting.
struct InputOverride {
    std::optional<bool> start_in_controller_mode;
    std::optional<bool> fullscreen;
    std::optional<float> deadzone;
    std::optional<float> rumble;
    std::optional<bool> swap_confirm;
    std::optional<bool> invert_y;
    std::optional<GlyphStyle> glyphs;

    // Only the set fields, in field order; {} when none is set.
    void serialize(json::Writer& out) const;
    bool operator==(const InputOverride&) const = default;
};

// The settings in force for one app; computed on demand, never stored.
struct EffectiveInput {
    float deadzone = 0.15f; // clamped to 0.05–0.40 and rounded to two decimals
    float rumble = 1.0f;    // clamped to 0–1 and rounded to two decimals
    GlyphStyle glyphs = GlyphStyle::Auto;
    std::optional<bool> swap_confirm; // unset: the pad's family decides
    bool start_in_controller_mode = false;
    bool fullscreen = true;
    bool invert_y = false;
    bool operator==(const EffectiveInput&) const = default;
};

// One change of one setting.
namespace change {
struct StartInControllerMode { bool on; };
struct Fullscreen { bool on; };
struct Deadzone { float value; };
struct Rumble { float value; };
struct SwapConfirm { bool on; };
struct InvertY { bool on; };
struct Glyphs { GlyphStyle style; };
} // namespace change
using InputChange = std::variant<change::StartInControllerMode, change::Fullscreen, change::Deadzone, change::Rumble,
                                 change::SwapConfirm, change::InvertY, change::Glyphs>;

struct InputPrefs {
    bool start_in_controller_mode = false;
    bool fullscreen = true;
    float deadzone = 0.15f;
    float rumble = 1.0f;
    std::optional<bool> swap_confirm; // unset: the pad's family decides
    bool invert_y = false;
    GlyphStyle glyphs = GlyphStyle::Auto;
    std::vector<std::string> mappings;               // SDL mapping lines, one per controller GUID
    std::map<std::string, InputOverride> per_app;    // by app id

    // Every field at its default (an empty per-app entry still counts as a difference).
    bool is_default() const;
    // The record as the value at the writer's place, leaving defaults out as the file does.
    void serialize(json::Writer& out) const;

    // For an app id, or the global settings for none.
    EffectiveInput effective_for(const std::optional<std::string>& app) const;
    // The app has an entry with at least one field set.
    bool has_app_override(const std::string& app) const;
    // Changes the global setting (no app) or the app's override, clamping and rounding the dead
    // zone and rumble. Nothing is saved: the caller saves the state.
    void apply_change(const std::optional<std::string>& app, const InputChange& change);
    // The first saved line whose GUID is the given text, ignoring ASCII case; trimmed.
    std::optional<std::string> mapping_for_guid(std::string_view guid) const;
    // The saved lines that pass is_valid_mapping_line, trimmed, in list order.
    std::vector<std::string> valid_mappings() const;

    bool operator==(const InputPrefs&) const = default;
};

// The dead zone and rumble as they are stored and used: clamped, rounded to two decimals (halves
// away from zero, in 32-bit arithmetic); a value that is not finite gives the default.
float clean_deadzone(float value);
float clean_rumble(float value);

// An SDL mapping line (already trimmed): 32 hexadecimal digits, a name, a first binding with a
// colon, no control characters.
bool is_valid_mapping_line(std::string_view line);
// Stores the trimmed line at the end, in place of the lines of its GUID; false (nothing stored)
// for an invalid line.
bool replace_saved_layout(InputPrefs& prefs, std::string_view line);
// Removes the lines of a GUID (ignoring ASCII case).
void remove_saved_layouts(InputPrefs& prefs, std::string_view guid);
// The valid lines joined with a line feed, for the joystick reader and the game's environment.
std::string joined_mappings(const std::vector<std::string>& lines);

// Writes the key "mappings" and the lines as an array (also for the per-game input file).
void write_mappings_field(json::Writer& out, const std::vector<std::string>& lines);

const json::Enum<GlyphStyle>& glyph_style_reader();
const json::Record<InputOverride>& input_override_reader();
const json::Record<InputPrefs>& input_prefs_reader();
// What still reads of a value of state.json's "input" that input_prefs_reader refuses (a glyph
// name of a newer build, a key given twice, a wrong type): every field that reads on its own, the
// rest at its default; per-app entries and mapping lines each on their own.
InputPrefs salvage_input_prefs(const json::Value& value);

} // namespace controllers
