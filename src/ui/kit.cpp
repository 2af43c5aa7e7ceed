/*
 * Draws the launcher's shared widgets with Dear ImGui: buttons, chips, a search field, dialogs, a
 * progress bar, a spinner, and text shortened to a width. A typical control measures its text, has
 * allocate place an invisible item for the input, then paints over that item's rectangle through
 * the window's draw list. Fonts are resolved through the toolkit context, which also holds the
 * hover and pointer animations, keyed by ImGui IDs. Little else outlives a frame, so callers run
 * these functions anew each frame, and begin_dialog needs its end_dialog.
 */
#include "ui/kit.hpp"

#include <chrono>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include <system_error>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "ui/art_cache.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/paint.hpp"
#include "util/text.hpp"

namespace ui {
namespace {

// A click-sensitive rectangle that takes exactly its size in the layout.
Response allocate(std::string_view id_text, ImVec2 size)
{
    Response r;
    // The cursor is read before the button is submitted, because submitting an item moves it on.
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // ImGui needs a terminated, non-empty ID string, hence the copy and the stand-by "##kit". Two
    // controls with the same ID in one ID scope would share their input state.
    std::string id(id_text.empty() ? std::string_view("##kit") : id_text);
    // ImGui asserts on a zero-sized invisible button, so the item is at least 1 px each way, while
    // r.rect keeps the size asked for.
    r.clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(std::max(size.x, 1.f), std::max(size.y, 1.f)));
    r.hovered = ImGui::IsItemHovered();
    // An item can also be activated from the keyboard; testing the mouse button limits held to a
    // pointer press.
    r.held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    r.rect = Rect{pos, ImVec2(pos.x + size.x, pos.y + size.y)};
    return r;
}

// Keys the animation on the item submitted last, so it has to be called straight after allocate,
// before another item replaces that ID.
float hover_fade(const toolkit::Context& ctx, bool hovered, float seconds)
{
    return ctx.animate_bool(ImGui::GetItemID(), hovered, seconds);
}

ImVec2 centered(const Rect& rect, ImVec2 size)
{
    ImVec2 c = rect.center();
    return ImVec2(c.x - size.x / 2, c.y - size.y / 2);
}

// decode_utf8 moves pos past the character it reads, which is what ends the loop. One element per
// code point lets the shortening functions cut without splitting a UTF-8 sequence.
std::u32string code_points(std::string_view text)
{
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size()) out.push_back(util::decode_utf8(text, pos));
    return out;
}

} // namespace

// ---- Text ---------------------------------------------------------------------------------

StyledText styled_text(std::string_view text, toolkit::FontId font, ImU32 color)
{
    return StyledText{std::string(text), font, color};
}

StyledText styled_text_owned(std::string text, toolkit::FontId font, ImU32 color)
{
    return StyledText{std::move(text), font, color};
}

StyledText styled_text_string(const std::string& text, toolkit::FontId font, ImU32 color)
{
    return StyledText{text, font, color};
}

toolkit::FontId semibold_font(float size) { return toolkit::FontId{semibold, size}; }

// Goes through ImGui's layout and so takes up space, unlike paint_text, which only adds to a draw
// list. The text is not used as a format string, so a "%" in it shows as it is.
void label(const toolkit::Context& ctx, const StyledText& text)
{
    toolkit::FontScope scope(ctx, text.font);
    ImGui::PushStyleColor(ImGuiCol_Text, text.color);
    ImGui::TextUnformatted(text.text.data(), text.text.data() + text.text.size());
    ImGui::PopStyleColor();
}

// Measures without wrapping. A font that does not resolve gives a zero size, in step with
// paint_text, which then draws nothing.
ImVec2 text_size(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font)
{
    toolkit::ResolvedFont f = ctx.fonts().resolve(font);
    if (!f.font) return ImVec2(0, 0);
    return f.font->CalcTextSizeA(f.size, FLT_MAX, 0.f, text.data(), text.data() + text.size());
}

void paint_text(const toolkit::Context& ctx, ImDrawList* list, ImVec2 pos, std::string_view text,
                toolkit::FontId font, ImU32 color)
{
    if (text.empty()) return;
    toolkit::ResolvedFont f = ctx.fonts().resolve(font);
    if (!f.font) return;
    list->AddText(f.font, f.size, pos, color, text.data(), text.data() + text.size());
}

// ---- Controls -----------------------------------------------------------------------------

Response secondary_button(const toolkit::Context& ctx, std::string_view text, float height)
{
    // The text is both the label and the ID: equal texts in one ID scope collide, and anything
    // after "##" is hidden. Width 0 lets ImGui fit the button to the label plus its frame padding,
    // so the rectangle's far corner is read back from the item.
    toolkit::FontScope scope(ctx, semibold_font(14));
    ImGui::PushStyleColor(ImGuiCol_Text, style::text);
    ImGui::PushStyleColor(ImGuiCol_Button, style::panel);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    std::string label_text(text);
    Response r;
    r.clicked = ImGui::Button(label_text.c_str(), ImVec2(0, height));
    r.hovered = ImGui::IsItemHovered();
    r.held = ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left);
    r.rect = Rect{pos, ImGui::GetItemRectMax()};
    ImGui::PopStyleColor(2);
    return r;
}

