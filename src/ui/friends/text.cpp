/*
 * Measures, cuts and places single lines of text, and looks up app names. paint_text has
 * fitted_text cut the string first and then measures the result, so both the alignment and the
 * returned rectangle follow what is drawn.
 */
#include "ui/friends/text.hpp"

#include <algorithm>

#include "main/jobs.hpp"
#include "ui/kit.hpp"
#include "util/text.hpp"

namespace friends {

std::string fitted_text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float max_width)
{
    const float width = std::max(max_width, 10.0f);
    if (ui::text_size(ctx, text, font).x <= width) return std::string(text);
    const float ellipsis = ui::text_size(ctx, "…", font).x;
    std::size_t keep = 0;
    // Whole prefixes are measured with room for the ellipsis added, and `keep` moves by decoded
    // characters, so a cut never splits a UTF-8 sequence. If not even the first character fits,
    // the result is "…" alone.
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t next = pos;
        util::decode_utf8(text, next);
        if (ui::text_size(ctx, text.substr(0, next), font).x + ellipsis > width) break;
        keep = pos = next;
    }
    return std::string(text.substr(0, keep)) + "…";
}

toolkit::Rect paint_text(const toolkit::Context& ctx, ImDrawList* painter, std::uint16_t alignment,
                         std::string_view text, toolkit::FontId font, float x, float y, float max_width,
                         ImU32 colour)
{
    const std::string shown = fitted_text(ctx, text, font, max_width);
    const ImVec2 size = ui::text_size(ctx, shown, font);
    // With an anchor of 100 and an extent of 40, the start is 80 when centred, 60 when ending
    // there, otherwise 100.
    const auto place = [](float anchor, float extent, unsigned how) {
        if (how == 1) return anchor - extent / 2;
        if (how == 2) return anchor - extent;
        return anchor;
    };
    const ImVec2 min(place(x, size.x, alignment & 0xff), place(y, size.y, alignment >> 8));
    if (!shown.empty()) ui::paint_text(ctx, painter, min, shown, font, colour);
    return {min, ImVec2(min.x + size.x, min.y + size.y)};
}

std::string app_name(const std::vector<launcher::LibraryEntry>& apps, std::string_view id)
{
    for (const launcher::LibraryEntry& entry : apps)
        if (entry.app.id == id) return entry.app.name;
    return std::string(id);
}

} // namespace friends
