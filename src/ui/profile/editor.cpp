/*
 * Draws the profile editor in ImGui's immediate mode: each call lays out the widgets and writes a
 * user's change straight into the caller's draft, so no copy of the form is kept here. The card
 * turns the hub's save status and catalogue into plain arguments, the panel draws the form and
 * then validates the draft it has just changed, and the form runs through its fields from top to
 * bottom. Pickers return a response with click, hover and rectangle, and the row around them
 * decides what a click does to the draft. Style, ID, font and disabled scopes nest, so each push
 * needs its pop on every path.
 */
#include "ui/profile/editor.hpp"
#include "ui/kit.hpp"

#include <algorithm>
#include <cfloat>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "social/bodies.hpp"
#include "social/catalog.hpp"
#include "social/checks.hpp"
#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "ui/cosmetics/colour.hpp"
#include "ui/profile/editor_pieces.hpp"
#include "ui/profile/gamerpics.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace profile {
namespace {

using ui::style::accent;
using ui::style::text;
using ui::style::text_dim;
using ui::style::text_secondary;

// Order of the style cards on screen. A style left out here can't be picked, even if the switches
// below handle it.
constexpr social::ShowcaseStyle styles[] = {social::ShowcaseStyle::Covers, social::ShowcaseStyle::Playtime,
                                            social::ShowcaseStyle::Spotlight, social::ShowcaseStyle::Badges};

// Look shared by the one-line fields and the bio box. It stays pushed until pop_field_style, so
// only the input itself belongs between the two calls.
void push_field_style()
{
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ui::style::panel);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ui::style::hover);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ui::style::hover);
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, text_dim); // the hint
    ImGui::PushStyleColor(ImGuiCol_Text, text);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 8);
    // draw_bio_field repeats this 10, 8 padding when it places its hint, so the two must change
    // together.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10, 8));
}
// The counts must equal the pushes in push_field_style: two style variables and five colours. A
// mismatch would leak styling into later widgets or pop a caller's entry.
void pop_field_style()
{
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
}