Response load_more_button(const toolkit::Context& ctx, bool enabled)
{
    ImGui::BeginDisabled(!enabled);
    Response r = secondary_button(ctx, "Load more");
    ImGui::EndDisabled();
    // Keeps the result false for a disabled button whatever the inner button reports.
    r.clicked = r.clicked && enabled;
    return r;
}

ImU32 colored_button_fill(ImU32 fill, float h, bool pressed)
{
    // Toward white, rounded to bytes, then darkened while pressed.
    style::Premultiplied c = style::premultiplied(fill);
    // At full hover each channel goes 12% of the way to 255: 100 becomes floor(100 + 155 × 0.12 +
    // 0.5) = 119, and 101.15 while pressed. Alpha takes the same steps, so a colour channel no
    // greater than alpha stays so, as premultiplied colour requires.
    double t = 0.12 * std::clamp(h, 0.f, 1.f);
    auto toward_white = [t](double v) { return std::clamp(std::floor(v + (255 - v) * t + 0.5), 0.0, 255.0); };
    c = {toward_white(c.r), toward_white(c.g), toward_white(c.b), toward_white(c.a)};
    if (pressed) c = {c.r * 0.85, c.g * 0.85, c.b * 0.85, c.a * 0.85};
    return style::from_premultiplied(c);
}

Response colored_button(const toolkit::Context& ctx, std::string_view text, ImU32 fill, float min_width,
                        float height, float font_size)
{
    toolkit::FontId font = semibold_font(font_size);
    ImVec2 ts = text_size(ctx, text, font);
    // The 32 px leave 16 px on either side of the text; a larger min_width widens the button and
    // the text stays centred.
    ImVec2 size(std::max(min_width, ts.x + 32), height);
    // The suffix is part of the hashed ID, so a chip with the same text beside this button gets a
    // different one. Nothing of the ID is drawn; the text is painted separately below.
    std::string id = fmt::format("{}##colored", text);
    Response r = allocate(id, size);
    float h = hover_fade(ctx, r.hovered, 0.1f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(r.rect.min, r.rect.max, colored_button_fill(fill, h, r.held), 8);
    paint_text(ctx, list, centered(r.rect, ts), text, font, ui::style::white);
    return r;
}

Response icon_button(const toolkit::Context& ctx, std::string_view icon, std::string_view tooltip)
{
    // The tooltip is part of the ID, so two buttons with the same glyph but different tooltips
    // stay apart.
    std::string id = fmt::format("{}##icon-{}", icon, tooltip);
    Response r = allocate(id, ImVec2(36, 36));
    float h = hover_fade(ctx, r.hovered, 0.1f);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The circle fills the 36 px square from edge to edge, but the whole square takes clicks,
    // corners included.
    list->AddCircleFilled(r.rect.center(), 18, style::blend(ui::style::transparent, style::hover, h));
    toolkit::FontId font{toolkit::proportional, 17};
    paint_text(ctx, list, centered(r.rect, text_size(ctx, icon, font)), icon, font,
               style::blend(style::text_secondary, style::text, h));
    if (r.hovered && !tooltip.empty()) {
        std::string tip(tooltip);
        // The "%s" keeps a percent sign in the tooltip from being read as a format.
        ImGui::SetTooltip("%s", tip.c_str());
    }
    return r;
}

Response back_to_library_button(const toolkit::Context& ctx, ImDrawList* list, ImVec2 origin)
{
    Response r;
    // A 36 px square, 24 px right of and 22 px below the origin.
    r.rect = Rect{ImVec2(origin.x + 24, origin.y + 22), ImVec2(origin.x + 60, origin.y + 58)};
    ImGuiID id = ImGui::GetID("back");
    ImRect bb(r.rect.min, r.rect.max);
    // ItemAdd registers the rectangle without ItemSize, so the button floats over the banner or
    // page and does not move the layout cursor. It returns false for a clipped item, and the
    // response then keeps its initial flags. The input belongs to the current window, even when
    // list is another window's.
    if (ImGui::ItemAdd(bb, id)) r.clicked = ImGui::ButtonBehavior(bb, id, &r.hovered, &r.held);
    list->AddCircleFilled(r.rect.center(), 18, r.hovered ? ui::style::scrim(200) : ui::style::scrim(130));
    toolkit::FontId font = semibold_font(18);
    paint_text(ctx, list, centered(r.rect, text_size(ctx, "←", font)), "←", font, ui::style::white);
    if (r.hovered) ImGui::SetTooltip("Back to library");
    return r;
}

// Sets the position for the next window begun, so the popup must be the next one. The call also
// has to run in the ID scope the popup is opened in: the window is looked up by a name made from
// that ID.
void next_popup_at(const char* popup_id, ImVec2 pos)
{
    constexpr float margin = 8;
    // The window name Dear ImGui gives a popup of this id.
    const std::string name = fmt::format("##Popup_{:08x}", static_cast<unsigned>(ImGui::GetID(popup_id)));
    const ImGuiWindow* last = ImGui::FindWindowByName(name.c_str());
    // The size is the popup's last known one. Before it has first been shown there is none, and
    // only the corner itself is kept inside the margins.
    const ImVec2 size = last ? last->Size : ImVec2(0, 0);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const float right = viewport->Pos.x + viewport->Size.x - margin;
    const float bottom = viewport->Pos.y + viewport->Size.y - margin;
    // The left and top margins are applied last and win when the popup is larger than the
    // viewport. With a viewport 1000 px wide at 0 and a popup 200 px wide, x = 900 becomes
    // min(900, 992 - 200) = 792.
    pos.x = std::max(std::min(pos.x, right - size.x), viewport->Pos.x + margin);
    pos.y = std::max(std::min(pos.y, bottom - size.y), viewport->Pos.y + margin);
    ImGui::SetNextWindowPos(pos);
}

bool menu_item(const toolkit::Context& ctx, std::string_view text)
{
    toolkit::FontScope scope(ctx, toolkit::FontId{toolkit::proportional, 14});
    ImGui::PushStyleColor(ImGuiCol_Text, style::text);
    ImGui::PushStyleColor(ImGuiCol_Button, ui::style::transparent);
    // Left-aligned: the button spans the menu, and ImGui's default would centre the label in it.
    ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0, 0.5f));
    std::string label_text(text);
    // At least the label's own width: a fresh menu has no width of its own to span yet.
    const float label = ImGui::CalcTextSize(label_text.c_str(), nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
    bool clicked = ImGui::Button(label_text.c_str(), ImVec2(std::max(ImGui::GetContentRegionAvail().x, label), 32));
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    // A plain ImGui button leaves its popup open, so the item closes it itself. This ties the
    // function to being called inside a popup.
    if (clicked) ImGui::CloseCurrentPopup();
    return clicked;
}

