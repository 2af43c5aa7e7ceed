/*
 * Turns stored controller settings into the values in force, applies single changes to them, and
 * writes them back as JSON. The readers and salvage_input_prefs add no range check, so
 * effective_for cleans the dead zone and rumble on the way out, and apply_change cleans them on
 * the way in. Mapping lines stay in the list as they were read, valid or not; trimming and
 * checking happen when they are looked up or filtered. A setting is named separately in the
 * writers, the readers, the salvage functions, effective_for and apply_change, so a new one has to
 * be added to each.
 */
#include "controllers/prefs.hpp"

#include <algorithm>
#include <cmath>

#include "util/text.hpp"

namespace controllers {

namespace {

// Rounds to the nearest hundredth: 0.126 becomes 12.6, then 13, then 0.13.
float two_decimals(float value) { return std::round(value * 100.0f) / 100.0f; }

// Only A to Z change, whatever the locale, so the bytes of a UTF-8 sequence pass through as they
// are.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // The sizes must be compared first: this form of std::equal reads as many characters of b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                               [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The first comma field of a trimmed line.
std::string_view guid_field(std::string_view line) { return line.substr(0, line.find(',')); }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

// The finite test has to come before the clamp, because std::clamp hands a NaN back unchanged. It
// also makes infinity give 0.15 rather than the upper bound; 0.5 gives 0.40 and 0.01 gives 0.05.
float clean_deadzone(float value) { return std::isfinite(value) ? two_decimals(std::clamp(value, 0.05f, 0.40f)) : 0.15f; }

// Negative infinity gives 1.0, not the lower bound, since the finite test comes first; -0.2 gives
// 0.
float clean_rumble(float value) { return std::isfinite(value) ? two_decimals(std::clamp(value, 0.0f, 1.0f)) : 1.0f; }

// The words must match those in glyph_style_reader, or a written style would not read back.
std::string_view glyph_style_word(GlyphStyle style)
{
    switch (style) {
    case GlyphStyle::Auto: return "auto";
    case GlyphStyle::Xbox: return "xbox";
    case GlyphStyle::PlayStation: return "playstation";
    case GlyphStyle::Nintendo: return "nintendo";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "auto";
}

// Tests whether each optional is set, not what it holds, so an explicit false is written and can
// still override a global true after reloading.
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
    // Exact float comparison works after clean_deadzone too: 15.0f / 100.0f rounds to the same
    // float as 0.15f.
    return !start_in_controller_mode && fullscreen && deadzone == 0.15f && rumble == 1.0f && !swap_confirm &&
           !invert_y && glyphs == GlyphStyle::Auto && mappings.empty() && per_app.empty();
}

// Dead zone, rumble and glyphs are written even at their defaults; the other fields appear only
// when they differ. That is why the plain flags can be written as fixed true or false.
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
        // The map is sorted by app id, so equal settings give the same order however they were
        // entered. An entry with no field set is written as an empty object.
        for (const auto& [app, override_] : per_app) {
            out.key(app);
            override_.serialize(out);
        }
        out.end_object();
    }
    out.end_object();
}

EffectiveInput InputPrefs::effective_for(const std::optional<std::string>& app) const
{
    EffectiveInput out{deadzone, rumble, glyphs, swap_confirm, start_in_controller_mode, fullscreen, invert_y};
    // No app and an app without an entry both end at per_app.end(), which leaves the global
    // settings as they are.
    const auto found = app ? per_app.find(*app) : per_app.end();
    if (found != per_app.end()) {
        const InputOverride& o = found->second;
        if (o.deadzone) out.deadzone = *o.deadzone;
        if (o.rumble) out.rumble = *o.rumble;
        if (o.glyphs) out.glyphs = *o.glyphs;
        // The optional itself is copied. An override can force true or false, but an unset one
        // leaves a global choice in force, so it cannot hand the decision back to the pad's
        // family.
        if (o.swap_confirm) out.swap_confirm = o.swap_confirm;
        if (o.start_in_controller_mode) out.start_in_controller_mode = *o.start_in_controller_mode;
        if (o.fullscreen) out.fullscreen = *o.fullscreen;
        if (o.invert_y) out.invert_y = *o.invert_y;
    }
    // Cleaning comes last so that it covers global and overridden values alike, including those
    // loaded without a range check: a stored dead zone of 0.9 is used as 0.40.
    out.deadzone = clean_deadzone(out.deadzone);
    out.rumble = clean_rumble(out.rumble);
    return out;
}

