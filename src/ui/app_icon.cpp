/*
 * Paints an app's square picture from the first art available and writes initials only over the
 * placeholder. The overload that takes a library entry collects the art through icon_art and hands
 * it to the overload that paints.
 */
#include "ui/app_icon.hpp"

#include "records/jobs.hpp"
#include "ui/art_cache.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace ui {

std::string initials_as_written(std::string_view name)
{
    std::string out;
    int words = 0;
    bool in_word = false;
    std::size_t pos = 0;
    while (pos < name.size() && words < 2) {
        std::size_t start = pos;
        char32_t c = util::decode_utf8(name, pos);
        if (util::is_whitespace(c)) {
            in_word = false;
            continue;
        }
        if (in_word) continue;
        in_word = true;
        ++words;
        // Copies the bytes from start to where decoding left pos, so a multi-byte letter stays
        // whole; "half life 2" gives "hl".
        out += name.substr(start, pos - start);
    }
    return out;
}

std::string initials(std::string_view name) { return util::to_upper(initials_as_written(name)); }

void app_icon(const toolkit::Context& ctx, ImDrawList* list, Rect rect, const AppIconArt& art)
{
    if (art.icon && *art.icon) {
        paint_image_fill(list, rect, *art.icon, 6);
        return;
    }
    if (art.cover && *art.cover) {
        paint_image_fill(list, rect, *art.cover, 6);
        return;
    }
    paint_image_fill(list, rect, art.placeholder, 6);
    std::string text = initials(art.name);
    toolkit::FontId font{bold, 11};
    ImVec2 size = text_size(ctx, text, font);
    ImVec2 c = rect.center();
    paint_text(ctx, list, ImVec2(c.x - size.x / 2, c.y - size.y / 2), text, font, ui::style::white);
}

AppIconArt icon_art(const toolkit::Context& ctx, const launcher::LibraryEntry& entry)
{
    // The result borrows its name and its art pointers, so it is meant for use at once, while the
    // entry and its textures still exist.
    return AppIconArt{art_texture(ctx, entry, art::ArtKind::Icon), art_texture(ctx, entry, art::ArtKind::Cover),
                      placeholder_texture(ctx, entry), entry.app.name};
}

void app_icon(const toolkit::Context& ctx, ImDrawList* list, Rect rect, const launcher::LibraryEntry& entry)
{
    app_icon(ctx, list, rect, icon_art(ctx, entry));
}

} // namespace ui