// Lets a caller lay out chips before drawing them; chip uses the same function, so both agree. The
// 26 px are 13 at either end, and the 20 px for an icon are its 13 px width and a 7 px gap. A 40
// px text with an icon gives 86 px.
ImVec2 chip_size(const toolkit::Context& ctx, std::string_view text, bool with_icon)
{
    const ImVec2 ts = text_size(ctx, text, semibold_font(13));
    return ImVec2(26 + (with_icon ? 20.f : 0.f) + ts.x, ts.y + 14);
}

Response chip(const toolkit::Context& ctx, std::string_view text, bool selected, const toolkit::Texture* icon)
{
    ImU32 text_color = selected ? style::dark_text : style::text;
    toolkit::FontId font = semibold_font(13);
    ImVec2 ts = text_size(ctx, text, font);
    float w = icon ? 20.f : 0.f;
    std::string id = fmt::format("{}##chip", text);
    Response r = allocate(id, chip_size(ctx, text, icon != nullptr));
    // Half the height rounds the ends fully, giving a pill.
    float radius = static_cast<float>(std::clamp(static_cast<int>(std::lround(r.rect.height() / 2)), 0, 255));
    ImU32 fill = selected ? style::text : r.hovered ? style::hover : style::panel;
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(r.rect.min, r.rect.max, fill, radius);
    ImVec2 tp = centered(r.rect, ts);
    // Moves the text right by half the icon's share, which centres icon and text as one block. In
    // an 86 px chip with a 40 px text, the text runs from 33 to 73 and the icon from 13 to 26,
    // leaving 13 px at both ends.
    tp.x += w / 2;
    paint_text(ctx, list, tp, text, font, text_color);
    // A texture that is given but tests false still has its 20 px reserved above, so the chip's
    // width depends on the pointer alone. The icon is tinted with the text colour and follows the
    // selected state.
    if (icon && *icon) {
        float cy = r.rect.center().y;
        ImVec2 max(tp.x - 7, cy + 6.5f);
        list->AddImage(icon->id(), ImVec2(max.x - 13, cy - 6.5f), max, ImVec2(0, 0), ImVec2(1, 1), text_color);
    }
    return r;
}

// ImGui calls this when the edited text needs another length. Resizing may move the string's
// storage, so Buf must be pointed at the new address or ImGui would go on writing to the old one.
// UserData has to be the std::string whose data was passed as the buffer.
int resize_string(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        data->Buf = text->data();
    }
    return 0;
}