bool InputPrefs::has_app_override(const std::string& app) const
{
    // An entry whose fields are all unset equals a default InputOverride and counts as no
    // override.
    const auto found = per_app.find(app);
    return found != per_app.end() && found->second != InputOverride{};
}

void InputPrefs::apply_change(const std::optional<std::string>& app, const InputChange& change)
{
    if (!app) {
        std::visit([&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // The decayed type drops const and the reference, without which no is_same test would
            // match. The last branch takes whatever is left, which is Glyphs; a new kind of change
            // without a style member would fail to compile there.
            if constexpr (std::is_same_v<C, change::StartInControllerMode>) start_in_controller_mode = c.on;
            else if constexpr (std::is_same_v<C, change::Fullscreen>) fullscreen = c.on;
            else if constexpr (std::is_same_v<C, change::Deadzone>) deadzone = clean_deadzone(c.value);
            else if constexpr (std::is_same_v<C, change::Rumble>) rumble = clean_rumble(c.value);
            else if constexpr (std::is_same_v<C, change::SwapConfirm>) swap_confirm = c.on;
            else if constexpr (std::is_same_v<C, change::InvertY>) invert_y = c.on;
            else glyphs = c.style;
        }, change);
        return;
    }
    // Creates the entry on the app's first change. The value is stored even when it equals the
    // global one, so a later global change does not reach that app's field.
    InputOverride& o = per_app[*app];
    std::visit([&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, change::StartInControllerMode>) o.start_in_controller_mode = c.on;
        else if constexpr (std::is_same_v<C, change::Fullscreen>) o.fullscreen = c.on;
        else if constexpr (std::is_same_v<C, change::Deadzone>) o.deadzone = clean_deadzone(c.value);
        else if constexpr (std::is_same_v<C, change::Rumble>) o.rumble = clean_rumble(c.value);
        else if constexpr (std::is_same_v<C, change::SwapConfirm>) o.swap_confirm = c.on;
        else if constexpr (std::is_same_v<C, change::InvertY>) o.invert_y = c.on;
        else o.glyphs = c.style;
    }, change);
}

// The guid is compared as given, so it must carry no blanks around it. The line found is not
// checked with is_valid_mapping_line.
std::optional<std::string> InputPrefs::mapping_for_guid(std::string_view guid) const
{
    for (const auto& line : mappings) {
        const std::string_view trimmed = util::trim(line);
        // The field is trimmed again because blanks may stand between the GUID and its comma.
        if (equal_ignoring_ascii_case(util::trim(guid_field(trimmed)), guid)) return std::string(trimmed);
    }
    return std::nullopt;
}

std::vector<std::string> InputPrefs::valid_mappings() const
{
    std::vector<std::string> out;
    for (const auto& line : mappings) {
        const std::string_view trimmed = util::trim(line);
        if (is_valid_mapping_line(trimmed)) out.emplace_back(trimmed);
    }
    return out;
}

bool is_valid_mapping_line(std::string_view line)
{
    const std::size_t first = line.find(',');
    // A line with no comma gives npos and fails the first test, so the digit check never runs past
    // the end of a short line.
    if (first != 32 || !std::all_of(line.begin(), line.begin() + 32, is_hex)) return false;
    const std::size_t second = line.find(',', first + 1);
    // Two commas in a row would mean an empty name.
    if (second == std::string_view::npos || second == first + 1) return false;
    // For a line without a third comma, npos minus the offset is still at least the remaining
    // length, and substr cuts it to the end of the line.
    const std::string_view third = line.substr(second + 1, line.find(',', second + 1) - (second + 1));
    if (third.empty() || third.find(':') == std::string_view::npos) return false;
    std::size_t pos = 0;
    while (pos < line.size()) {
        // Whole code points are tested, not bytes, since bytes 0x80 to 0x9F are ordinary parts of
        // longer UTF-8 characters. Refusing line feeds here is what lets joined_mappings use them
        // as separators.
        const char32_t cp = util::decode_utf8(line, pos);
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return false;
    }
    return true;
}

bool replace_saved_layout(InputPrefs& prefs, std::string_view line)
{
    const std::string_view trimmed = util::trim(line);
    // Checked before anything is erased, so a refused line leaves the saved layout of its GUID in
    // place.
    if (!is_valid_mapping_line(trimmed)) return false;
    const std::string guid(guid_field(trimmed));
    std::erase_if(prefs.mappings, [&](const std::string& saved) {
        return equal_ignoring_ascii_case(util::trim(guid_field(util::trim(saved))), guid);
    });
    prefs.mappings.emplace_back(trimmed);
    return true;
}

