#pragma once
// Colours, fonts and the card frame the stats page and its charts share.

#include <string_view>

#include <imgui.h>

#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/fonts.hpp"

namespace stats::draw {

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
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::card);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::style::outline);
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