bool search_field(const toolkit::Context& ctx, std::string& text, std::string_view hint)
{
    constexpr float row_height = 38;
    constexpr float glyph_gap = 8;
    ImVec2 pos = ImGui::GetCursorScreenPos();
    float width = std::max(ImGui::GetContentRegionAvail().x, 1.f);
    // The glyph is only painted, so the field's x is worked out from its measured width further
    // down.
    ImVec2 gs = text_size(ctx, "🔍", search_glyph_font);
    paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(pos.x, pos.y + (row_height - gs.y) / 2), "🔍", search_glyph_font,
               style::text_dim);

    ImGui::BeginGroup();
    // Reserves the full 38 px row first; the cursor is then moved back to lay the input over it.
    // The group makes both one item, so what follows is placed below the row, not below the
    // shorter input.
    ImGui::Dummy(ImVec2(width, row_height));
    bool changed = false;
    {
        toolkit::FontScope scope(ctx, toolkit::FontId{toolkit::proportional, 14});
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 2));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.f);
        ImGui::PushStyleColor(ImGuiCol_FrameBg, ui::style::transparent);
        ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ui::style::transparent);
        ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ui::style::transparent);
        ImGui::PushStyleColor(ImGuiCol_Text, style::text);
        ImGui::PushStyleColor(ImGuiCol_TextDisabled, style::text_dim);
        // Read after the font and the frame padding are pushed, since the frame height is made of
        // both; earlier it would centre the field wrongly.
        float field_height = ImGui::GetFrameHeight();
        float x = pos.x + gs.x + glyph_gap;
        ImGui::SetCursorScreenPos(ImVec2(x, pos.y + (row_height - field_height) / 2));
        ImGui::SetNextItemWidth(std::max(pos.x + width - x, 1.f));
        std::string hint_text(hint);
        if (text.capacity() < 16) text.reserve(16);
        // The field edits the string in place: ImGui is offered its capacity plus the terminator,
        // and resize_string takes over when the text outgrows that. The result is true in the
        // frames where the text was edited.
        changed = ImGui::InputTextWithHint("##search", hint_text.c_str(), text.data(), text.capacity() + 1,
                                           ImGuiInputTextFlags_CallbackResize, resize_string, &text);
        ImGui::PopStyleColor(5);
        ImGui::PopStyleVar(2);
    }
    ImGui::EndGroup();
    return changed;
}

Response dark_frame(const toolkit::Context& ctx, std::string& text, std::string_view hint)
{
    constexpr float margin = 12;
    ImVec2 start = ImGui::GetCursorScreenPos();
    // At least 25 px, so the child below gets at least 1 px. ImGui reads a child width of 0 or
    // less as relative to the space left, not as a size.
    float width = std::max(ImGui::GetContentRegionAvail().x, 2 * margin + 1);
    Response r;
    r.rect = Rect{start, ImVec2(start.x + width, start.y + 38)};
    // A plain rectangle test, because the child window covers most of the frame and takes the item
    // hover there. Edits reach the caller through text; the response carries the rectangle and the
    // hover.
    r.hovered = ImGui::IsMouseHoveringRect(r.rect.min, r.rect.max);
    ImGui::GetWindowDrawList()->AddRectFilled(r.rect.min, r.rect.max, style::panel, 8);
    // A child of the inner width, so the field stops 12 px short of the frame's right edge.
    ImGui::SetCursorScreenPos(ImVec2(start.x + margin, start.y));
    ImGui::BeginChild("##dark-frame", ImVec2(width - 2 * margin, 38), ImGuiChildFlags_None,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                          ImGuiWindowFlags_NoBackground);
    search_field(ctx, text, hint);
    ImGui::EndChild();
    return r;
}


// ---- Painters -----------------------------------------------------------------------------

void vertical_gradient(ImDrawList* list, Rect rect, ImU32 top, ImU32 bottom)
{
    // Corners run clockwise from the top left, and the two triangles share the diagonal from
    // corner 0 to corner 2. The blend comes from interpolating the corner colours.
    const toolkit::Vertex vertices[] = {
        {rect.min, {}, top},
        {ImVec2(rect.max.x, rect.min.y), {}, top},
        {rect.max, {}, bottom},
        {ImVec2(rect.min.x, rect.max.y), {}, bottom},
    };
    const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    toolkit::add_colored_mesh(list, vertices, indices);
}