// The dummy is an item of its own, so ImGui's item spacing comes on top of h.
void editor_space(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Header, input and gap of a one-line field. The limit only feeds the counter; typing past it is
// not stopped here.
void one_line_field(const toolkit::Context& ctx, std::string_view label, std::string& value, std::size_t limit,
                    std::string_view hint)
{
    draw_field_header(ctx, label, counted_chars(value), limit);
    // draw_text_line uses the same "##line" ID for each field, so the label keeps them apart. Two
    // fields with equal labels in one scope would clash. Passing begin and end avoids relying on a
    // terminating null.
    ImGui::PushID(label.data(), label.data() + label.size());
    draw_text_line(ctx, value, hint);
    ImGui::PopID();
    editor_space(14);
}

// Unpacks the packed colour by ImGui's channel shifts; the casts keep the low byte of each. The
// tint's own alpha is dropped, as 255 takes its place before scaling.
cosmetics::Rgba tint_at(ImU32 tint, double opacity)
{
    return cosmetics::scale(cosmetics::Rgba{static_cast<std::uint8_t>(tint >> IM_COL32_R_SHIFT),
                                            static_cast<std::uint8_t>(tint >> IM_COL32_G_SHIFT),
                                            static_cast<std::uint8_t>(tint >> IM_COL32_B_SHIFT), 255},
                            opacity);
}

// The small picture of a showcase style inside a 104 × 46 area.
void paint_schematic(ImDrawList* list, ImVec2 o, social::ShowcaseStyle style, ImU32 tint)
{
    const ImU32 full = tint;
    const ImU32 mid = cosmetics::to_imgui(tint_at(tint, 0.35));
    const ImU32 faint = cosmetics::to_imgui(tint_at(tint, 0.18));
    const float w = 104, h = 46;
    // Takes a position relative to o plus a width and height, and converts them to the two corners
    // ImGui wants.
    auto rect = [&](float x, float y, float rw, float rh, ImU32 c, float r) {
        list->AddRectFilled(ImVec2(o.x + x, o.y + y), ImVec2(o.x + x + rw, o.y + y + rh), c, r);
    };
    switch (style) {
    case social::ShowcaseStyle::Covers: {
        // Three cards and two gaps of 6 fill the width: (104 - 12) / 3 is about 30.7 per card, and
        // the last one ends at 104.
        const float cw = (w - 12) / 3;
        for (int i = 0; i < 3; ++i) rect(i * (cw + 6), 0, cw, h, i == 0 ? mid : faint, 4);
        break;
    }
    case social::ShowcaseStyle::Playtime: {
        // Row centres lie at 6, 21 and 36. The track is 104 - 15 = 89 wide, so the bars are 89,
        // about 55 and about 27 long. The track goes in before its bar because later shapes cover
        // earlier ones.
        const float fills[] = {1.0f, 0.62f, 0.30f};
        for (int i = 0; i < 3; ++i) {
            const float cy = 6 + 15.0f * i;
            rect(0, cy - 4.5f, 9, 9, faint, 2);
            const float track = w - 15;
            rect(15, cy - 2.5f, track, 5, faint, 3);
            rect(15, cy - 2.5f, track * fills[i], 5, full, 3);
        }
        break;
    }
    case social::ShowcaseStyle::Spotlight:
        // The backdrop has to come first, as the draw list paints in call order and the triangle
        // and bars lie on top of it.
        rect(0, 0, w, h, faint, 5);
        list->AddTriangleFilled(ImVec2(o.x + 58, o.y + h - 6), ImVec2(o.x + 80, o.y + 14), ImVec2(o.x + 98, o.y + h - 6),
                                mid);
        rect(7, 7, 12, 12, full, 3);
        rect(7, 26, 34, 5, full, 2);
        rect(7, 35, 22, 4, mid, 2);
        break;
    case social::ShowcaseStyle::Badges: {
        // Two columns of (104 - 6) / 2 = 49 start at 0 and 55. Rows start at 0 and 25 and are 21
        // high, so the second ends at 46, the full height. k runs on across rows, so only the top
        // left disc gets the full tint.
        const float bw = (w - 6) / 2;
        int k = 0;
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col, ++k) {
                const float x = col * (bw + 6), y = row * 25.0f;
                rect(x, y, bw, 21, faint, 4);
                list->AddCircleFilled(ImVec2(o.x + x + 10, o.y + y + 10.5f), 6, k == 0 ? full : mid);
            }
        break;
    }
    }
}

} // namespace

// The return after the switch serves a value that matches no case, and gives the same text as
// Covers. apps_phrase and style_label follow the same pattern.
std::string_view title_hint(social::ShowcaseStyle style)
{
    switch (style) {
    case social::ShowcaseStyle::Covers: return "Showcase";
    case social::ShowcaseStyle::Playtime: return "Most played";
    case social::ShowcaseStyle::Spotlight: return "Spotlight";
    case social::ShowcaseStyle::Badges: return "Badges";
    }
    return "Showcase";
}

// A fragment that draw_editor sets into "Up to N apps, ….", hence no capital and no full stop.
std::string_view apps_phrase(social::ShowcaseStyle style)
{
    switch (style) {
    case social::ShowcaseStyle::Covers: return "shown as cards";
    case social::ShowcaseStyle::Playtime: return "shown with your play time";
    case social::ShowcaseStyle::Spotlight: return "the first one in the spotlight";
    case social::ShowcaseStyle::Badges: return "not shown in the badges style";
    }
    return "shown as cards";
}

std::string_view style_label(social::ShowcaseStyle style)
{
    switch (style) {
    case social::ShowcaseStyle::Covers: return "Covers";
    case social::ShowcaseStyle::Playtime: return "Play time";
    case social::ShowcaseStyle::Spotlight: return "Spotlight";
    case social::ShowcaseStyle::Badges: return "Badges";
    }
    return "Covers";
}

// Only the count ignores outer blanks; the draft keeps them, so a field holding just spaces counts
// 0.
std::size_t counted_chars(std::string_view value) { return util::char_count(util::trim(value)); }

// Puts the counter on the line of the item drawn just before it, so a caller must have drawn one.
// Exactly at the limit it stays dim: 40/40 is dim, 41/40 is red.
void draw_field_counter(const toolkit::Context& ctx, std::size_t count, std::size_t limit)
{
    const toolkit::FontId font{toolkit::proportional, 12};
    const std::string counter = fmt::format("{}/{}", count, limit);
    const ImVec2 size = ui::text_size(ctx, counter, font);
    // Cursor plus available width is the right edge of the content; the text's width is taken off
    // it to align the counter right.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(right - size.x, ImGui::GetCursorScreenPos().y + 2));
    ui::label(ctx, ui::styled_text_owned(counter, font, count > limit ? ui::style::danger : text_dim));
}

