/*
 * Paints a rounded card around whatever a callback lays out, and supplies the cursor helpers that
 * centre items and wrapped lines inside it. The callback runs first and its extent gives the
 * card's height; shadow, fill and outline then go into a draw channel below it. The helpers work
 * on ImGui's current cursor, so they belong inside a window, at the start of a line.
 */
#include "ui/card_page.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <imgui.h>

#include "ui/style/style.hpp"
#include "ui/toolkit/paint.hpp"

namespace ui {

float to_32nds(float points) { return std::round(points * 32.f) / 32.f; }

void vertical_space(float points) { ImGui::Dummy(ImVec2(0, std::max(points, 0.f))); }

void center_next(float item_width, float column_width)
{
    float offset = std::max((column_width - item_width) / 2, 0.f);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + offset);
}

void centered_text(const toolkit::Context& ctx, const StyledText& text, float column_width)
{
    toolkit::ResolvedFont f = ctx.fonts().resolve(text.font);
    if (!f.font || text.text.empty()) return;
    const char* begin = text.text.data();
    const char* end = begin + text.text.size();
    const char* line = begin;
    float scale = f.size / f.font->FontSize;
    while (line < end) {
        const char* wrap = f.font->CalcWordWrapPositionA(scale, line, end, column_width);
        // Without this step a position equal to the line's start would keep the loop here for
        // ever.
        if (wrap == line) ++wrap; // a word wider than the column still advances
        const char* stop = wrap;
        const char* newline = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        // An explicit newline before the wrap position ends the line early.
        if (newline && newline < stop) stop = newline;
        std::string_view piece(line, static_cast<std::size_t>(stop - line));
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        ImVec2 size = text_size(ctx, piece, text.font);
        float x = ImGui::GetCursorPosX();
        center_next(size.x, column_width);
        ImVec2 pos = ImGui::GetCursorScreenPos();
        paint_text(ctx, ImGui::GetWindowDrawList(), pos, piece, text.font, text.color);
        ImGui::Dummy(ImVec2(std::max(size.x, 1.f), f.size));
        ImGui::SetCursorPosX(x);
        line = stop;
        // Takes at most one newline, so a blank line survives: "a\n\nb" gives "a", an empty line
        // as high as the font, then "b".
        while (line < end && (*line == ' ' || *line == '\n')) {
            if (*line++ == '\n') break;
        }
    }
}

void card_page(const toolkit::Context& ctx, const std::function<void()>& content)
{
    constexpr float margin = 40;
    constexpr float card_width = card_content_width + 2 * margin;
    (void)ctx;
    ImVec2 avail = ImGui::GetContentRegionAvail();
    // With no item spacing, vertical gaps in the card come only from the space its content asks
    // for.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    vertical_space(to_32nds(std::max(0.2f * avail.y, 24.f)));

    float line_start = ImGui::GetCursorPosX();
    float offset = std::max((avail.x - card_width) / 2, 0.f);
    ImVec2 top(ImGui::GetCursorScreenPos().x + offset, ImGui::GetCursorScreenPos().y);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The card's frame is painted under its content once the content's height is known.
    ImDrawListSplitter splitter;
    splitter.Split(list, 2);
    splitter.SetCurrentChannel(list, 1);
    float indent = offset + margin;
    ImGui::Indent(indent);
    ImGui::SetCursorPos(ImVec2(line_start + indent, ImGui::GetCursorPosY() + margin));
    ImGui::BeginGroup();
    // Holds the group at full column width even when the content is narrower.
    ImGui::Dummy(ImVec2(card_content_width, 0));
    content();
    ImGui::EndGroup();
    ImGui::Unindent(indent);
    // The last item is still the group, so its rectangle ends where the content does.
    float bottom = ImGui::GetItemRectMax().y + margin;
    splitter.SetCurrentChannel(list, 0);
    ImVec2 max(top.x + card_width, bottom);
    toolkit::paint_shadow(list, top, max, 16, toolkit::Shadow{{0, 16}, 40, 0, ui::style::scrim(120)});
    list->AddRectFilled(top, max, style::card, 16);
    list->AddRect(top, max, style::outline, 16, 0, 1);
    splitter.Merge(list);
    // The empty item after the move makes ImGui count the card's bottom margin in the window's
    // content size.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, bottom));
    ImGui::Dummy(ImVec2(0, 0));
    ImGui::PopStyleVar();
}

} // namespace ui
