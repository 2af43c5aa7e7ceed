/*
 * Draws the gamepad overlay on the foreground list, a ring around the focused widget and a strip
 * of button hints, and turns queued pad presses into UI actions. For the strip, the state of the
 * screen selects the entries, these are measured, and the panel is sized from the widths before
 * glyphs and labels are painted with the same numbers. The ring follows the toolkit's focus, or
 * the remembered widget when nothing has it. Drawing leaves the app's state alone; taking the
 * queued actions empties the queue, may close the profile and otherwise appends requests to the
 * caller's list.
 */
#include "ui/controller/mod/focus_ring.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "main/app.hpp"
#include "ui/controller/mod/pump.hpp"
#include "ui/controller/mod/scan.hpp"
#include "ui/social_ui.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/focus.hpp"

namespace controller {

namespace {

using Button = HintEntry::Button;
using toolkit::Rect;

using ui::style::accent;
constexpr ImU32 text_colour = ui::style::text;

Rect grown(const Rect& r, float by) { return Rect{ImVec2(r.min.x - by, r.min.y - by), ImVec2(r.max.x + by, r.max.y + by)}; }

// A stroke of `width` drawn just outside the rectangle.
void stroke_outside(ImDrawList* list, const Rect& r, float radius, ImU32 colour, float width)
{
    // The path runs along the middle of the stroke, so it moves out by half the width and the
    // radius grows as much: width 4 at radius 11 gives a path 2 points out with radius 13.
    const Rect path = grown(r, width / 2);
    list->AddRect(path.min, path.max, colour, radius + width / 2, 0, width);
}

// A stroke of `width` drawn just inside the rectangle.
void stroke_inside(ImDrawList* list, const Rect& r, float radius, ImU32 colour, float width)
{
    // The negative growth shrinks the rectangle; the radius shrinks with it and stops at 0 when
    // the stroke is wide for its corner.
    const Rect path = grown(r, -width / 2);
    list->AddRect(path.min, path.max, colour, std::max(radius - width / 2, 0.0f), 0, width);
}

// These buttons are drawn as discs 22 points wide, the others as pills fitted to their text.
// Measuring and drawing both ask here, so the two agree on the shape.
bool face_button(Button b) { return b == Button::Confirm || b == Button::Back || b == Button::Primary; }

void centred_text(const toolkit::Context& ctx, ImDrawList* list, ImVec2 centre, const std::string& text,
                  toolkit::FontId font, ImU32 colour)
{
    const ImVec2 size = ui::text_size(ctx, text, font);
    ui::paint_text(ctx, list, ImVec2(centre.x - size.x / 2, centre.y - size.y / 2), text, font, colour);
}

// `x` is the glyph's left edge and `cy` its vertical centre. `width` matters to pills only: a disc
// has a fixed radius of 11, which fills the 22 points glyph_label reserves for it.
void draw_glyph(const toolkit::Context& ctx, ImDrawList* list, const HintEntry& entry, pad::PadFamily family, float x,
                float cy, float width)
{
    const std::string text = glyph_text(entry.button, family);
    if (!face_button(entry.button)) {
        const Rect pill{ImVec2(x, cy - 10), ImVec2(x + width, cy + 10)};
        stroke_inside(list, pill, 6, ui::style::text_dim, 1.3f);
        centred_text(ctx, list, pill.center(), text, ui::bold_font(11), text_colour);
        return;
    }
    const ImVec2 c(x + 11, cy);
    switch (family) {
    case pad::PadFamily::Xbox: {
        // Indexed by the button's enum value, so Confirm, Back and Primary must stay 0, 1 and 2;
        // the face_button test above keeps the other buttons out.
        static constexpr ImU32 discs[] = {ui::style::pad_a, ui::style::pad_b, ui::style::pad_y};
        list->AddCircleFilled(c, 11, discs[static_cast<int>(entry.button)]);
        const ImU32 letter = entry.button == Button::Primary ? ui::style::pad_dark_letter : IM_COL32_WHITE;
        centred_text(ctx, list, c, text, ui::bold_font(12), letter);
        break;
    }
    case pad::PadFamily::PlayStation:
        list->AddCircleFilled(c, 11, ui::style::pad_hint_disc);
        // The symbols are drawn as strokes, since glyph_text has no text for these buttons in this
        // family.
        if (entry.button == Button::Confirm) {
            const ImU32 blue = ui::style::pad_cross;
            list->AddLine(ImVec2(c.x - 4.6f, c.y - 4.6f), ImVec2(c.x + 4.6f, c.y + 4.6f), blue, 1.8f);
            list->AddLine(ImVec2(c.x - 4.6f, c.y + 4.6f), ImVec2(c.x + 4.6f, c.y - 4.6f), blue, 1.8f);
        } else if (entry.button == Button::Back) {
            list->AddCircle(c, 5.2f, ui::style::pad_circle_hint, 0, 1.8f);
        } else {
            list->AddTriangle(ImVec2(c.x, c.y - 5), ImVec2(c.x - 5.4f, c.y + 4.2f), ImVec2(c.x + 5.4f, c.y + 4.2f),
                              ui::style::pad_triangle_hint, 1.8f);
        }
        break;
    case pad::PadFamily::Nintendo:
        list->AddCircleFilled(c, 11, ui::style::pad_hint_disc_light);
        centred_text(ctx, list, c, text, ui::bold_font(12), IM_COL32_WHITE);
        break;
    }
}

void draw_ring(const PadUi& pad, const toolkit::Context& ctx)
{
    const auto focused = toolkit::focused_widget();
    // The remembered widget stands in when nothing has the focus; further down it gets a single
    // fainter stroke instead of the solid one with its halo.
    const auto id = focused ? focused : pad.remembered;
    if (!id) return;
    const auto record = toolkit::widget_now(*id);
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!record || !(record->rect.width() > 0) || !(record->rect.height() > 0)) return;
    const auto layer = toolkit::layer_info(record->layer);
    // The widget's rectangle is in its layer's coordinates while the foreground list draws in the
    // screen's, so it is scaled, then moved: at scale 2 and translation 10, x = 30 lands at 70.
    // Without a layer it is used as it is.
    const float s = layer ? layer->scale : 1.0f;
    const toolkit::Point t = layer ? layer->translation : toolkit::Point{};
    const Rect widget{ImVec2(record->rect.min.x * s + t.x, record->rect.min.y * s + t.y),
                      ImVec2(record->rect.max.x * s + t.x, record->rect.max.y * s + t.y)};
    const Rect target = grown(widget, 3);
    // The animation ids come from this base and the edge's index, not from the widget, so a change
    // of focus gives the same four animations new targets and the ring glides across.
    const toolkit::Id base = toolkit::make_id("pad-ring");
    const float edges[4] = {target.min.x, target.min.y, target.max.x, target.max.y};
    float animated[4];
    for (int i = 0; i < 4; ++i)
        animated[i] = ctx.animate_value(toolkit::make_id(base, static_cast<std::uint64_t>(i)), edges[i], 0.07f);
    const Rect ring{ImVec2(animated[0], animated[1]), ImVec2(animated[2], animated[3])};
    const float radius = ring_radius(ring.height());