// Gives the centred part of the image that covers the rectangle without distortion. An image of
// 200 × 100 in a square has d = 2 and f = 1, so k = 0.5 and u runs from 0.25 to 0.75; one of 100 ×
// 200 is cropped in v the same way. Both heights must be non-zero, which paint_image_fill checks
// first.
UvWindow image_fill_uv(ImVec2 image, ImVec2 rect)
{
    if (image.x == 1) return {};
    double f = static_cast<double>(rect.x) / rect.y;
    double d = static_cast<double>(image.x) / image.y;
    if (d > f) {
        double k = f / d;
        return {ImVec2(static_cast<float>((1 - k) / 2), 0), ImVec2(static_cast<float>((1 + k) / 2), 1)};
    }
    double k = d / f;
    return {ImVec2(0, static_cast<float>((1 - k) / 2)), ImVec2(1, static_cast<float>((1 - k) / 2 + k))};
}

void paint_image_fill(ImDrawList* list, Rect rect, const toolkit::Texture& texture, int corner_radius)
{
    // A freed texture has no size: a crop of it would be NaN, so nothing is painted.
    if (texture.width() <= 0 || texture.height() <= 0 || rect.width() <= 0 || rect.height() <= 0) return;
    UvWindow uv = image_fill_uv(texture.size(), ImVec2(rect.width(), rect.height()));
    list->AddImageRounded(texture.id(), rect.min, rect.max, uv.min, uv.max, ui::style::white,
                          static_cast<float>(std::clamp(corner_radius, 0, 255)));
}

std::string percent_text(float fraction)
{
    // A fraction that is not a number (a broken progress report) reads as nothing done yet.
    float f = std::isfinite(fraction) ? std::clamp(fraction, 0.f, 1.f) : 0.f;
    // Rounds to the nearest whole percent, so 0.996 already reads "100%".
    return fmt::format("{}%", std::lround(f * 100.0));
}

void progress_bar(const toolkit::Context& ctx, std::string_view label, float fraction)
{
    constexpr float width = 300;
    float f = std::isfinite(fraction) ? std::clamp(fraction, 0.f, 1.f) : 0.f;
    toolkit::FontId font = semibold_font(14);
    // Text painted through the draw list takes no space, so the Dummy items reserve the text row
    // and the 6 px bar. The group then presents both to the caller's layout as one item 300 px
    // wide.
    ImGui::BeginGroup();
    ImVec2 row = ImGui::GetCursorScreenPos();
    // Made from the same cleaned fraction as the bar, so number and bar agree.
    std::string percent = percent_text(f);
    ImVec2 ls = text_size(ctx, label, font);
    ImVec2 ps = text_size(ctx, percent, font);
    ImDrawList* list = ImGui::GetWindowDrawList();
    paint_text(ctx, list, row, label, font, style::text);
    paint_text(ctx, list, ImVec2(row.x + width - ps.x, row.y), percent, font, style::text_secondary);
    ImGui::Dummy(ImVec2(width, std::max(ls.y, ps.y)));
    ImVec2 bar = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, 6));
    list->AddRectFilled(bar, ImVec2(bar.x + width, bar.y + 6), style::hover, 3);
    if (f > 0) list->AddRectFilled(bar, ImVec2(bar.x + width * f, bar.y + 6), style::accent, 3);
    ImGui::EndGroup();
}

void players_pill(const toolkit::Context& ctx, ImDrawList* list, int count, bool with_label, float right_x,
                  float center_y)
{
    // No pill at all for zero or a negative count.
    if (count <= 0) return;
    std::string text = with_label ? fmt::format("{} playing", count) : fmt::format("{}", count);
    toolkit::FontId font = semibold_font(with_label ? 11.5f : 12.f);
    ImVec2 ts = text_size(ctx, text, font);
    // The 14 px are the 8 px dot and a 6 px gap before the text.
    float l = ts.x + 14;
    float start = right_x - l;
    if (with_label) {
        // The labelled form adds 8 px of padding at either end. For a 50 px text l is 64: the pill
        // starts 80 px left of right_x, the dot 72 px and the text 58 px, which leaves 8 px on the
        // right. Without the label there is no background and the text ends at right_x.
        ImVec2 min(right_x - l - 16, center_y - ts.y / 2 - 4);
        ImVec2 max(right_x, center_y + ts.y / 2 + 4);
        list->AddRectFilled(min, max, ui::style::scrim(170), std::round((max.y - min.y) / 2));
        start = right_x - l - 8;
    }
    list->AddCircleFilled(ImVec2(start + 4, center_y), 4, style::players_dot);
    paint_text(ctx, list, ImVec2(start + 14, center_y - ts.y / 2), text, font, style::text);
}

// ---- App facts ----------------------------------------------------------------------------

namespace {

// Without a default case, compilers can warn when an enumerator is added but not handled. A value
// outside the enumerators gives an empty name; cpu_name works the same way.
std::string_view os_name(platform::Os os)
{
    switch (os) {
    case platform::Os::MacOs: return "macOS";
    case platform::Os::Windows: return "Windows";
    case platform::Os::Linux: return "Linux";
    }
    return "";
}

std::string_view cpu_name(platform::Cpu cpu)
{
    switch (cpu) {
    case platform::Cpu::X64: return "x64 (Intel/AMD)";
    case platform::Cpu::Arm64: return "ARM64";
    case platform::Cpu::Universal: return "Universal";
    }
    return "";
}

} // namespace

