/*
 * Lays out one cell per art kind in a row, each a stack of title, framed picture, caption and
 * action row, and writes the staged images' hints as separate lines. What a cell shows comes from
 * the entry's staged image for that kind, looked up through art::index, with the entry's current
 * art behind it. The entry is only read here: choices and clicks become ArtStaging actions
 * carrying the app id and the kind. While busy, the cells still draw but push nothing.
 */
#include "ui/maintainer/slots.hpp"

#include <string>

#include <fmt/format.h>

#include "records/jobs.hpp"
#include "ui/art_cache.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/maintainer/common.hpp"
#include "ui/style/style.hpp"

namespace maintainer {

namespace {

namespace style = ui::style;
using art::ArtKind;

// One height for the picture area of every kind, so captions and action rows line up across the
// cells although the frames differ in shape.
constexpr float box_height = 120;
constexpr float frame_rounding = 6;

// Width divided by height; the hero's 96:31 is about 3.1. The last return covers a value outside
// the enumerators.
float aspect(ArtKind kind)
{
    switch (kind) {
    case ArtKind::Cover: return 2.0f / 3.0f;
    case ArtKind::Hero: return 96.0f / 31.0f;
    case ArtKind::Icon: return 1;
    }
    return 1;
}

// Puts the cursor where an item `width` wide sits centred in the slot starting at `left`.
void centre(float left, float slot, float width) { ImGui::SetCursorPosX(left + (slot - width) / 2); }

// The title and its badge are measured before anything is painted, so that the pair is centred as
// one unit.
void title_row(const launcher::LibraryEntry& entry, ArtKind kind, float left, float w, const toolkit::Context& ctx)
{
    const bool staged = entry.staged[art::index(kind)].has_value();
    const toolkit::FontId title_font = ui::semibold_font(13);
    const toolkit::FontId badge_font = ui::bold_font(10);
    const ImVec2 title = ui::text_size(ctx, kind_title(kind), title_font);
    const ImVec2 badge = staged ? ui::text_size(ctx, "STAGED", badge_font) : ImVec2(0, 0);
    // 6 is the gap before the badge. A 30 px title with a 40 px badge makes 76, which starts 22 px
    // into a 120 px slot.
    const float width = title.x + (staged ? 6 + badge.x : 0);
    centre(left, w, width);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* list = ImGui::GetWindowDrawList();
    ui::paint_text(ctx, list, at, kind_title(kind), title_font, style::text);
    if (staged)
        ui::paint_text(ctx, list, ImVec2(at.x + title.x + 6, at.y + (title.y - badge.y) / 2), "STAGED", badge_font,
                       style::accent);
    // Painting through the draw list does not move the cursor, so this takes up the room in the
    // layout.
    ImGui::Dummy(ImVec2(width, title.y));
}

void picture(const launcher::LibraryEntry& entry, ArtKind kind, float w, const toolkit::Context& ctx)
{
    const bool staged = entry.staged[art::index(kind)].has_value();
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // Reserves the whole box rather than the frame, which gives the cell its full width and keeps
    // the rows below level.
    ImGui::Dummy(ImVec2(w, box_height));
    const toolkit::Rect frame = slot_frame(toolkit::Rect{min, ImVec2(min.x + w, min.y + box_height)}, kind);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(frame.min, frame.max, style::panel, frame_rounding);
    if (const toolkit::Texture* texture = ui::art_texture(ctx, entry, kind)) {
        ui::paint_image_fill(list, frame, *texture, static_cast<int>(frame_rounding));
    } else {
        const toolkit::FontId font = regular(12);
        const ImVec2 size = ui::text_size(ctx, "None", font);
        const ImVec2 c = frame.center();
        ui::paint_text(ctx, list, ImVec2(c.x - size.x / 2, c.y - size.y / 2), "None", font, style::text_dim);
    }
    // Drawn after the image so the border stays visible on top of it.
    list->AddRect(frame.min, frame.max, staged ? style::accent : style::outline, frame_rounding, 0,
                  staged ? 2.0f : 1.0f);
}

void caption(const launcher::LibraryEntry& entry, ArtKind kind, float left, float w, const toolkit::Context& ctx)
{
    const auto& staged = entry.staged[art::index(kind)];
    // A staged image wins over the current art. The line gives the size that will be uploaded; the
    // hover text adds the source's own name and size.
    std::string line = staged ? fmt::format("{}×{}", staged->upload_size.first, staged->upload_size.second)
                       : entry.art_images[art::index(kind)] ? std::string("Current")
                                                            : std::string("Not set");
    const toolkit::FontId font = regular(12);
    centre(left, w, ui::text_size(ctx, line, font).x);
    text(ctx, line, font, style::text_secondary);
    if (staged)
        hover_text(fmt::format("{} ({}×{}), uploads as .ovra/{}.{}", staged->source_name, staged->source_size.first,
                               staged->source_size.second, art::kind_word(kind), staged->extension));
}

void action_row(const launcher::LibraryEntry& entry, ArtKind kind, bool busy, float left, float w,
                const toolkit::Context& ctx, launcher::Actions& actions)
{
    // With nothing staged there is nothing to move or unstage, so the row is only a hint.
    if (!entry.staged[art::index(kind)]) {
        const toolkit::FontId font = regular(12);
        centre(left, w, ui::text_size(ctx, "Drop to replace", font).x);
        text(ctx, "Drop to replace", font, style::text_dim);
        return;
    }
    constexpr float combo_width = 70;
    // The combo, a 4 px gap and the 36 px button make 110, leaving 5 px on each side in a 120 px
    // slot.
    centre(left, w, combo_width + 4 + 36);
    const float row_top = ImGui::GetCursorPosY();
    // Needs its EndDisabled at the bottom, so nothing in between may return early.
    ImGui::BeginDisabled(busy);
    {
        // The scope ends with this block, so the small font covers the combo and its list but not
        // the "×" button.
        toolkit::FontScope scope(ctx, regular(12));
        ComboColors colors;
        ImGui::SetNextItemWidth(combo_width);
        // A 20 px combo is moved down by 8 to sit level with the 36 px button.
        ImGui::SetCursorPosY(row_top + (36 - ImGui::GetFrameHeight()) / 2); // on the "×" button's middle
        // ImGui draws nothing after "##", so this is purely an id; the app id and kind keep the
        // combos apart.
        const std::string id = fmt::format("##art-slot{}{}", entry.app.id, art::kind_word(kind));
        const std::string shown = fmt::format("As {}", art::kind_word(kind));
        const bool open = ImGui::BeginCombo(id.c_str(), shown.c_str(), ImGuiComboFlags_NoArrowButton);
        hover_text("Use this image for another slot");
        if (open) {
            for (ArtKind to : art::art_kinds) {
                const std::string option(kind_title(to));
                // Picking the slot the image is already in does nothing.
                if (ImGui::Selectable(option.c_str(), to == kind) && to != kind && !busy)
                    actions.push_back(ui::UiAction::ArtStaging{entry.app.id, launcher::ArtStaging{launcher::ArtStaging::Move{kind, to}}});
            }
            ImGui::EndCombo();
        }
    }
    ImGui::SameLine(0, 4);
    // The combo was shifted down, so the button needs the saved top of the row back.
    ImGui::SetCursorPosY(row_top);
    if (ui::icon_button(ctx, "×", "Unstage").clicked && !busy)
        actions.push_back(ui::UiAction::ArtStaging{entry.app.id, launcher::ArtStaging{launcher::ArtStaging::Unstage{kind}}});
    ImGui::EndDisabled();
}

void slot(const launcher::LibraryEntry& entry, ArtKind kind, bool busy, const toolkit::Context& ctx,
          launcher::Actions& actions)
{
    const float w = slot_width(kind);
    // Keeps the ids of widgets that look the same in each cell, such as "×", distinct.
    ImGui::PushID(static_cast<int>(art::index(kind)));
    // The group makes the cell one item, so SameLine in art_slots can put the next cell beside all
    // of it.
    ImGui::BeginGroup();
    // Window-relative, as centre expects; it is kept because each centred row moves the cursor
    // away from the left edge.
    const float left = ImGui::GetCursorPosX();
    title_row(entry, kind, left, w, ctx);
    space(6);
    ImGui::SetCursorPosX(left);
    picture(entry, kind, w, ctx);
    space(6);
    caption(entry, kind, left, w, ctx);
    space(6);
    action_row(entry, kind, busy, left, w, ctx, actions);
    ImGui::EndGroup();
    ImGui::PopID();
}

} // namespace

// The views refer to string literals, so they stay valid for the whole run.
std::string_view kind_title(ArtKind kind)
{
    switch (kind) {
    case ArtKind::Cover: return "Cover";
    case ArtKind::Hero: return "Hero";
    case ArtKind::Icon: return "Icon";
    }
    return "Cover";
}

float slot_width(ArtKind kind) { return kind == ArtKind::Hero ? 232 : 120; }

toolkit::Rect slot_frame(toolkit::Rect box, ArtKind kind)
{
    const float a = aspect(kind);
    const float w = box.max.x - box.min.x;
    const float h = box.max.y - box.min.y;
    // A box wider than the shape is limited by its height, otherwise by its width. A cover in 120
    // by 120 becomes 80 by 120; a hero in 232 by 120 becomes 232 by about 75.
    const ImVec2 size = w / h > a ? ImVec2(h * a, h) : ImVec2(w, w / a);
    const ImVec2 c = box.center();
    return toolkit::Rect{ImVec2(c.x - size.x / 2, c.y - size.y / 2), ImVec2(c.x + size.x / 2, c.y + size.y / 2)};
}

void art_slots(const launcher::LibraryEntry& entry, bool busy, const toolkit::Context& ctx, launcher::Actions& actions)
{
    bool first = true;
    for (ArtKind kind : art::art_kinds) {
        // Called before each cell but the first, so what follows the last cell starts on a new
        // line.
        if (!first) ImGui::SameLine(0, 16);
        first = false;
        slot(entry, kind, busy, ctx, actions);
    }
}

void art_hints(const launcher::LibraryEntry& entry, const toolkit::Context& ctx)
{
    for (ArtKind kind : art::art_kinds) {
        const auto& staged = entry.staged[art::index(kind)];
        if (!staged) continue;
        for (const std::string& hint : staged->hints)
            wrapped(ctx, fmt::format("⚠ {}: {}", kind_title(kind), hint), regular(12.5f), style::caution);
    }
}

} // namespace maintainer
