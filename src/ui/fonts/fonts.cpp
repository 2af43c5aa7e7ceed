#include "ui/fonts/fonts.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "assets/embedded.hpp"
#include "ui/kit.hpp"

namespace ui {

namespace {

toolkit::FontFace embedded(std::string name, std::span<unsigned char> bytes)
{
    toolkit::FontFace face;
    face.name = std::move(name);
    face.data = bytes; // static data of the program, used in place
    face.file_backed = true; // mapped from the program's file
    return face;
}

} // namespace

toolkit::FontDefinitions launcher_font_definitions(toolkit::FontDefinitions defs)
{
    defs.add_face(embedded("inter", assets::inter_regular()));
    defs.add_face(embedded("inter-semibold", assets::inter_semibold()));
    defs.add_face(embedded("inter-bold", assets::inter_bold()));
    const std::vector<std::string> defaults = defs.family(toolkit::proportional);
    auto with_first = [&](std::string first) {
        std::vector<std::string> list{std::move(first)};
        list.insert(list.end(), defaults.begin(), defaults.end());
        return list;
    };
    defs.family(toolkit::proportional) = with_first("inter");
    defs.family(semibold) = with_first("inter-semibold");
    defs.family(bold) = with_first("inter-bold");
    return defs;
}

void set_up_fonts(toolkit::Fonts& fonts)
{
    fonts.set_definitions(launcher_font_definitions(toolkit::FontDefinitions::defaults()));
    using style::TextStyle;
    for (auto text : {TextStyle::small, TextStyle::body, TextStyle::monospace, TextStyle::button, TextStyle::heading})
        fonts.add_size(style::font(text));
    fonts.set_default_font(style::font(TextStyle::body));
}

void set_up_window_fonts(toolkit::Fonts& fonts)
{
    set_up_fonts(fonts);
    // Asked by the first frames instead, each of these sizes would cost a rebuild of the whole
    // atlas before the window shows: the side panel, Home's sections and cards, the friends dock
    // and its badges, the notice cards.
    const std::pair<std::string_view, std::vector<float>> first_page[] = {
        {bold, {7, 10, 11, 13, 14, 16, 20, 24, 30}},
        {toolkit::proportional, {11, 12, 13, 14, 16, 17}},
        {semibold, {12, 13, 14}},
        {toolkit::monospace, {13}},
    };
    for (const auto& [family, sizes] : first_page)
        for (float size : sizes) fonts.add_size({family, size});
    // The side panel's search field shows once the library has loaded, after the window did.
    fonts.add_glyph(search_glyph_font, search_glyph);
}

void install_style(const toolkit::Context& ctx)
{
    // The theme is dark, always.
    style::apply_dark(ImGui::GetStyle());
    ctx.set_popup_shadow(style::extras().window_shadow);
    ctx.set_hand_over_widgets(true);
}

void install_fonts(const toolkit::Context& ctx)
{
    set_up_fonts(ctx.fonts());
    install_style(ctx);
}

toolkit::FontId bold_font(float size) { return {bold, size}; }

} // namespace ui
