/*
 * Draws one pad's current state as flat shapes appended to an ImGui draw list. draw_pad_figure
 * picks a label set for the pad family and sets up a Painter, which converts design coordinates to
 * screen points; it then makes one Painter call per control with fixed positions and the live
 * value or button bit. The scale comes from the rectangle's width alone, so a rectangle of another
 * aspect is not filled exactly or is overrun. Within each control the fill is added before the
 * outline and label, because later shapes cover earlier ones.
 */
#include "ui/controllers/figure.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"

namespace controllers {

namespace {

namespace held = pad::held;
using pad::PadFamily;

using ui::style::accent;
constexpr ImU32 idle_fill = ui::style::with_alpha(ui::style::white, 12);
constexpr ImU32 outline = ui::style::text_dim;
constexpr ImU32 idle_label = ui::style::text_secondary;
constexpr ImU32 pressed_label = ui::style::white;

enum class Glyph { Letter, Cross, Circle, Square, Triangle };

// `letter` is read only for Glyph::Letter. `colour` fills the disc while pressed and tints the
// ring while idle.
struct FaceButton {
    Glyph glyph = Glyph::Letter;
    std::string_view letter;
    ImU32 colour = accent;
};

// Filled by position in the tables below, so reordering these fields means reordering every table.
// The face buttons are named by their place on the pad, not by the letter printed on them.
struct Labels {
    std::string_view left_bumper, right_bumper, left_trigger, right_trigger, left_middle, right_middle;
    FaceButton south, east, west, north;
    ImU32 idle_glyph; // 0: the button's own colour
};

const Labels& labels_of(PadFamily family)
{
    static const Labels xbox{"LB", "RB", "LT", "RT", "View", "Menu",
                             {Glyph::Letter, "A", ui::style::pad_a},
                             {Glyph::Letter, "B", ui::style::pad_b},
                             {Glyph::Letter, "X", ui::style::pad_x},
                             {Glyph::Letter, "Y", ui::style::pad_y},
                             0};
    static const Labels playstation{"L1", "R1", "L2", "R2", "Create", "Options",
                                    {Glyph::Cross, "", ui::style::pad_cross},
                                    {Glyph::Circle, "", ui::style::pad_circle},
                                    {Glyph::Square, "", ui::style::pad_square},
                                    {Glyph::Triangle, "", ui::style::pad_triangle},
                                    0};
    // The letters differ from the button bits: the south button prints B here but still lights on
    // held::A, as it does for the other families. The idle letters use the text colour, since
    // `idle_glyph` is not zero.
    static const Labels nintendo{"L", "R", "ZL", "ZR", "\u2212", "+",
                                 {Glyph::Letter, "B", accent},
                                 {Glyph::Letter, "A", accent},
                                 {Glyph::Letter, "Y", accent},
                                 {Glyph::Letter, "X", accent},
                                 ui::style::text};
    switch (family) {
    case PadFamily::PlayStation: return playstation;
    case PadFamily::Nintendo: return nintendo;
    case PadFamily::Xbox: break;
    }
    // Reached for Xbox and for any value without a case above.
    return xbox;
}

float clamp_radius(float r) { return std::clamp(r, 0.0f, 255.0f); }

// Lives for one drawing call: it keeps the context by reference and the draw list by pointer, and
// both must outlive it.
class Painter {
public:
    // Line widths shrink with the figure but stop at one point: at a width of 440 `s` is 1 and
    // `line` is 1.4, while at 220 it would be 0.7 and is raised to 1.
    Painter(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect)
        : ctx_(ctx), list_(list), left_(rect.min.x), top_(rect.min.y), s(rect.width() / kFigureWidth),
          line(std::max(1.4f * s, 1.0f)), glyph_line(std::max(1.6f * s, 1.0f))
    {}

    // Design units to screen points: with the rectangle's corner at (10, 10) and a width of 880,
    // `s` is 2 and (220, 66) becomes (450, 142).
    ImVec2 at(float x, float y) const { return ImVec2(left_ + x * s, top_ + y * s); }