// Draws label and counter as one group, so what follows starts below both.
void draw_field_header(const toolkit::Context& ctx, std::string_view label, std::size_t count, std::size_t limit)
{
    const float left = ImGui::GetCursorScreenPos().x;
    const float avail = ImGui::GetContentRegionAvail().x;
    ImGui::BeginGroup();
    ui::label(ctx, ui::styled_text(label, ui::semibold_font(14), text));
    const toolkit::FontId font{toolkit::proportional, 12};
    const std::string counter = fmt::format("{}/{}", count, limit);
    const ImVec2 size = ui::text_size(ctx, counter, font);
    ImGui::SameLine();
    // Right-aligns the counter: with left 100, 600 available and a counter 40 wide, it starts at
    // 660.
    ImGui::SetCursorScreenPos(ImVec2(left + avail - size.x, ImGui::GetCursorScreenPos().y + 2));
    ui::label(ctx, ui::styled_text_owned(counter, font, count > limit ? ui::style::danger : text_dim));
    ImGui::EndGroup();
    ImGui::Dummy(ImVec2(0, 2));
}

// Edits the string in place under the fixed ID "##line", so a caller drawing more than one needs
// its own ID scope around each.
void draw_text_line(const toolkit::Context& ctx, std::string& value, std::string_view hint)
{
    toolkit::FontScope font(ctx, toolkit::FontId{toolkit::proportional, 14});
    push_field_style();
    // A tiny negative width tells ImGui to stretch the field to the right edge.
    ImGui::SetNextItemWidth(-FLT_MIN);
    // ImGui wants a null-terminated string, which a string_view does not promise.
    const std::string hint_z(hint);
    // ImGui writes into the string's own buffer, where the extra 1 is room for the terminator. The
    // resize callback gets &value, so the string can grow when the text outgrows its capacity.
    ImGui::InputTextWithHint("##line", hint_z.c_str(), value.data(), value.capacity() + 1,
                             ImGuiInputTextFlags_CallbackResize, ui::resize_string, &value);
    pop_field_style();
}

void draw_name_field(const toolkit::Context& ctx, std::string_view label, std::string& value, std::size_t limit,
                     std::string_view hint)
{
    one_line_field(ctx, label, value, limit, hint);
}
void draw_status_field(const toolkit::Context& ctx, std::string_view label, std::string& value, std::size_t limit,
                       std::string_view hint)
{
    one_line_field(ctx, label, value, limit, hint);
}
void draw_title_field(const toolkit::Context& ctx, std::string_view label, std::string& value, std::size_t limit,
                      std::string_view hint)
{
    one_line_field(ctx, label, value, limit, hint);
}

// Unlike the one-line fields it pushes no ID scope, so "##bio" must stay unique within the editor.
void draw_bio_field(const toolkit::Context& ctx, std::string_view label, std::string& value, std::size_t limit,
                    std::string_view hint)
{
    draw_field_header(ctx, label, counted_chars(value), limit);
    const toolkit::FontId font{toolkit::proportional, 14};
    toolkit::FontScope scope(ctx, font);
    push_field_style();
    // Taken before the box is drawn, since the box moves the cursor and the hint needs its top
    // left corner.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // Four lines plus padding above and below. It must be computed while the font and field style
    // are pushed: a 14 px line gives 4 * 14 + 2 * 8 = 72.
    const float height = 4 * ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().FramePadding.y;
    ImGui::InputTextMultiline("##bio", value.data(), value.capacity() + 1, ImVec2(-FLT_MIN, height),
                              ImGuiInputTextFlags_CallbackResize, ui::resize_string, &value);
    pop_field_style();
    // Tests the raw text, so a single space hides the hint although the counter still shows 0. The
    // offset equals the frame padding, which puts the hint where typed text begins.
    if (value.empty()) {
        // The multi-line box has no hint of its own.
        ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(origin.x + 10, origin.y + 8), hint, font, text_dim);
    }
    editor_space(14);
}

