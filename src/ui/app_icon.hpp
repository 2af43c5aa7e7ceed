#pragma once
// The small square picture of an app: its icon art, else its cover cropped to the square, else
// its placeholder gradient with the name's initials.

#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/texture.hpp"

namespace launcher {
struct LibraryEntry;
} // namespace launcher

namespace ui {

// What the icon reads of an app's library entry; absent art is a null pointer or an empty handle.
struct AppIconArt {
    const toolkit::Texture* icon = nullptr;
    const toolkit::Texture* cover = nullptr;
    toolkit::Texture placeholder;
    std::string_view name;
};

// The first character of each of the first two words, upper-cased.
std::string initials(std::string_view name);
// The first character of each of the first two words, as written (the cover card's letters).
std::string initials_as_written(std::string_view name);

void app_icon(const toolkit::Context& ctx, ImDrawList* list, Rect rect, const AppIconArt& art);
// The entry's loaded icon and cover art, its placeholder and its display name.
AppIconArt icon_art(const toolkit::Context& ctx, const launcher::LibraryEntry& entry);
void app_icon(const toolkit::Context& ctx, ImDrawList* list, Rect rect, const launcher::LibraryEntry& entry);

} // namespace ui