void platform_icons(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index)
{
    // An index past the list draws nothing, whereas an app without builds gets a dash.
    if (index >= core.apps.size()) return;
    const auto& builds = core.apps[index].builds;
    if (builds.empty()) {
        label(ctx, styled_text("—", toolkit::FontId{toolkit::proportional, 13}, style::text_secondary));
        return;
    }
    struct Icon {
        platform::Os os;
        const toolkit::Texture* texture;
    };
    const PlatformIcons& textures = platform_icon_textures(ctx);
    // This array fixes the order of the icons, whatever the order of the builds.
    const Icon icons[] = {{platform::Os::MacOs, &textures.macos},
                          {platform::Os::Windows, &textures.windows},
                          {platform::Os::Linux, &textures.linux}};
    // SameLine takes its gap from this spacing, so the push has to cover the whole loop.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, ImGui::GetStyle().ItemSpacing.y));
    bool first = true;
    for (const Icon& icon : icons) {
        // Collects one line for each of this system's builds, so two macOS builds share one icon
        // and a two-line tooltip. A tooltip left empty means the system has no build, and its icon
        // is skipped.
        std::string tip;
        for (const auto& build : builds) {
            if (build.os != icon.os) continue;
            if (!tip.empty()) tip += '\n';
            tip += fmt::format("{} {}: {}", os_name(build.os), cpu_name(build.cpu), build.version);
        }
        if (tip.empty()) continue;
        // Called before each drawn icon but the first. Going by the array index instead would put
        // the icons on the caller's previous line when macOS is skipped.
        if (!first) ImGui::SameLine();
        first = false;
        ImU32 tint = icon.os == platform::Os::Linux ? style::text : style::text_secondary;
        ImGui::Image(icon.texture->id(), ImVec2(16, 16), ImVec2(0, 0), ImVec2(1, 1), ImGui::ColorConvertU32ToFloat4(tint));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip.c_str());
    }
    ImGui::PopStyleVar();
}

// ---- Dialogs ------------------------------------------------------------------------------

void begin_dialog(const char* id, float width, ImVec2 padding, bool& dismissed)
{
    // Submits two windows a frame: a dimmed backdrop over the whole viewport, then the dialog,
    // which is left open for the caller's contents until end_dialog.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;

    const std::string backdrop = std::string("##backdrop-") + id;
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, style::modal_dim);
    ImGui::Begin(backdrop.c_str(), nullptr, fixed | ImGuiWindowFlags_NoFocusOnAppearing);
    // Over everything, but never focused: focusing it would drop the dialog's pressed button.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // Here and at the Escape test dismissed is only ever set to true, so the caller has to
    // initialise it and act on it.
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) dismissed = true;
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);

    // The 0.5 pivot places the window's middle on the viewport's middle, so the dialog stays
    // centred as its fitted height changes.
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Height 0: fitted to the contents every frame.
    ImGui::SetNextWindowSize(ImVec2(width, 0));
    // Focusing the dialog each frame raises it above the backdrop, which has just been brought to
    // the front.
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 14);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, style::dialog);
    ImGui::PushStyleColor(ImGuiCol_Border, style::outline);
    ImGui::Begin(id, nullptr, fixed);
    // Begin has already used these values for the window itself, so they are popped here and the
    // contents see the caller's style.
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    toolkit::paint_window_shadow(toolkit::Shadow{{0, 16}, 40, 0, style::window_shadow});
    // The false turns off key repeat: holding Escape counts once.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) dismissed = true;
}

// Needed after every begin_dialog, even when the dialog was dismissed in that frame, because ImGui
// requires an End for each Begin.
void end_dialog() { ImGui::End(); }

float dialog_width(float max_width)
{
    // Leaves 52 px on either side: an 800 px viewport and a maximum of 900 give 696. The floor of
    // 1 matters because ImGui takes a window size of 0 as fit to contents.
    return std::max(std::min(ImGui::GetMainViewport()->Size.x - 104, max_width), 1.f);
}

// ---- Text in a width ----------------------------------------------------------------------

bool text_fits(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float max_width)
{
    return text_size(ctx, text, font).x <= max_width;
}

namespace {

std::string ellipsis_of(const std::u32string& chars, std::size_t keep)
{
    // Without this limit the unsigned subtraction for the tail's start would wrap.
    keep = std::min(keep, chars.size());
    // Two fifths of the kept characters come from the start and the rest from the end:
    // "abcdefghijk" with keep 5 gives "ab…ijk". The "…" goes in for any keep, so fit_text tests
    // the whole text before it comes here.
    std::size_t head = 2 * keep / 5;
    std::string out;
    for (std::size_t i = 0; i < head; ++i) util::append_utf8(out, chars[i]);
    out += "…";
    for (std::size_t i = chars.size() - (keep - head); i < chars.size(); ++i) util::append_utf8(out, chars[i]);
    return out;
}

} // namespace

