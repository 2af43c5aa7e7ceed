/*
 * Supplies the small building blocks that the big picture screens are drawn from: colour
 * arithmetic, easing, anchored text, badges, button hints and rectangle tests. The functions keep
 * no state of their own; what changes between frames, such as the value ease moves, belongs to the
 * caller. smoothing turns a frame's duration into a step factor of the kind ease takes. Drawing
 * helpers append to the given list at once, so later calls cover earlier ones, and several return
 * the area or edge they used so that the caller can place the next thing.
 */
#include "ui/bigpicture/draw_parts.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "social/people.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace bigpicture::draw {

namespace {

int byte_of(ImU32 c, int shift) { return static_cast<int>((c >> shift) & 0xff); }

} // namespace

ImU32 mix(ImU32 a, ImU32 b, float t)
{
    int out[4];
    // Using ImGui's shift constants keeps this right for either channel order ImGui can be built
    // with.
    const int shifts[4] = {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT, IM_COL32_A_SHIFT};
    for (int i = 0; i < 4; ++i) {
        // Blends each channel, alpha included, and cuts the fraction off: halfway between 0 and
        // 255 gives 127.
        const float v = byte_of(a, shifts[i]) * (1 - t) + byte_of(b, shifts[i]) * t;
        out[i] = std::clamp(static_cast<int>(v), 0, 255);
    }
    return IM_COL32(out[0], out[1], out[2], out[3]);
}

// Fades a premultiplied colour, so all four channels shrink together; scaling alpha alone would
// make it glow. Unlike mix it rounds: half of 255 is 128.
ImU32 scaled(ImU32 c, float f)
{
    const auto s = [f](int v) { return std::clamp(static_cast<int>(std::lround(v * f)), 0, 255); };
    return style::from_premultiplied(s(byte_of(c, IM_COL32_R_SHIFT)), s(byte_of(c, IM_COL32_G_SHIFT)),
                                     s(byte_of(c, IM_COL32_B_SHIFT)), s(byte_of(c, IM_COL32_A_SHIFT)));
}

// The exponential makes movement independent of the frame rate: two steps of 1/120 s cover as much
// as one of 1/60 s, about 23%. The cap of 0.1 s limits a step after a long stall to about 80%.
float smoothing(float dt) { return 1.0f - std::exp(-16.0f * std::min(dt, 0.1f)); }

bool ease(float& v, float target, float k)
{
    if (std::abs(target - v) < 0.3f) {
        v = target;
        return false;
    }
    v += (target - v) * k;
    if (std::abs(target - v) < 0.3f) {
        v = target;
        return false;
    }
    return true;
}

float entry_opacity(float t)
{
    // u falls from 1 to 0 over 0.35, and cubing it makes the fade start fast and end gently: t =
    // 0.175 already gives 0.875. A negative t stays at 0.
    const float u = 1.0f - std::min(std::max(t, 0.0f) / 0.35f, 1.0f);
    return 1.0f - u * u * u;
}

// Swings between 0.34 and 0.50, about once every 2.6 units of time.
float pulse(double time) { return static_cast<float>((std::sin(2.4 * time) * 0.5 + 0.5) * 0.16 + 0.34); }

toolkit::FontId regular(float size) { return {toolkit::proportional, size}; }
toolkit::FontId semibold(float size) { return ui::semibold_font(size); }
toolkit::FontId bold(float size) { return ui::bold_font(size); }

ImVec2 text_size(const toolkit::Context& ctx, std::string_view s, toolkit::FontId font)
{
    return ui::text_size(ctx, s, font);
}

Rect text(const toolkit::Context& ctx, ImDrawList* list, std::string_view s, toolkit::FontId font, ImVec2 anchor,
          H h, V v, ImU32 colour, std::optional<float> max_width)
{
    // Packs both alignments into one number: horizontal in the low byte, vertical in the next.
    const std::uint16_t align = static_cast<std::uint16_t>(static_cast<unsigned>(h) | (static_cast<unsigned>(v) << 8));
    return ui::paint_text(ctx, list, align, s, font, anchor.x, anchor.y, max_width.value_or(1e9f), colour);
}

float key_chip_width(const toolkit::Context& ctx, std::string_view key)
{
    return std::max(text_size(ctx, key, bold(13)).x + 16, 34.0f);
}

Rect key_chip(const toolkit::Context& ctx, ImDrawList* list, std::string_view key, float left, float centre_y)
{
    const Rect r{ImVec2(left, centre_y - 12), ImVec2(left + key_chip_width(ctx, key), centre_y + 12)};
    // A stroke of 1.5 inside the edge.
    list->AddRect(ImVec2(r.min.x + 0.75f, r.min.y + 0.75f), ImVec2(r.max.x - 0.75f, r.max.y - 0.75f), style::text_dim,
                  7 - 0.75f, 0, 1.5f);
    text(ctx, list, key, bold(13), r.center(), H::Centre, V::Centre, style::text_secondary);
    return r;
}