    ImDrawList* list = ImGui::GetForegroundDrawList();
    // The clip follows the widget's real place, not the animated ring, so a ring still on its way
    // shows only where it comes within 8 points of its target.
    const Rect clip = grown(widget, 8);
    list->PushClipRect(clip.min, clip.max, true);
    if (focused) {
        // The halo starts where the solid stroke ends: the ring rests 3 points outside the widget,
        // the stroke covers 3 to 5, and the halo begins at 5.
        stroke_outside(list, grown(ring, 2), radius + 2, ui::style::with_alpha(accent, 71), 4);
        stroke_outside(list, ring, radius, accent, 2);
    } else {
        stroke_outside(list, ring, radius, ui::style::with_alpha(accent, 128), 1.5f);
    }
    // Must come before the keyboard hint, which starts 8 points below the widget, just where the
    // clip ends.
    list->PopClipRect();

    if (focused && toolkit::text_field_focused()) {
        const std::string hint = "\u2328  Use a keyboard to type";
        const toolkit::FontId font = ui::semibold_font(12);
        const ImVec2 size = ui::text_size(ctx, hint, font);
        const ImVec2 corner(widget.min.x, widget.max.y + 8);
        const Rect box{corner, ImVec2(corner.x + size.x + 16, corner.y + size.y + 8)};
        list->AddRectFilled(box.min, box.max, ui::style::dialog, 6);
        stroke_inside(list, box, 6, accent, 1);
        ui::paint_text(ctx, list, ImVec2(box.min.x + 8, box.min.y + 4), hint, font, text_colour);
    }
}

} // namespace