std::string middle_ellipsis(std::string_view text, std::size_t keep) { return ellipsis_of(code_points(text), keep); }

std::string fit_text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float max_width)
{
    if (text_fits(ctx, text, font, max_width)) return std::string(text);
    std::u32string chars = code_points(text);
    // Binary search for the most characters that fit, relying on the width growing with the count.
    // If not even one fits, the result is a lone "…", which may itself be wider than max_width.
    std::size_t lo = 0;
    std::size_t hi = chars.size();
    while (lo < hi) {
        // Rounded up so that lo = mid always advances; with lo = 0 and hi = 1, rounding down would
        // repeat mid = 0 for ever.
        std::size_t mid = (lo + hi + 1) / 2;
        if (text_fits(ctx, ellipsis_of(chars, mid), font, max_width))
            lo = mid;
        else
            hi = mid - 1;
    }
    return ellipsis_of(chars, lo);
}

// Searches as fit_text does but keeps only the beginning, with the "…" at the end.
std::string cut_text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float max_width)
{
    if (text_fits(ctx, text, font, max_width)) return std::string(text);
    std::u32string chars = code_points(text);
    auto head = [&](std::size_t keep) {
        std::string out;
        for (std::size_t i = 0; i < keep; ++i) util::append_utf8(out, chars[i]);
        return out + "…";
    };
    std::size_t lo = 0;
    std::size_t hi = chars.size();
    while (lo < hi) {
        std::size_t mid = (lo + hi + 1) / 2;
        if (text_fits(ctx, head(mid), font, max_width))
            lo = mid;
        else
            hi = mid - 1;
    }
    return head(lo);
}

// ---- Parallax -----------------------------------------------------------------------------

ImVec2 banner_pointer_offset(const toolkit::Context& ctx, Rect rect)
{
    // The ID depends on the current ID scope, so two banners in one scope would share their
    // animation.
    ImGuiID id = ImGui::GetID("banner-pointer");
    ImVec2 pointer = ImGui::GetIO().MousePos;
    bool known = ImGui::IsMousePosValid(&pointer);
    bool hovered = known && rect.contains(pointer);
    // Fades the whole effect in and out, while x and y below ease toward the pointer. On leaving,
    // both the strength and the target go to 0, so the banner glides back to rest.
    float s = ctx.animate_bool(id, hovered, 0.3f);
    ImVec2 target(0, 0);
    if (hovered && rect.width() > 0 && rect.height() > 0) {
        ImVec2 c = rect.center();
        // The distance from the centre in half-widths: 50 px right of the centre of a 200 px
        // banner gives 0.5.
        target.x = std::clamp((pointer.x - c.x) / (rect.width() / 2), -1.f, 1.f);
        target.y = std::clamp((pointer.y - c.y) / (rect.height() / 2), -1.f, 1.f);
    }
    float x = ctx.animate_value(toolkit::make_id(id, "x"), target.x, 0.3f);
    float y = ctx.animate_value(toolkit::make_id(id, "y"), target.y, 0.3f);
    return ImVec2(x * s, y * s);
}

// ---- Busy indicator -----------------------------------------------------------------------

void paint_spinner(const toolkit::Context& ctx, ImDrawList* list, ImVec2 centre, float radius, ImU32 color)
{
    // Reduced while still in the clock's own units: as a float, the full time since the epoch
    // would be too coarse for smooth motion.
    const auto since = ctx.now().time_since_epoch() % std::chrono::seconds(60);
    const float seconds = std::chrono::duration<float>(since).count();
    // 6 radians a second is a little under one turn a second; the arc drawn covers three quarters
    // of the circle.
    const float start = std::fmod(seconds * 6.0f, 2 * IM_PI);
    list->PathArcTo(centre, radius, start, start + IM_PI * 1.5f, 24);
    list->PathStroke(color, 0, std::max(2.0f, radius / 5));
    // About 30 frames a second keep it smooth without a busy loop.
    ctx.request_repaint_after(std::chrono::milliseconds(33));
}

void spinner(const toolkit::Context& ctx, float size, ImU32 color)
{
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(size, size));
    // The 1.5 px inset leaves room for the half of the stroke outside the radius at small sizes:
    // size 20 gives radius 8.5 and a 2 px stroke.
    paint_spinner(ctx, ImGui::GetWindowDrawList(), ImVec2(p.x + size / 2, p.y + size / 2), size / 2 - 1.5f, color);
}

// ---- Library questions --------------------------------------------------------------------