void remove_saved_layouts(InputPrefs& prefs, std::string_view guid)
{
    // Removes every match, not just the first, as the list may hold several lines for one GUID.
    std::erase_if(prefs.mappings, [&](const std::string& saved) {
        return equal_ignoring_ascii_case(util::trim(guid_field(util::trim(saved))), guid);
    });
}

// Does no checking of its own, so pass it the result of valid_mappings. Two lines give one line
// feed between them and none at the end; an empty list gives an empty string.
std::string joined_mappings(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// Needs an object already open in the writer. Lines go out unfiltered, so invalid ones survive a
// save.
void write_mappings_field(json::Writer& out, const std::vector<std::string>& lines)
{
    out.key("mappings").begin_array();
    for (const auto& line : lines) out.value(line);
    out.end_array();
}

const json::Enum<GlyphStyle>& glyph_style_reader()
{
    // Built on first use, so it is ready when the two record readers below ask for it.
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
    // These keys must match InputPrefs::serialize and salvage_input_prefs.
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

namespace {

// Salvaging: each field, each per-app entry and each of its fields, and each mapping line is read
// on its own; what fails keeps its default. Of a key given twice the last readable value counts.

template <class R, class Out>
void take(const json::Value& value, const R& reader, Out& out)
{
    // A failed read leaves out untouched, which keeps the default or the value from an earlier
    // copy of the key.
    if (auto read = json::read_buffered(value, reader)) out = std::move(*read);
}

// False when nothing of the entry reads: it is then left out, not kept as an empty override.
bool salvage_override(const json::Value& value, InputOverride& out)
{
    const auto* entries = value.as_object();
    if (!entries) {
        auto read = json::read_buffered(value, input_override_reader());
        if (read) out = std::move(*read);
        return bool(read);
    }
    // Keys not listed here are passed over without spoiling the rest of the entry.
    for (const auto& [key, item] : *entries) {
        if (key == "start_in_controller_mode") take(item, json::nullable(json::boolean), out.start_in_controller_mode);
        else if (key == "fullscreen") take(item, json::nullable(json::boolean), out.fullscreen);
        else if (key == "deadzone") take(item, json::nullable(json::f32), out.deadzone);
        else if (key == "rumble") take(item, json::nullable(json::f32), out.rumble);
        else if (key == "swap_confirm") take(item, json::nullable(json::boolean), out.swap_confirm);
        else if (key == "invert_y") take(item, json::nullable(json::boolean), out.invert_y);
        else if (key == "glyphs") take(item, json::nullable(glyph_style_reader()), out.glyphs);
    }
    return true;
}

} // namespace

InputPrefs salvage_input_prefs(const json::Value& value)
{
    InputPrefs prefs;
    const auto* entries = value.as_object();
    if (!entries) {
        take(value, input_prefs_reader(), prefs);
        return prefs;
    }
    for (const auto& [key, item] : *entries) {
        if (key == "start_in_controller_mode") take(item, json::boolean, prefs.start_in_controller_mode);
        else if (key == "fullscreen") take(item, json::boolean, prefs.fullscreen);
        else if (key == "deadzone") take(item, json::f32, prefs.deadzone);
        else if (key == "rumble") take(item, json::f32, prefs.rumble);
        else if (key == "swap_confirm") take(item, json::nullable(json::boolean), prefs.swap_confirm);
        else if (key == "invert_y") take(item, json::boolean, prefs.invert_y);
        else if (key == "glyphs") take(item, glyph_style_reader(), prefs.glyphs);
        else if (key == "mappings") {
            const auto* lines = item.as_array();
            if (!lines) continue;
            // A repeated "mappings" array replaces the earlier one instead of adding to it, while
            // a value that is not an array has already been skipped above.
            prefs.mappings.clear();
            for (const auto& line : *lines)
                if (const std::string* text = line.as_string()) prefs.mappings.push_back(*text);
        } else if (key == "per_app") {
            const auto* apps = item.as_object();
            if (!apps) continue;
            for (const auto& [app, entry] : *apps) {
                // Starts empty for each entry, so a repeated app id replaces the whole earlier
                // override; their fields are not merged. Different apps from two "per_app" objects
                // are all kept.
                InputOverride kept;
                if (salvage_override(entry, kept)) prefs.per_app.insert_or_assign(app, std::move(kept));
            }
        }
    }
    return prefs;
}

} // namespace controllers