    void stick(ImVec2 c, float x, float y, bool pressed, float deadzone) const
    {
        const float r = 40 * s;
        list_->AddCircleFilled(c, r, pressed ? ui::style::with_alpha(accent, 102) : idle_fill, 48);
        list_->AddCircle(c, r, outline, 48, line);
        // The dead zone is a fraction of full travel, so it scales the radius directly: 0.2 gives
        // a ring 8 design units wide from the centre.
        list_->AddCircle(c, r * deadzone, ui::style::with_alpha(accent, 204), 32, line);
        // Positive stick y is drawn upwards, while screen y grows downwards.
        float vx = x, vy = -y;
        const float length = std::sqrt(vx * vx + vy * vy);
        // Keeps the dot on the rim when a diagonal reads beyond full travel: (1, 1) has length
        // 1.414 and is drawn at about (0.707, 0.707). Both divisions belong to the condition.
        if (length > 1) vx /= length, vy /= length;
        const float shown = std::min(length, 1.0f);
        const ImVec2 p(c.x + r * vx, c.y + r * vy);
        ImU32 dot = idle_label;
        // Strictly greater, so a stick resting exactly on the ring still counts as idle and gets
        // no line.
        if (shown > deadzone) {
            list_->AddLine(c, p, accent, line);
            dot = ui::style::text;
        }
        list_->AddCircleFilled(p, 7 * s, dot, 16);
    }

    void trigger(ImVec2 a, ImVec2 b, float value, std::string_view label) const
    {
        const float radius = clamp_radius(std::round(4 * s));
        list_->AddRectFilled(a, b, idle_fill, radius);
        // std::clamp would pass a NaN through and spoil the coordinates, so it is turned into 0
        // first.
        const float t = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
        // The bar grows from the bottom edge: a 110-unit trigger at 0.25 fills its lowest 27.5
        // units. At 0 nothing is added, which avoids a rectangle without height.
        if (t > 0) list_->AddRectFilled(ImVec2(a.x, b.y - t * (b.y - a.y)), b, accent, radius);
        list_->AddRect(a, b, outline, radius, 0, line);
        const toolkit::FontId font{toolkit::proportional, 10 * s};
        const ImVec2 size = ui::text_size(ctx_, label, font);
        ui::paint_text(ctx_, list_, ImVec2((a.x + b.x) / 2 - size.x / 2, b.y + 4 * s), label, font, idle_label);
    }

    void pill(ImVec2 a, ImVec2 b, bool pressed, std::string_view label) const
    {
        // Half the height rounds the ends fully: the 18-unit bumpers get a radius of 9 at scale 1.
        const float radius = clamp_radius(std::floor((b.y - a.y) / 2));
        list_->AddRectFilled(a, b, pressed ? accent : idle_fill, radius);
        list_->AddRect(a, b, outline, radius, 0, line);
        const toolkit::FontId font = ui::bold_font(9.5f * s);
        const ImVec2 size = ui::text_size(ctx_, label, font);
        ui::paint_text(ctx_, list_, ImVec2((a.x + b.x) / 2 - size.x / 2, (a.y + b.y) / 2 - size.y / 2), label, font,
                       pressed ? pressed_label : idle_label);
    }

    void guide(ImVec2 c, bool pressed) const
    {
        list_->AddCircleFilled(c, 14 * s, pressed ? accent : idle_fill, 32);
        list_->AddCircle(c, 14 * s, outline, 32, line);
    }

    void dpad_arm(ImVec2 c, bool pressed) const
    {
        const float half = 19 * s / 2;
        const float radius = clamp_radius(std::round(3 * s));
        const ImVec2 a(c.x - half, c.y - half), b(c.x + half, c.y + half);
        list_->AddRectFilled(a, b, pressed ? accent : idle_fill, radius);
        list_->AddRect(a, b, outline, radius, 0, line);
    }