bool matches_search(const launcher::LibraryEntry& entry, std::string_view text)
{
    if (text.empty()) return true;
    // Finds the text anywhere in the name, with both sides passed through the same lowering.
    return util::to_lower(entry.app.name).find(util::to_lower(text)) != std::string::npos;
}

// ---- Anchored text and app names ----------------------------------------------------------

namespace {

// How much of `text` the anchored paint shows in `width`: all of it (`cut` false), or the bytes
// kept before the "…". The widths of the prefixes are summed one character at a time, in the
// order and with the steps Dear ImGui's own measure of each prefix takes, so the cut falls where
// measuring every prefix anew would put it.
struct Fit {
    bool cut = false;
    // Counts bytes, not characters, and has a meaning only when cut is true.
    std::size_t keep = 0;
};

// Takes characters while prefix and "…" fit together. With 10 px for each character and for the
// "…", a 60 px text in 45 px keeps three: 30 + 10 fits and 40 + 10 does not. whole must be the
// width of the same text in the same font.
Fit fit_text(const toolkit::ResolvedFont& f, std::string_view text, float width, float whole)
{
    if (whole <= width) return {};
    const float ellipsis = f.font->CalcTextSizeA(f.size, FLT_MAX, 0.f, "…").x;
    // A line break starts a new line of Dear ImGui's measure: such text is measured prefix by
    // prefix.
    const bool one_line = text.find_first_of("\n\r") == std::string_view::npos;
    std::size_t keep = 0;
    float prefix = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t next = pos;
        util::decode_utf8(text, next);
        const std::string_view upto = text.substr(0, next);
        const float w = one_line ? prefix + f.font->CalcTextSizeA(f.size, FLT_MAX, 0.f, text.data() + pos,
                                                                  text.data() + next).x
                                 : f.font->CalcTextSizeA(f.size, FLT_MAX, 0.f, upto.data(), upto.data() + upto.size()).x;
        if (w + ellipsis > width) break;
        prefix = w;
        // next lies behind a decoded character, so the cut never falls inside a UTF-8 sequence. If
        // the first character is already too wide, keep stays 0 and only the "…" shows.
        keep = pos = next;
    }
    return {true, keep};
}

} // namespace

std::string fitted_text(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, float max_width)
{
    const toolkit::ResolvedFont f = ctx.fonts().resolve(font);
    if (!f.font) return std::string(text);
    // The aligned paint_text has the same 10 px minimum, so both cut a text at the same place.
    const float width = std::max(max_width, 10.0f);
    const Fit fit = fit_text(f, text, width, f.font->CalcTextSizeA(f.size, FLT_MAX, 0.f, text.data(), text.data() + text.size()).x);
    if (!fit.cut) return std::string(text);
    return std::string(text.substr(0, fit.keep)) + "…";
}

// The low byte of alignment places the text across and the high byte down: 1 centres it on the
// anchor, 2 ends it there, and other values start it there. 0x0102 thus ends the text at x and
// centres it on y. Returns the rectangle of the text as shown, which has no size when the font
// does not resolve.
Rect paint_text(const toolkit::Context& ctx, ImDrawList* painter, std::uint16_t alignment,
                         std::string_view text, toolkit::FontId font, float x, float y, float max_width,
                         ImU32 colour)
{
    // Measured once; the text is copied only where it is cut.
    const toolkit::ResolvedFont f = ctx.fonts().resolve(font);
    const auto measure = [&f](std::string_view s) {
        return f.font ? f.font->CalcTextSizeA(f.size, FLT_MAX, 0.f, s.data(), s.data() + s.size()) : ImVec2(0, 0);
    };
    ImVec2 size = measure(text);
    // Declared out here because shown may become a view of it and is read until the text is drawn.
    std::string cut;
    std::string_view shown = text;
    if (f.font) {
        if (const Fit fit = fit_text(f, text, std::max(max_width, 10.0f), size.x); fit.cut) {
            cut = std::string(text.substr(0, fit.keep)) + "…";
            shown = cut;
            // Measured again, since alignment and the returned rectangle go by the shortened text.
            size = measure(shown);
        }
    }
    const auto place = [](float anchor, float extent, unsigned how) {
        if (how == 1) return anchor - extent / 2;
        if (how == 2) return anchor - extent;
        return anchor;
    };
    const ImVec2 min(place(x, size.x, alignment & 0xff), place(y, size.y, alignment >> 8));
    if (!shown.empty() && f.font)
        painter->AddText(f.font, f.size, min, colour, shown.data(), shown.data() + shown.size());
    return {min, ImVec2(min.x + size.x, min.y + size.y)};
}

// The first entry with the ID wins; an unknown ID is returned as the name, so the caller still has
// something to show.
std::string app_name(const std::vector<launcher::LibraryEntry>& apps, std::string_view id)
{
    for (const launcher::LibraryEntry& entry : apps)
        if (entry.app.id == id) return entry.app.name;
    return std::string(id);
}


} // namespace ui
