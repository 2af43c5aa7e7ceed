#pragma once
// The controller preferences kept under "input" in state.json: global settings, per-app
// overrides and saved SDL mapping lines, with their reader and writer. How they are applied
// (effective settings, changes, mapping lines) lives beside the controllers page.

#include <map>
#include <optional>
#include <string>
#include <string_view>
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
    bool operator==(const InputPrefs&) const = default;
};

// Writes the key "mappings" and the lines as an array (also for the per-game input file).
void write_mappings_field(json::Writer& out, const std::vector<std::string>& lines);

const json::Enum<GlyphStyle>& glyph_style_reader();
const json::Record<InputOverride>& input_override_reader();
const json::Record<InputPrefs>& input_prefs_reader();

} // namespace controllers
