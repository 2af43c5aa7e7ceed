#pragma once
// Colours, fonts and the card frame the stats page and its charts share.

#include <string_view>

#include <imgui.h>

#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/fonts.hpp"

namespace stats::draw {

inline constexpr ImU32 bright = IM_COL32(0xF5, 0xF5, 0xF7, 255);
inline constexpr ImU32 secondary = IM_COL32(0xA0, 0xA0, 0xAA, 255);
inline constexpr ImU32 dim = IM_COL32(0x69, 0x69, 0x73, 255);
inline constexpr ImU32 grey = IM_COL32(0x5C, 0x5C, 0x68, 255);
inline constexpr ImU32 card_fill = IM_COL32(0x16, 0x16, 0x19, 255);
inline constexpr ImU32 stroke = IM_COL32(0x26, 0x26, 0x2C, 255);
inline constexpr ImU32 hover_fill = IM_COL32(0x20, 0x20, 0x25, 255);
inline constexpr ImU32 track = IM_COL32(0x2C, 0x2C, 0x32, 255);
inline constexpr ImVec2 item_spacing{8, 0};

inline toolkit::FontId regular(float size) { return {toolkit::proportional, size}; }
inline toolkit::FontId semibold(float size) { return {ui::semibold, size}; }
inline toolkit::FontId bold(float size) { return {ui::bold, size}; }

inline void text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 colour)
{
    ui::label(ctx, ui::styled_text(text, font, colour));
}

inline void space(float height) { ImGui::Dummy(ImVec2(0, height)); }

// A card: fill #161619, a 1 px stroke #26262c, corner radius 12, inner margin 18; `width` 0 is
// the available width. It grows with its contents.
inline void begin_card(const char* id, float width = 0)
{
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 12);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 18));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, card_fill);
    ImGui::PushStyleColor(ImGuiCol_Border, stroke);
    ImGui::BeginChild(id, ImVec2(width, 0),
                      ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
}

inline void end_card() { ImGui::EndChild(); }

// Text cut to a width with "…".
inline void paint_fit(const toolkit::Context& ctx, ImDrawList* list, ImVec2 pos, std::string_view text,
                      toolkit::FontId font, ImU32 colour, float width)
{
    ui::paint_text(ctx, list, pos, ui::fit_text(ctx, text, font, width), font, colour);
}

} // namespace stats::draw