    // Pressed, the button is a solid disc in its own colour with a white glyph; idle, it is a
    // faint disc with a coloured ring. The glyph's size follows the disc's radius, so both scale
    // together.
    void face(ImVec2 c, const FaceButton& button, ImU32 idle_glyph, bool pressed) const
    {
        const float r = 12.5f * s;
        ImU32 glyph_colour;
        if (pressed) {
            list_->AddCircleFilled(c, r, button.colour, 32);
            glyph_colour = pressed_label;
        } else {
            list_->AddCircleFilled(c, r, idle_fill, 32);
            list_->AddCircle(c, r, ui::style::with_alpha(button.colour, 204), 32, glyph_line);
            // Zero can mark "no override" because as a colour it is fully transparent and would
            // draw nothing.
            glyph_colour = idle_glyph ? idle_glyph : button.colour;
        }
        // Half the extent of the drawn symbols; at scale 1 this is 5.625 units inside a disc of
        // radius 12.5.
        const float k = 0.45f * r;
        switch (button.glyph) {
        case Glyph::Letter: {
            const toolkit::FontId font = ui::bold_font(1.05f * r);
            const ImVec2 size = ui::text_size(ctx_, button.letter, font);
            ui::paint_text(ctx_, list_, ImVec2(c.x - size.x / 2, c.y - size.y / 2), button.letter, font, glyph_colour);
            break;
        }
        case Glyph::Cross:
            list_->AddLine(ImVec2(c.x - k, c.y - k), ImVec2(c.x + k, c.y + k), glyph_colour, glyph_line);
            list_->AddLine(ImVec2(c.x - k, c.y + k), ImVec2(c.x + k, c.y - k), glyph_colour, glyph_line);
            break;
        case Glyph::Circle: list_->AddCircle(c, k, glyph_colour, 24, glyph_line); break;
        case Glyph::Square: {
            const float h = 0.9f * k;
            list_->AddRect(ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), glyph_colour, 0, 0, glyph_line);
            break;
        }
        case Glyph::Triangle: {
            const ImVec2 points[3] = {ImVec2(c.x, c.y - 1.05f * k), ImVec2(c.x + k, c.y + 0.7f * k),
                                      ImVec2(c.x - k, c.y + 0.7f * k)};
            // The closed flag adds the edge from the last point back to the top; without it the
            // left side would be missing.
            list_->AddPolyline(points, 3, glyph_colour, ImDrawFlags_Closed, glyph_line);
            break;
        }
        }
    }

private:
    const toolkit::Context& ctx_;
    ImDrawList* list_;
    float left_, top_;

public:
    // Must be declared in this order: members are initialised as declared, and both line widths
    // are computed from `s`.
    const float s, line, glyph_line;
};

} // namespace

// `rect` needs a positive width, or the scale collapses to zero or turns negative. `deadzone` is
// the same fraction for both sticks and changes only how they are drawn.
void draw_pad_figure(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect rect, const pad::ConnectedPad& pad,
                     pad::PadFamily family, float deadzone)
{
    const Painter p(ctx, list, rect);
    const Labels& l = labels_of(family);
    const auto on = [&](std::uint32_t bit) { return (pad.buttons & bit) != 0; };
    p.stick(p.at(90, 85), pad.left_x, pad.left_y, on(held::LeftStick), deadzone);
    p.stick(p.at(290, 160), pad.right_x, pad.right_y, on(held::RightStick), deadzone);
    p.trigger(p.at(14, 40), p.at(28, 150), pad.left_trigger, l.left_trigger);
    p.trigger(p.at(412, 40), p.at(426, 150), pad.right_trigger, l.right_trigger);
    p.pill(p.at(50, 6), p.at(130, 24), on(held::LeftBumper), l.left_bumper);
    p.pill(p.at(310, 6), p.at(390, 24), on(held::RightBumper), l.right_bumper);
    // The middle buttons are written as centre plus and minus half size, giving pills of 46 by 16
    // units.
    p.pill(p.at(178 - 23, 104 - 8), p.at(178 + 23, 104 + 8), on(held::Back), l.left_middle);
    p.pill(p.at(262 - 23, 104 - 8), p.at(262 + 23, 104 + 8), on(held::Start), l.right_middle);
    p.guide(p.at(220, 66), on(held::Guide));
    // The arms are 19 units wide and sit 20 from the centre (150, 160), so the up arm spans y
    // 130.5 to 149.5 and the left arm starts at y 150.5. They never touch, and the middle stays
    // empty.
    p.dpad_arm(p.at(150, 160 - 20), on(held::DpadUp));
    p.dpad_arm(p.at(150, 160 + 20), on(held::DpadDown));
    p.dpad_arm(p.at(150 - 20, 160), on(held::DpadLeft));
    p.dpad_arm(p.at(150 + 20, 160), on(held::DpadRight));
    // South is the larger y. Each bit is tied to a place around (350, 80), and only the label and
    // colours change with the family.
    p.face(p.at(350, 80 + 26), l.south, l.idle_glyph, on(held::A));
    p.face(p.at(350 + 26, 80), l.east, l.idle_glyph, on(held::B));
    p.face(p.at(350 - 26, 80), l.west, l.idle_glyph, on(held::X));
    p.face(p.at(350, 80 - 26), l.north, l.idle_glyph, on(held::Y));
}

} // namespace controllers