// No value means the default choice, drawn as a ring in the interface accent. A value that doesn't
// parse as a colour gets the same ring.
ui::Response draw_color_swatch(const toolkit::Context& ctx, const std::optional<std::string_view>& value,
                               bool selected)
{
    ui::Response r;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // PushID hashes the text at once, so the temporary string only has to live through this
    // statement.
    ImGui::PushID(value ? std::string(*value).c_str() : "default");
    r.clicked = ImGui::InvisibleButton("swatch", ImVec2(26, 26));
    r.hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    r.rect = toolkit::Rect{pos, ImVec2(pos.x + 26, pos.y + 26)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 c = r.rect.center();
    const auto rgb = value ? social::parse_accent_color(*value) : std::nullopt;
    // Both shapes reach a radius of 10: the disc directly, the ring as radius 9 plus half its
    // thickness of 2. The zero lets ImGui choose the segment count.
    if (rgb) list->AddCircleFilled(c, 10, IM_COL32((*rgb)[0], (*rgb)[1], (*rgb)[2], 255));
    else list->AddCircle(c, 9, accent, 0, 2);
    // Selection wins over hover. At radius 12.5 the outline stays clear of the disc and roughly
    // within the 26 px button.
    if (selected) list->AddCircle(c, 12.5f, text, 0, 1.5f);
    else if (r.hovered) list->AddCircle(c, 12.5f, text_secondary, 0, 1);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    (void)ctx;
    return r;
}

// Lays the swatches out in one row without wrapping: nine of 26 px with gaps of 10 take 314 px. An
// empty optional stands for the default.
void draw_accent_swatches(const toolkit::Context& ctx, std::optional<std::string>& accent_color)
{
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, 10));
    const ui::Response none = draw_color_swatch(ctx, std::nullopt, !accent_color);
    if (none.hovered) ImGui::SetTooltip("Default");
    if (none.clicked) accent_color.reset();
    for (const AccentSwatch& s : accent_palette) {
        ImGui::SameLine();
        // Compares text, not colour: a stored colour spelled differently from the palette, such as
        // in capitals, marks no swatch.
        const ui::Response r = draw_color_swatch(ctx, s.value, accent_color && *accent_color == s.value);
        // The name goes in with its length, as a string_view need not end in a null.
        if (r.hovered) ImGui::SetTooltip("%.*s", static_cast<int>(s.name.size()), s.name.data());
        if (r.clicked) accent_color = std::string(s.value);
    }
    ImGui::PopStyleVar();
}