std::vector<HintEntry> hint_entries(const HintState& state)
{
    // The order of these tests is the priority: a text field inside a dialog offers "Enter" and
    // "Leave field", not the dialog's "Close".
    if (state.text_field) return {{Button::Confirm, "Enter"}, {Button::Back, "Leave field"}};
    if (state.popup_or_modal) return {{Button::Confirm, "Select"}, {Button::Back, "Close"}};
    std::vector<HintEntry> out{{Button::Confirm, "Select"}};
    if (state.key.can_go_back || state.key.panel_open) out.push_back({Button::Back, "Back"});
    // The label is the app's current primary action; without one the entry is left out and the
    // later ones move up.
    if (state.key.primary_action) out.push_back({Button::Primary, *state.key.primary_action});
    out.push_back({Button::Sections, "Sections"});
    out.push_back({Button::Menu, "Settings"});
    out.push_back({Button::View, "Big Picture"});
    return out;
}

std::string glyph_text(Button button, pad::PadFamily family)
{
    const int f = static_cast<int>(family);
    // Rows follow the Button enum and columns PadFamily (Xbox, PlayStation, Nintendo), so
    // reordering either enum needs the same change here. Confirm is "A" on Xbox but "B" on
    // Nintendo. The empty PlayStation texts belong to the buttons draw_glyph paints as symbols.
    static constexpr const char* texts[6][3] = {
        {"A", "", "B"},          {"B", "", "A"},          {"Y", "", "X"},
        {"LB  RB", "L1  R1", "L  R"}, {"Menu", "Options", "+"}, {"View", "Create", "\u2212"},
    };
    return texts[static_cast<int>(button)][f];
}

// A pill gets 6 points on each side of its text and is at least 24 wide: text of 30 gives 42, text
// of 5 gives 24. The fonts must match those used in drawing, or labels would drift from their
// reserved places.
GlyphLabel glyph_label(const toolkit::Context& ctx, const HintEntry& entry, pad::PadFamily family)
{
    GlyphLabel out;
    if (face_button(entry.button))
        out.glyph_width = 22;
    else
        out.glyph_width = std::max(ui::text_size(ctx, glyph_text(entry.button, family), ui::bold_font(11)).x + 12, 24.0f);
    out.label_width = ui::text_size(ctx, entry.label, ui::semibold_font(13)).x;
    return out;
}

std::vector<GlyphLabel> hint_glyphs(const toolkit::Context& ctx, const std::vector<HintEntry>& entries,
                                    pad::PadFamily family)
{
    std::vector<GlyphLabel> out;
    for (const HintEntry& e : entries) out.push_back(glyph_label(ctx, e, family));
    return out;
}

void draw_pad_hints(const toolkit::Context& ctx, pad::PadFamily family, const std::vector<HintEntry>& entries,
                    toolkit::Point anchor)
{
    // Also protects the count below: with no entries, size() - 1 would wrap round to a huge
    // unsigned number.
    if (entries.empty()) return;
    const std::vector<GlyphLabel> widths = hint_glyphs(ctx, entries, family);
    // 18 points between entries and 7 between a glyph and its label. Two discs with labels of 40
    // and 30 give 18 + 69 + 59 = 146, and the panel, with 14 at each end, is 174 wide.
    float content = 18.0f * static_cast<float>(entries.size() - 1);
    for (const GlyphLabel& w : widths) content += w.glyph_width + 7 + w.label_width;
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // The anchor is the middle of the panel's left edge. The corner radius of 18 is half the
    // height of 36, which makes the ends round.
    const Rect panel{ImVec2(anchor.x, anchor.y - 18), ImVec2(anchor.x + content + 28, anchor.y + 18)};
    list->AddRectFilled(panel.min, panel.max, ui::style::with_alpha(ui::style::dialog, 245), 18);
    stroke_inside(list, panel, 18, ui::style::with_alpha(ui::style::white, 18), 1);
    const float cy = panel.center().y;
    float x = anchor.x + 14;
    const toolkit::FontId label_font = ui::semibold_font(13);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        draw_glyph(ctx, list, entries[i], family, x, cy, widths[i].glyph_width);
        const ImVec2 size = ui::text_size(ctx, entries[i].label, label_font);
        ui::paint_text(ctx, list, ImVec2(x + widths[i].glyph_width + 7, cy - size.y / 2), entries[i].label, label_font,
                       text_colour);
        // Advances by the same terms that were summed for the panel's width; change one and the
        // other must follow.
        x += widths[i].glyph_width + 7 + widths[i].label_width + 18;
    }
}

