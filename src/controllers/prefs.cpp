#include "controllers/prefs.hpp"

namespace controllers {

std::string_view glyph_style_word(GlyphStyle style)
{
    switch (style) {
    case GlyphStyle::Auto: return "auto";
    case GlyphStyle::Xbox: return "xbox";
    case GlyphStyle::PlayStation: return "playstation";
    case GlyphStyle::Nintendo: return "nintendo";
    }
    return "auto";
}

void InputOverride::serialize(json::Writer& out) const
{
    out.begin_object();
    if (start_in_controller_mode) out.member("start_in_controller_mode", *start_in_controller_mode);
    if (fullscreen) out.member("fullscreen", *fullscreen);
    if (deadzone) out.member("deadzone", *deadzone);
    if (rumble) out.member("rumble", *rumble);
    if (swap_confirm) out.member("swap_confirm", *swap_confirm);
    if (invert_y) out.member("invert_y", *invert_y);
    if (glyphs) out.member("glyphs", glyph_style_word(*glyphs));
    out.end_object();
}

bool InputPrefs::is_default() const
{
    return !start_in_controller_mode && fullscreen && deadzone == 0.15f && rumble == 1.0f && !swap_confirm &&
           !invert_y && glyphs == GlyphStyle::Auto && mappings.empty() && per_app.empty();
}

void InputPrefs::serialize(json::Writer& out) const
{
    out.begin_object();
    if (start_in_controller_mode) out.member("start_in_controller_mode", true);
    if (!fullscreen) out.member("fullscreen", false);
    out.member("deadzone", deadzone);
    out.member("rumble", rumble);
    if (swap_confirm) out.member("swap_confirm", *swap_confirm);
    if (invert_y) out.member("invert_y", true);
    out.member("glyphs", glyph_style_word(glyphs));
    if (!mappings.empty()) write_mappings_field(out, mappings);
    if (!per_app.empty()) {
        out.key("per_app").begin_object();
        for (const auto& [app, override_] : per_app) {
            out.key(app);
            override_.serialize(out);
        }
        out.end_object();
    }
    out.end_object();
}

void write_mappings_field(json::Writer& out, const std::vector<std::string>& lines)
{
    out.key("mappings").begin_array();
    for (const auto& line : lines) out.value(line);
    out.end_array();
}

const json::Enum<GlyphStyle>& glyph_style_reader()
{
    static const json::Enum<GlyphStyle> reader = json::strict_enum<GlyphStyle>({
        {"auto", GlyphStyle::Auto},
        {"xbox", GlyphStyle::Xbox},
        {"playstation", GlyphStyle::PlayStation},
        {"nintendo", GlyphStyle::Nintendo},
    });
    return reader;
}

const json::Record<InputOverride>& input_override_reader()
{
    static const json::Record<InputOverride> reader{"struct InputOverride", {
        json::optional_defaulted("start_in_controller_mode", &InputOverride::start_in_controller_mode),
        json::optional_defaulted("fullscreen", &InputOverride::fullscreen),
        json::optional_defaulted("deadzone", &InputOverride::deadzone),
        json::optional_defaulted("rumble", &InputOverride::rumble),
        json::optional_defaulted("swap_confirm", &InputOverride::swap_confirm),
        json::optional_defaulted("invert_y", &InputOverride::invert_y),
        json::optional_defaulted("glyphs", &InputOverride::glyphs, glyph_style_reader()),
    }};
    return reader;
}

const json::Record<InputPrefs>& input_prefs_reader()
{
    static const json::Record<InputPrefs> reader{"struct InputPrefs", {
        json::defaulted("start_in_controller_mode", &InputPrefs::start_in_controller_mode),
        json::defaulted("fullscreen", &InputPrefs::fullscreen),
        json::defaulted("deadzone", &InputPrefs::deadzone),
        json::defaulted("rumble", &InputPrefs::rumble),
        json::optional_defaulted("swap_confirm", &InputPrefs::swap_confirm),
        json::defaulted("invert_y", &InputPrefs::invert_y),
        json::defaulted("glyphs", &InputPrefs::glyphs, glyph_style_reader()),
        json::defaulted("mappings", &InputPrefs::mappings),
        json::defaulted("per_app", &InputPrefs::per_app,
                        json::map<std::map<std::string, InputOverride>>(input_override_reader())),
    }};
    return reader;
}

} // namespace controllers