// Draws one card and reports the click; changing the style is left to the caller.
ui::Response draw_showcase_style_option(const toolkit::Context& ctx, bool selected, social::ShowcaseStyle style)
{
    ui::Response r;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::PushID(static_cast<int>(style));
    r.clicked = ImGui::InvisibleButton("style", ImVec2(132, 92));
    r.hovered = ImGui::IsItemHovered();
    // The ID is that of the button just submitted, so this must come before another item. It gives
    // each card its own hover animation.
    const float t = ctx.animate_bool(ImGui::GetItemID(), r.hovered, 0.1f);
    ImGui::PopID();
    r.rect = toolkit::Rect{pos, ImVec2(pos.x + 132, pos.y + 92)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImU32 fill = selected ? ui::style::hover : ui::style::blend(ui::style::panel, ui::style::hover, t);
    list->AddRectFilled(r.rect.min, r.rect.max, fill, 10);
    if (selected) list->AddRect(r.rect.min, r.rect.max, accent, 10, 0, 1.5f);
    // The 104 px picture is centred in the 132 px card by (132 - 104) / 2 = 14. It ends at 12 + 46
    // = 58, above the label centred at 77.
    paint_schematic(list, ImVec2(pos.x + 14, pos.y + 12), style, selected ? accent : text_secondary);
    const toolkit::FontId font = ui::semibold_font(12.5f);
    const std::string_view label = style_label(style);
    const ImVec2 size = ui::text_size(ctx, label, font);
    ui::paint_text(ctx, list, ImVec2(r.rect.center().x - size.x / 2, r.rect.max.y - 15 - size.y / 2), label, font,
                   selected ? text : text_secondary);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return r;
}

void draw_showcase_styles(const toolkit::Context& ctx, social::ShowcaseStyle& style)
{
    style_cards_row([&](WrapRow& row) {
        for (const social::ShowcaseStyle s : styles) {
            // The row is told the width before the card is drawn, so 132 must match the size in
            // draw_showcase_style_option.
            row.next(132);
            if (draw_showcase_style_option(ctx, style == s, s).clicked) style = s;
        }
    });
}

// An enabled app is an ordinary chip. Otherwise a dim pill is drawn by hand, and its button's
// result is dropped, so a click on it is not reported.
ui::Response draw_featured_app_toggle(const toolkit::Context& ctx, std::string_view name, bool featured, bool enabled)
{
    if (enabled) return ui::chip(ctx, name, featured);
    const toolkit::FontId font = ui::semibold_font(13);
    const ImVec2 size = ui::text_size(ctx, name, font);
    ui::Response r;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // 13 px of padding on each side and 7 above and below, matching the text offset used further
    // down.
    const ImVec2 pill(size.x + 26, size.y + 14);
    ImGui::PushID(name.data(), name.data() + name.size());
    ImGui::InvisibleButton("app-off", pill);
    // The flag keeps hover working inside the editor's disabled block, so the tooltip also shows
    // during a save.
    r.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    ImGui::PopID();
    r.rect = toolkit::Rect{pos, ImVec2(pos.x + pill.x, pos.y + pill.y)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(r.rect.min, r.rect.max, ui::style::panel, pill.y / 2);
    ui::paint_text(ctx, list, ImVec2(pos.x + 13, pos.y + 7), name, font, text_dim);
    if (r.hovered) ImGui::SetTooltip("Up to %zu apps", hub::max_showcase_apps);
    return r;
}

// New picks go to the end, so the list keeps the order of clicking. Ids with no matching library
// entry get no toggle here but still count towards the maximum.
void draw_featured_apps(const toolkit::Context& ctx, const Apps& apps, std::vector<std::string>& showcase)
{
    wrap_row(ImVec2(8, 8), [&](WrapRow& row) {
        for (const launcher::LibraryEntry& entry : apps) {
            const std::string& id = entry.app.id;
            // Searched afresh for each app, because a click handled earlier in the loop may have
            // changed the vector and invalidated iterators.
            const auto at = std::find(showcase.begin(), showcase.end(), id);
            const bool featured = at != showcase.end();
            // A featured app stays enabled at the maximum, or a full list could never be reduced.
            const bool enabled = featured || showcase.size() < hub::max_showcase_apps;
            // Repeats the font and the 26 px padding of the disabled pill in
            // draw_featured_app_toggle; keep them in step so the wrapping fits.
            const float width = ui::text_size(ctx, entry.app.name, ui::semibold_font(13)).x + 26;
            row.next(width);
            // Scoped by id because two apps may share a name, and the toggle's own ID comes from
            // the name.
            ImGui::PushID(id.c_str());
            const bool clicked = draw_featured_app_toggle(ctx, entry.app.name, featured, enabled).clicked;
            ImGui::PopID();
            if (!clicked || !enabled) continue;
            if (featured) showcase.erase(at);
            else if (showcase.size() < hub::max_showcase_apps) showcase.push_back(id);
        }
    });
}

// Draws the whole form within one ID scope and one disabled block; both must be closed at the end
// whatever enabled is.
void draw_editor(const toolkit::Context& ctx, bool enabled, hub::ProfileDraft& draft, const hub::Hub& hub,
                 const social::Profile& saved, const social::Catalog* catalog, const Apps& apps, launcher::Actions& actions)
{
    ImGui::PushID("profile-editor");
    ImGui::BeginDisabled(!enabled);
    draw_name_field(ctx, "Display name", draft.display_name, 40, "Your GitLab name");
    draw_status_field(ctx, "Status", draft.status_message, 80, "What are you up to?");
    draw_bio_field(ctx, "Bio", draft.bio, 280, "A few lines about you");

    field_label(ctx, "Accent color");
    draw_accent_swatches(ctx, draft.accent_color);
    editor_space(14);

    section_heading(ctx, "Look");
    draw_picture_picker(ctx, hub, saved, draft, actions);
    field_label(ctx, "Avatar frame");
    draw_frame_picker(ctx, hub, saved, draft, catalog, actions);
    hint_text(ctx, "Frames unlock with badges.");
    editor_space(14);
    field_label(ctx, "Featured badges");
    draw_featured_badges_editor(ctx, apps, draft);
    editor_space(14);
    draw_banner_editor(ctx, apps, saved, draft, hub, actions);
    editor_space(14);

    section_heading(ctx, "Showcase");
    field_label(ctx, "Style");
    draw_showcase_styles(ctx, draft.showcase_style);
    editor_space(12);
    // Drawn after the style cards, so the title hint and the apps phrase already follow a style
    // picked in this same pass.
    draw_title_field(ctx, "Title", draft.showcase_title, 40, title_hint(draft.showcase_style));
    field_label(ctx, "Apps");
    draw_featured_apps(ctx, apps, draft.showcase);
    hint_text(ctx, fmt::format("Up to {} apps, {}.", hub::max_showcase_apps, apps_phrase(draft.showcase_style)));
    editor_space(14);
    check_box(ctx, ui::styled_text("Allow comments on my profile", toolkit::FontId{toolkit::proportional, 14}, text),
              draft.comments_enabled);
    ImGui::EndDisabled();
    ImGui::PopID();
}

// Stacks the form, the error lines and the save row. Only the form is greyed during a save; the
// row receives the saving flag instead.
void draw_editor_panel(const toolkit::Context& ctx, bool saving, hub::ProfileDraft& draft, const hub::Hub& hub,
                       const social::Profile& saved, const social::Catalog* catalog, const Apps& apps,
                       const std::optional<std::string>& save_error, launcher::Actions& actions)
{
    ImGui::BeginGroup();
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x);
    draw_editor(ctx, !saving, draft, hub, saved, catalog, apps, actions);
    editor_space(16);
    // Must run after draw_editor, so that the message and the save row judge the draft with this
    // frame's edits.
    const Validation validation = hub::validate_profile_edit(draft, catalog);
    const toolkit::FontId font{toolkit::proportional, 13};
    auto red_line = [&](const std::string& sentence) {
        // Zero sets the wrap position to the right edge of the content.
        ImGui::PushTextWrapPos(0);
        ui::label(ctx, ui::styled_text_string(sentence, font, ui::style::danger));
        ImGui::PopTextWrapPos();
        editor_space(6);
    };
    // Both lines can appear together: one concerns the draft as it stands now, the other the last
    // failed save.
    if (!validation) red_line(validation.error());
    if (save_error) red_line(*save_error);
    draw_save_row(ctx, validation, saving, actions);
    ImGui::PopItemWidth();
    ImGui::EndGroup();
}

void draw_editor_card(const launcher::CoreView& core, const hub::Hub& hub, const social::Profile& profile,
                      hub::ProfileDraft& draft, const toolkit::Context& ctx, launcher::Actions& actions)
{
    const hub::ProfileSaveStatus status = hub.profile_save_status();
    const bool saving = status.kind == hub::ProfileSaveStatus::Kind::Saving;
    // A local optional that has to outlive the panel call, which gets a pointer into it, or null
    // while there is no catalogue.
    const std::optional<social::Catalog> catalog = hub.catalog();
    std::optional<std::string> error;
    // The error is passed on only in the Failed state, so the line disappears once the status
    // changes.
    if (status.kind == hub::ProfileSaveStatus::Kind::Failed) error = status.error;

    // 900 px available gives a 660 px card, 500 px gives 500.
    const float width = std::min(ImGui::GetContentRegionAvail().x, 660.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::style::card);
    ImGui::PushStyleColor(ImGuiCol_Border, ui::style::outline);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 12);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
    // Padding is read when the child begins, so it has to be pushed before BeginChild.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20, 20));
    // Height 0 with AutoResizeY lets the card grow with its content, for example when an error
    // line appears.
    ImGui::BeginChild("profile-editor-card", ImVec2(width, 0),
                      ImGuiChildFlags_Border | ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY);
    draw_editor_panel(ctx, saving, draft, hub, profile, catalog ? &*catalog : nullptr, core.apps, error, actions);
    // ImGui requires EndChild whatever BeginChild returned, which is why the result is not tested.
    ImGui::EndChild();
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor(2);
}

} // namespace profile
