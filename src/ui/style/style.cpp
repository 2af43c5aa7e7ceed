/*
 * Does the colour arithmetic of the look and fills in ImGui's style. Colours arrive in straight
 * alpha, are multiplied out to doubles, mixed or scaled there, and rounded to bytes only when they
 * are turned back. The text styles map to fonts here too, and apply_dark writes sizes and colours
 * into the style it is given.
 */
#include "ui/style/style.hpp"

#include <algorithm>
#include <cmath>

namespace ui::style {

namespace {

ImVec4 rgba(int r, int g, int b, int a = 255)
{
    return ImVec4(static_cast<float>(r) / 255.f, static_cast<float>(g) / 255.f, static_cast<float>(b) / 255.f,
                  static_cast<float>(a) / 255.f);
}

} // namespace

ImU32 from_premultiplied(int r, int g, int b, int a)
{
    // Alpha is held to a byte first because it is both the divisor and the upper limit of each
    // channel. Zero alpha returns early, which avoids dividing by zero.
    a = std::clamp(a, 0, 255);
    if (a == 0) return IM_COL32(0, 0, 0, 0);
    auto straight = [a](int c) {
        // A premultiplied channel cannot exceed its alpha, so larger values are cut: (20, 51, 60)
        // at alpha 51 becomes (100, 255, 255).
        return static_cast<int>(std::lround(std::clamp(c, 0, a) * 255.0 / static_cast<double>(a)));
    };
    return IM_COL32(straight(r), straight(g), straight(b), a);
}

Premultiplied premultiplied(ImU32 colour)
{
    const double a = (colour >> IM_COL32_A_SHIFT) & 0xFF;
    auto channel = [&](int shift) { return ((colour >> shift) & 0xFF) * a / 255.0; };
    return {channel(IM_COL32_R_SHIFT), channel(IM_COL32_G_SHIFT), channel(IM_COL32_B_SHIFT), a};
}

ImU32 from_premultiplied(const Premultiplied& colour)
{
    auto byte = [](double v) { return std::clamp(static_cast<int>(std::floor(v + 0.5)), 0, 255); };
    return from_premultiplied(byte(colour.r), byte(colour.g), byte(colour.b), byte(colour.a));
}

// Mixing premultiplied values keeps a fade from darkening: white halfway to transparent stays
// white at alpha 128, where mixing straight channels would turn it grey.
ImU32 blend(ImU32 from, ImU32 to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const Premultiplied a = premultiplied(from);
    const Premultiplied b = premultiplied(to);
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return from_premultiplied(Premultiplied{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)});
}

// Opaque (200, 100, 0) times 0.5 comes back as (199, 100, 0) at alpha 128: in straight form the
// change sits in the alpha, apart from rounding. Factors above 1 are cut at 255 per channel.
ImU32 scaled(ImU32 colour, double k)
{
    Premultiplied p = premultiplied(colour);
    p.r *= k, p.g *= k, p.b *= k, p.a *= k;
    return from_premultiplied(p);
}

toolkit::FontId font(TextStyle style)
{
    switch (style) {
    case TextStyle::small: return {toolkit::proportional, 12};
    case TextStyle::body: return {toolkit::proportional, 14};
    case TextStyle::monospace: return {toolkit::monospace, 13};
    case TextStyle::button: return {semibold, 14};
    case TextStyle::heading: return {bold, 24};
    }
    // Reached only by a value outside the enumerators; it gets the body font.
    return {toolkit::proportional, 14};
}

const Extras& extras()
{
    // Built on the first call and shared by later ones, so the reference stays valid until the
    // program ends.
    static const Extras values;
    return values;
}

void apply_dark(ImGuiStyle& style)
{
    // Has to come first, since it writes the whole colour table and would undo the settings below.
    ImGui::StyleColorsDark(&style);
    style.ItemSpacing = ImVec2(8, 8);
    // ImGui pads buttons and frames alike: 14 across as buttons want, 9 down so that a frame
    // around 14-point text is the 32 points interactive widgets are tall.
    style.FramePadding = ImVec2(14, 9);
    style.FrameRounding = 8;
    style.GrabRounding = 8;
    style.TabRounding = 8;
    style.FrameBorderSize = 0;
    style.WindowRounding = 12;
    style.WindowBorderSize = 1;
    style.PopupRounding = 8;
    style.PopupBorderSize = 1;
    style.ChildRounding = 8;

    ImVec4* c = style.Colors;
    // Frames and buttons share these three shades, so a change here alters both.
    const ImVec4 rest = rgba(32, 32, 37), hovered = rgba(44, 44, 50), pressed = rgba(56, 56, 63);
    c[ImGuiCol_Text] = rgba(245, 245, 247);
    c[ImGuiCol_TextDisabled] = rgba(105, 105, 115);
    c[ImGuiCol_WindowBg] = rgba(30, 30, 35);
    c[ImGuiCol_PopupBg] = rgba(30, 30, 35);
    c[ImGuiCol_Border] = rgba(38, 38, 44);
    c[ImGuiCol_BorderShadow] = rgba(0, 0, 0, 0);
    c[ImGuiCol_Separator] = rgba(38, 38, 44);
    c[ImGuiCol_FrameBg] = rest;
    c[ImGuiCol_FrameBgHovered] = hovered;
    c[ImGuiCol_FrameBgActive] = pressed;
    c[ImGuiCol_Button] = rest;
    c[ImGuiCol_ButtonHovered] = hovered;
    c[ImGuiCol_ButtonActive] = pressed;
    c[ImGuiCol_Header] = hovered; // open and selected items look hovered
    c[ImGuiCol_HeaderHovered] = hovered;
    c[ImGuiCol_HeaderActive] = pressed;
    c[ImGuiCol_TitleBg] = rgba(16, 16, 18);
    c[ImGuiCol_TitleBgActive] = rgba(22, 22, 25);
    c[ImGuiCol_MenuBarBg] = rgba(22, 22, 25);
    c[ImGuiCol_TextSelectedBg] = rgba(0, 70, 137, 153);
    c[ImGuiCol_TableRowBgAlt] = rgba(22, 22, 25);
    // Scroll bars float over the content: no track.
    c[ImGuiCol_ScrollbarBg] = rgba(0, 0, 0, 0);
    c[ImGuiCol_ScrollbarGrab] = hovered;
    c[ImGuiCol_ScrollbarGrabHovered] = pressed;
    c[ImGuiCol_ScrollbarGrabActive] = rgba(70, 70, 78);
    c[ImGuiCol_CheckMark] = rgba(245, 245, 247);
    c[ImGuiCol_SliderGrab] = rgba(0, 116, 228);
    c[ImGuiCol_SliderGrabActive] = rgba(31, 133, 231);
    c[ImGuiCol_NavHighlight] = rgba(0, 116, 228);
    c[ImGuiCol_ModalWindowDimBg] = rgba(0, 0, 0, 160);
}

} // namespace ui::style