Rect badge_pill(const toolkit::Context& ctx, ImDrawList* list, std::string_view s, ImU32 colour, ImVec2 top_left)
{
    const ImVec2 size = text_size(ctx, s, bold(12));
    const Rect r{top_left, ImVec2(top_left.x + size.x + 16, top_left.y + size.y + 8)};
    list->AddRectFilled(r.min, r.max, colour, 6);
    ui::paint_text(ctx, list, ImVec2(top_left.x + 8, top_left.y + 4), s, bold(12), style::white);
    return r;
}

Rect join_badge(const toolkit::Context& ctx, ImDrawList* list, float right, float centre_y)
{
    const ImVec2 size = text_size(ctx, "JOIN", bold(13));
    const float w = size.x + 22, h = size.y + 12;
    const Rect r{ImVec2(right - w, centre_y - h / 2), ImVec2(right, centre_y + h / 2)};
    list->AddRectFilled(r.min, r.max, style::success, std::round(h / 2));
    ui::paint_text(ctx, list, ImVec2(r.min.x + 11, r.min.y + 6), "JOIN", bold(13), style::white);
    return r;
}

std::string initials(std::string_view name) { return friends::initials(name); }

void person_picture(const toolkit::Context& ctx, ImDrawList* list, Rect square, const hub::Hub* hub,
                    const social::UserSummary* person, std::string_view name, ui::Actions& wants)
{
    // An avatar needs both the person and the hub; if either is null, the disc with initials
    // stands in.
    if (person && hub) {
        friends::draw_avatar(ctx, list, square, *hub, *person, person->avatar_frame, !person->presence.online, wants);
        return;
    }
    list->AddCircleFilled(square.center(), square.width() / 2, style::bigpicture_face_disc, 48);
    text(ctx, list, initials(name), bold(0.38f * square.width()), square.center(), H::Centre, V::Centre,
         style::white);
}

// Draws leftwards from right and returns the left edge, so hints can be laid out from right to
// left. Adjust is shown as keys even with a controller.
float button_glyph(const toolkit::Context& ctx, ImDrawList* list, Button button, bool controller, float right,
                   float centre_y)
{
    if (!controller || button == Button::Adjust) {
        std::string_view key;
        switch (button) {
        case Button::Select: key = "Enter"; break;
        case Button::Back: key = "Esc"; break;
        case Button::Options: key = "X"; break;
        case Button::Favorite: key = "F"; break;
        case Button::Menu: key = "M"; break;
        case Button::Adjust: key = "◀ ▶"; break;
        }
        const float left = right - key_chip_width(ctx, key);
        key_chip(ctx, list, key, left, centre_y);
        return left;
    }
    const ImVec2 c(right - 14, centre_y);
    if (button == Button::Menu) {
        list->AddCircleFilled(c, 14, style::with_alpha(style::white, 36), 32);
        for (float dy : {-4.5f, 0.0f, 4.5f})
            list->AddLine(ImVec2(c.x - 6, c.y + dy), ImVec2(c.x + 6, c.y + dy), style::text, 1.8f);
        return right - 28;
    }
    struct Look {
        const char* letter;
        ImU32 circle, ink;
    };
    // Menu and Adjust have returned by now, so the final branch, Y, is left for Favorite.
    const Look look = button == Button::Select   ? Look{"A", style::pad_a, style::white}
                      : button == Button::Back    ? Look{"B", style::pad_b, style::white}
                      : button == Button::Options ? Look{"X", style::pad_x, style::white}
                                                  : Look{"Y", style::pad_y, style::pad_dark_letter};
    list->AddCircleFilled(c, 14, look.circle, 32);
    text(ctx, list, look.letter, bold(15), c, H::Centre, V::Centre, look.ink);
    return right - 28;
}

// Meant for i from 0 to 8: strength falls with the square of the distance, from p at 0 through a
// quarter of p at 4 to nothing at 8. Colour and alpha are scaled together, as premultiplied
// colours require.
ImU32 glow_colour(int i, float p)
{
    const double f = 1.0 - i / 8.0;
    const double a = f * f * p;
    const auto b = [a](double v) { return std::clamp(static_cast<int>(std::lround(v * a)), 0, 255); };
    return style::from_premultiplied(0, b(116), b(228), b(255));
}

std::string clock_text(int hour, int minute)
{
    // Hours 0 and 12 both read as 12: 0:05 gives "12:05 AM" and 13:05 gives "1:05 PM".
    const int h12 = hour % 12 == 0 ? 12 : hour % 12;
    return fmt::format("{}:{:02} {}", h12, minute, hour < 12 ? "AM" : "PM");
}

std::string local_clock_text()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the time cannot be read or converted, the clock shows "12:00 AM".
    if (now == static_cast<std::time_t>(-1) || !::localtime_r(&now, &local)) return clock_text(0, 0);
    return clock_text(local.tm_hour, local.tm_min);
}

Rect scaled_about_centre(Rect r, float f)
{
    const ImVec2 c = r.center();
    const float hw = r.width() / 2 * f, hh = r.height() / 2 * f;
    return {ImVec2(c.x - hw, c.y - hh), ImVec2(c.x + hw, c.y + hh)};
}

bool overlaps(Rect a, Rect b)
{
    // The comparisons are strict, so rectangles that merely touch do not overlap.
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

} // namespace bigpicture::draw
