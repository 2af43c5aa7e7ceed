/*
 * Turns controller settings, pad state and saved mapping lines into display text and small yes/no
 * answers. The functions keep no state between calls and work from their arguments alone. The
 * switches over enums are followed by a fallback return, so a value outside the named ones still
 * gives a defined result. Saved layouts are tied to pads through the GUID: the first comma field
 * of a line is compared with the hex text of a pad's GUID bytes.
 */
#include "controllers/labels.hpp"

#include <cmath>

#include <fmt/format.h>

#include "controllers/mapping.hpp"

namespace controllers {

namespace {

// The result is a view into the same characters, so it lives only as long as they do; text made
// only of whitespace shrinks to an empty view.
std::string_view trim(std::string_view s)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only A to Z, whatever the locale, which is enough for hex digits; other bytes must match
// exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string percent(float fraction) { return fmt::format("{:.0f}%", static_cast<double>(fraction) * 100.0); }

const char* on_off(bool on) { return on ? "On" : "Off"; }

} // namespace

std::string power_label(const pad::PadPower& power)
{
    using Kind = pad::PadPower::Kind;
    switch (power.kind) {
    case Kind::Wired: return "Wired";
    case Kind::Battery: return fmt::format("Battery {}%", power.percent);
    case Kind::Charging: return fmt::format("Charging · {}%", power.percent);
    case Kind::Charged: return "Charged";
    case Kind::Unknown: break;
    }
    return "";
}

std::string_view glyph_style_label(GlyphStyle style)
{
    switch (style) {
    case GlyphStyle::Auto: return "Auto";
    case GlyphStyle::Xbox: return "Xbox";
    case GlyphStyle::PlayStation: return "PlayStation";
    case GlyphStyle::Nintendo: return "Nintendo";
    }
    return "Auto";
}

pad::PadFamily glyph_family(GlyphStyle style, pad::PadFamily pad_family)
{
    switch (style) {
    case GlyphStyle::Auto: return pad_family;
    case GlyphStyle::Xbox: return pad::PadFamily::Xbox;
    case GlyphStyle::PlayStation: return pad::PadFamily::PlayStation;
    case GlyphStyle::Nintendo: return pad::PadFamily::Nintendo;
    }
    return pad_family;
}

bool swap_shown(const EffectiveInput& input, std::optional<pad::PadFamily> family)
{
    if (input.swap_confirm) return *input.swap_confirm;
    // With no pad the empty optional compares unequal to Nintendo, so an unset swap shows as off.
    return family == pad::PadFamily::Nintendo;
}

std::string option_value_label(OptionRow row, const EffectiveInput& input, pad::PadFamily family)
{
    switch (row) {
    case OptionRow::Fullscreen: return on_off(input.fullscreen);
    case OptionRow::ControllerMode: return on_off(input.start_in_controller_mode);
    case OptionRow::InvertY: return on_off(input.invert_y);
    case OptionRow::Deadzone: return percent(input.deadzone);
    case OptionRow::Rumble: return input.rumble <= 0 ? "Off" : percent(input.rumble);
    case OptionRow::SwapConfirm:
        if (input.swap_confirm) return on_off(*input.swap_confirm);
        return fmt::format("{} (follows the pad)", on_off(family == pad::PadFamily::Nintendo));
    case OptionRow::Glyphs: return std::string(glyph_style_label(input.glyphs));
    }
    return "";
}

const pad::ConnectedPad* shown_pad(const std::vector<pad::ConnectedPad>& pads, std::size_t selected)
{
    if (pads.empty()) return nullptr;
    // The pointer refers to an element of `pads` and dangles once that vector is changed or
    // destroyed.
    return selected < pads.size() ? &pads[selected] : &pads.front();
}

std::string_view mapping_guid_field(std::string_view line)
{
    line = trim(line);
    // Without a comma, find gives npos and substr returns the whole line.
    return line.substr(0, line.find(','));
}

std::string_view mapping_name_field(std::string_view line)
{
    line = trim(line);
    const auto first = line.find(',');
    if (first == std::string_view::npos) return {};
    std::string_view rest = line.substr(first + 1);
    // For "03ab,Pad,a:b0," `rest` is "Pad,a:b0," and the result is "Pad".
    return rest.substr(0, rest.find(','));
}

// guid_hex writes lower case while a line may hold upper case, hence the folded comparison. With
// no pads the loop never runs and the answer is true.
bool layout_pad_absent(std::string_view line, const std::vector<pad::ConnectedPad>& pads)
{
    const std::string_view guid = mapping_guid_field(line);
    for (const pad::ConnectedPad& p : pads)
        if (equal_ignoring_case(controller::guid_hex(p.guid), guid)) return false;
    return true;
}

std::optional<std::string> saved_mapping_for(const InputPrefs& prefs, const pad::ConnectedPad& pad)
{
    return prefs.mapping_for_guid(controller::guid_hex(pad.guid));
}

} // namespace controllers