pad::PadFamily hint_family(const launcher::LauncherApp& app)
{
    // The family of the pad used last, or Xbox without a pad reader; a glyph style other than Auto
    // then overrides it.
    pad::PadFamily family = app.pads ? app.pads->last_family() : pad::PadFamily::Xbox;
    switch (app.state.input.glyphs) {
    case controllers::GlyphStyle::Auto: break;
    case controllers::GlyphStyle::Xbox: family = pad::PadFamily::Xbox; break;
    case controllers::GlyphStyle::PlayStation: family = pad::PadFamily::PlayStation; break;
    case controllers::GlyphStyle::Nintendo: family = pad::PadFamily::Nintendo; break;
    }
    return family;
}

// Half the height, cut to whole points and held within 0 to 9: a height of 15 gives 7, and from 18
// up it is 9.
float ring_radius(float animated_height) { return std::trunc(std::max(std::min(animated_height / 2, 9.0f), 0.0f)); }

void draw_pad_focus(const launcher::LauncherApp& app, const PadUi& pad, const toolkit::Context& ctx,
                    const WindowPage& shown, bool profile_shown)
{
    if (pad.pad_mode) draw_ring(pad, ctx);
    // The ring depends on pad mode, but the hints depend on a connected pad alone, so they also
    // show while pad mode is off.
    if (!app.pads || app.pads->connected() == 0) return;
    const PadScan scan = scan_focus_candidates(ctx);
    HintState state;
    state.text_field = toolkit::text_field_focused();
    state.popup_or_modal = scan.modal_open || scan.popup_open;
    state.key = pad_ui_hash(app, shown, profile_shown);
    const auto content = stored_content_rect(ctx);
    const Rect area = content ? *content : toolkit::screen_rect();
    // The strip reaches 18 points either side of its anchor, so it ends 12 above the bottom of the
    // area.
    draw_pad_hints(ctx, hint_family(app), hint_entries(state), toolkit::Point{area.min.x + 20, area.max.y - 30});
}

void take_queued_pad_actions(const launcher::LauncherApp& app, PadUi& pad, ui::SocialUi& social,
                             const WindowPage& shown, ui::Actions& actions)
{
    // The queue is emptied before anything is applied, so a press is handled once.
    const std::vector<PadAction> queued = std::exchange(pad.pad_actions, {});
    for (PadAction a : queued) {
        // Asked again for each action because a Back earlier in the queue may have closed the
        // profile: with two queued, the first closes it and the second acts on the page beneath.
        const bool profile_shown = ui::shows_profile(social, app);
        switch (a) {
        case PadAction::Back:
            // Back undoes one level, topmost first: the profile, then the open app, then a page
            // other than Home. On Home with nothing open it does nothing.
            if (profile_shown)
                social.profile.reset();
            else if (shown.selected)
                actions.push_back(launcher::UiAction::OpenApp{std::nullopt});
            else if (shown.page != launcher::Page::Home)
                actions.push_back(launcher::UiAction::ShowPage{launcher::Page::Home});
            break;
        case PadAction::Primary:
            // Ignored while a profile is shown or no app is selected; a primary action that
            // carries no request is skipped as well.
            if (profile_shown || !shown.selected) break;
            if (auto primary = primary_action(app, *shown.selected); primary && primary->action)
                actions.push_back(*primary->action);
            break;
        case PadAction::BigPicture: actions.push_back(launcher::UiAction::BigPictureMode{true}); break;
        }
    }
}

} // namespace controller
