#include "ui/fonts/fonts.hpp"

#include <string>
#include <vector>

#include <imgui.h>

#include "assets/embedded.hpp"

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

void install_fonts(const toolkit::Context& ctx)
{
    toolkit::Fonts& fonts = ctx.fonts();
    fonts.set_definitions(launcher_font_definitions(toolkit::FontDefinitions::defaults()));
    using style::TextStyle;
    for (auto text : {TextStyle::small, TextStyle::body, TextStyle::monospace, TextStyle::button, TextStyle::heading})
        fonts.add_size(style::font(text));
    fonts.set_default_font(style::font(TextStyle::body));

    // The theme is dark, always.
    style::apply_dark(ImGui::GetStyle());
    ctx.set_popup_shadow(style::extras().window_shadow);
    ctx.set_hand_over_widgets(true);
}

toolkit::FontId bold_font(float size) { return {bold, size}; }

} // namespace ui
