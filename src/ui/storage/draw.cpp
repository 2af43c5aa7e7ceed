/*
 * Wraps ImGui and the ui kit into the storage page's fonts, text, cards, placeholders and legend,
 * plus the wording and clock for "last played". Text, gaps, pulse_block and the legend take their
 * room in the layout, while pulse only paints into a rectangle the caller has already placed. A
 * card is an ImGui child window, so each begin_card needs its end_card, with the contents drawn
 * between them. Nothing is remembered between frames; the pulse takes its phase from ImGui's clock
 * and asks for the next repaint itself.
 */
#include "ui/storage/draw.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "ui/app_icon.hpp"
#include "storage/rows.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace storage::draw {

toolkit::FontId regular(float size) { return {toolkit::proportional, size}; }
toolkit::FontId semibold(float size) { return {ui::semibold, size}; }
toolkit::FontId bold(float size) { return {ui::bold, size}; }

void text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 colour)
{
    ui::label(ctx, ui::styled_text(text, font, colour));
}

void wrapped(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 colour)
{
    toolkit::FontScope scope(ctx, font);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // Zero makes ImGui wrap at the right end of the content region.
    ImGui::PushTextWrapPos(0);
    // The end is passed explicitly because a string_view need not be null-terminated.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void space(float height) { ImGui::Dummy(ImVec2(0, height)); }

// The styles are popped as soon as the child has begun, so they shape the card's frame and don't
// leak into its contents. A size of 0 by 0 with AutoResizeY takes the full width and lets the
// contents set the height.
void begin_card(const char* id, ImU32 fill, float rounding, ImVec2 padding)
{
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, rounding);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::style::outline);
    // No scrolling of its own: the wheel goes on to the page around it.
    ImGui::BeginChild(id, ImVec2(0, 0),
                      ImGuiChildFlags_Border | ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
}

void end_card() { ImGui::EndChild(); }

void pulse(const toolkit::Context& ctx, ImDrawList* list, ui::Rect rect, float rounding)
{
    float t = static_cast<float>(ImGui::GetTime());
    // Moves the sine from -1..1 to 0..1 as a blend factor. One full cycle takes 2π/3, about 2.1
    // seconds.
    float k = std::sin(3 * t) * 0.5f + 0.5f;
    list->AddRectFilled(rect.min, rect.max, ui::style::blend(ui::style::track, ui::style::loading_pulse, k), rounding);
    // Asks for about 30 frames a second, so the pulse keeps moving while no input arrives.
    ctx.request_repaint_after(std::chrono::milliseconds(33));
}

void pulse_block(const toolkit::Context& ctx, ImVec2 size, float rounding)
{
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    pulse(ctx, ImGui::GetWindowDrawList(), {p, ImVec2(p.x + size.x, p.y + size.y)}, rounding);
}

// Lays the entries out by hand, left to right, then reports the whole area to ImGui as one item.
// With a label of 40 and a value of 50 points, an entry is 112 wide and the next one starts 130
// further on.
void legend(const toolkit::Context& ctx, const std::vector<LegendEntry>& entries)
{
    const toolkit::FontId label_font = regular(12.5f);
    const toolkit::FontId value_font = semibold(12.5f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 origin = ImGui::GetCursorScreenPos();
    float right = origin.x + ImGui::GetContentRegionAvail().x;
    float x = origin.x;
    float y = origin.y;
    float line_height = 0;
    for (const auto& entry : entries) {
        ImVec2 ls = ui::text_size(ctx, entry.label, label_font);
        ImVec2 vs = ui::text_size(ctx, entry.value, value_font);
        float width = 10 + 6 + ls.x + 6 + vs.x;
        float height = std::max(ls.y, vs.y);
        // The first test keeps an entry wider than the whole line where it is; wrapping it would
        // only leave an empty row above it.
        if (x > origin.x && x + width > right) {
            x = origin.x;
            y += line_height + 6;
            line_height = 0;
        }
        float cy = y + height / 2;
        list->AddRectFilled(ImVec2(x, cy - 5), ImVec2(x + 10, cy + 5), entry.swatch, 3);
        if (entry.swatch == ui::style::free_space) list->AddRect(ImVec2(x, cy - 5), ImVec2(x + 10, cy + 5), ui::style::track, 3);
        ui::paint_text(ctx, list, ImVec2(x + 16, cy - ls.y / 2), entry.label, label_font, ui::style::text_secondary);
        ui::paint_text(ctx, list, ImVec2(x + 22 + ls.x, cy - vs.y / 2), entry.value, value_font, ui::style::text);
        x += width + 18;
        line_height = std::max(line_height, height);
    }
    // Two rows 16 high with the gap of 6 claim 38 points. Without this item, whatever follows
    // would be drawn over the legend.
    ImGui::Dummy(ImVec2(std::max(right - origin.x, 1.f), y + line_height - origin.y));
}

std::string played_text(std::int64_t now, bool played, std::int64_t last_played)
{
    if (!played) return "Never played";
    return "Played " + util::to_lower(relative_age(now, last_played));
}

std::int64_t now_secs()
{
    auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A system clock set before 1970 counts as 0, so callers never get a negative time.
    return std::max<std::int64_t>(now.count(), 0);
}

} // namespace storage::draw
