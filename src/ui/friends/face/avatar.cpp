/*
 * Draws a round avatar in two ways, choosing afresh on each call, so the disc can change from
 * letters to picture between frames. draw_avatar asks for the texture and, while there is none
 * with a real size, falls back to avatar_background for the fill and initials for the letters.
 * avatar_background turns to name_hue_colour only for people without an accent. Nothing is kept
 * here between calls.
 */
#include "ui/friends/face/avatar.hpp"

#include <algorithm>
#include <cmath>

#include "social/checks.hpp"
#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "ui/cosmetics/frames.hpp"
#include "ui/kit.hpp"
#include "ui/social_pictures.hpp"
#include "ui/style/placeholder.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace friends {

Rgb name_hue_colour(std::string_view username)
{
    // Unsigned arithmetic wraps, so a name of any length is fine, and the same name gives the same
    // colour each time. An empty name leaves 5381, and 5381 % 360 is hue 341.
    std::uint32_t h = 5381;
    for (unsigned char b : username) h = (h * 33u) ^ b;
    const ImU32 c = ui::hsv_color(static_cast<float>(h % 360) / 360.0f, 0.4f, 0.42f);
    return {static_cast<int>((c >> IM_COL32_R_SHIFT) & 0xFF), static_cast<int>((c >> IM_COL32_G_SHIFT) & 0xFF),
            static_cast<int>((c >> IM_COL32_B_SHIFT) & 0xFF)};
}

ImU32 avatar_background(const social::UserSummary& person, bool dimmed)
{
    ImU32 colour;
    if (person.accent_color) {
        const auto rgb = social::parse_accent_color(*person.accent_color);
        const ImU32 accent = rgb ? IM_COL32((*rgb)[0], (*rgb)[1], (*rgb)[2], 255) : ui::style::accent;
        colour = ui::style::scaled(accent, 0.7);
    } else {
        const Rgb rgb = name_hue_colour(person.username);
        colour = IM_COL32(rgb.r, rgb.g, rgb.b, 255);
    }
    return dimmed ? ui::style::scaled(colour, 0.6) : colour;
}

std::string initials(std::string_view display_name)
{
    std::string out;
    int words = 0;
    bool in_word = false;
    for (std::size_t pos = 0; pos < display_name.size() && words < 2;) {
        const std::size_t start = pos;
        const char32_t c = util::decode_utf8(display_name, pos);
        // Without this exit a decoder that does not advance would loop forever.
        if (pos == start) break; // nothing decodable left
        if (util::is_whitespace(c)) {
            in_word = false;
            continue;
        }
        if (!in_word) {
            in_word = true;
            ++words;
            // Copies the character's whole byte sequence, so a multi-byte letter stays intact.
            // "ada b. lovelace" gives "ab" here, then "AB"; the third word is never reached.
            out.append(display_name.substr(start, pos - start));
        }
    }
    return util::to_upper(out);
}

void draw_avatar(const toolkit::Context& ctx, ImDrawList* painter, toolkit::Rect rect, const hub::Hub& hub,
                 const social::UserSummary& person, std::string_view frame, bool dimmed,
                 ui::Actions& actions)
{
    const float w = rect.width();
    const float r = w / 2;
    const ImVec2 c = rect.center();
    const toolkit::Texture* picture =
        person.avatar_url ? ui::avatar_texture(ctx, hub, *person.avatar_url, actions) : nullptr;
    if (picture && picture->width() > 0 && picture->height() > 0) {
        // Painted first so that transparent parts of the picture show this fill and not the row
        // behind.
        painter->AddCircleFilled(c, r, dimmed ? ui::style::scaled(ui::style::hover, 0.6) : ui::style::hover, 48);
        const float a = picture->size().x / picture->size().y;
        const float b = rect.width() / std::max(rect.height(), 1.0f);
        ImVec2 uv0(0, 0), uv1(1, 1);
        // Cuts the longer side equally at both ends, so the picture is not stretched. For a 200 by
        // 100 picture in a square, a is 2 and b is 1, so u runs from 0.25 to 0.75.
        if (a > b) {
            uv0.x = (1 - b / a) / 2;
            uv1.x = (1 + b / a) / 2;
        } else {
            uv0.y = (1 - a / b) / 2;
            uv1.y = (1 + a / b) / 2;
        }
        const float rounding = std::min(std::round(r), 255.0f);
        painter->AddImageRounded(picture->id(), rect.min, rect.max, uv0, uv1,
                                 dimmed ? ui::style::dimmed_picture : IM_COL32_WHITE, rounding);
    } else {
        painter->AddCircleFilled(c, r, avatar_background(person, dimmed), 48);
        const std::string letters = initials(person.display_name);
        if (!letters.empty()) {
            const toolkit::FontId font{ui::bold, 0.38f * w};
            const ImVec2 size = ui::text_size(ctx, letters, font);
            ui::paint_text(ctx, painter, ImVec2(c.x - size.x / 2, c.y - size.y / 2), letters, font,
                           dimmed ? ui::style::from_premultiplied(179, 179, 179, 179) : IM_COL32_WHITE);
        }
    }
    // Last, so the frame lies over the picture or the letters alike.
    cosmetics::paint_avatar_frame(ctx, painter, rect, frame, dimmed);
}

} // namespace friends
