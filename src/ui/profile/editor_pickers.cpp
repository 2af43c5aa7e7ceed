// The editor's avatar frame picker and featured badge picker, and the framed avatar they show.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "records/jobs.hpp"
#include "social/catalog.hpp"
#include "social/checks.hpp"
#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/cosmetics/badge_views.hpp"
#include "ui/cosmetics/frames.hpp"
#include "ui/kit.hpp"
#include "ui/profile/editor.hpp"
#include "ui/profile/editor_pieces.hpp"
#include "ui/social_pictures.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace profile {
namespace {

using ui::style::accent;
using ui::style::text;
using ui::style::text_dim;
using ui::style::text_secondary;

} // namespace

void draw_frames_loading(const toolkit::Context& ctx)
{
    ui::spinner(ctx, 14, text_dim);
    ImGui::SameLine(0, 8);
    ui::label(ctx, ui::styled_text("Loading frames…", toolkit::FontId{toolkit::proportional, 13}, text_dim));
}

// One invisible button takes the input, and the whole card is painted over its rectangle through
// the draw list. A locked card never reports a click but still reports hovering, which its tooltip
// needs.
ui::Response draw_frame_option(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& saved, bool selected,
                               bool unlocked, const social::CatalogFrame& frame,
                               const std::optional<std::string>& unlock_text, launcher::Actions& actions)
{
    ui::Response r;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // All cards name their button "frame", so the frame's id is what tells them apart.
    ImGui::PushID(frame.id.c_str());
    const bool pressed = ImGui::InvisibleButton("frame", ImVec2(112, 116));
    r.clicked = pressed && unlocked;
    r.hovered = ImGui::IsItemHovered();
    // GetItemID refers to the last item, so it has to be read before another item is submitted.
    // Locked cards hold t at 0 and do not light up.
    const float t = unlocked ? ctx.animate_bool(ImGui::GetItemID(), r.hovered, 0.1f) : 0.0f;
    ImGui::PopID();
    r.rect = toolkit::Rect{pos, ImVec2(pos.x + 112, pos.y + 116)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(r.rect.min, r.rect.max, selected ? ui::style::hover : ui::style::blend(ui::style::panel, ui::style::hover, t), 10);
    if (selected) list->AddRect(r.rect.min, r.rect.max, accent, 10, 0, 1.5f);
    if (r.hovered && unlocked) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);

    // The middle of the 40 px avatar, which runs from 12 to 52 px below the card's top. The locked
    // veil's radius of 20 covers the same circle.
    const ImVec2 c(pos.x + 56, pos.y + 32);
    friends::draw_avatar(ctx, list, toolkit::Rect{ImVec2(c.x - 20, c.y - 20), ImVec2(c.x + 20, c.y + 20)},
                                  hub, saved.user, frame.id, !unlocked, actions);
    // Painted after the avatar so that the veil dims it and the padlock stays bright on top.
    if (!unlocked) {
        list->AddCircleFilled(c, 20, ui::style::from_premultiplied(8, 8, 9, 128));
        paint_lock_icon(list, c);
    }
    ui::paint_text(ctx, list, ui::ALIGN_CENTER_X | ui::ALIGN_CENTER_Y, frame.label,
                        ui::semibold_font(12.5f), c.x, pos.y + 72, 112 - 14, unlocked ? text : text_secondary);
    if (!unlocked && unlock_text) {
        // Wrapped to the card less 14 px, each line centred.
        const toolkit::FontId font{toolkit::proportional, 10.5f};
        const toolkit::ResolvedFont f = ctx.fonts().resolve(font);
        // Without a resolved font the lines are left out, but the tooltip below still gives the
        // whole text.
        if (f.font) {
            const char* begin = unlock_text->data();
            const char* end = begin + unlock_text->size();
            float y = pos.y + 84;
            // Lines start 84 px down and stop once the next would start at or below the card's
            // bottom edge. With a line height of 10.5 they start at 84, 94.5, 105 and 115.5, so at
            // most four are painted; the tooltip has the rest.
            while (begin < end && y < r.rect.max.y) {
                // The wrap function takes a scale rather than a size, hence the division by the
                // font's own size.
                const char* cut = f.font->CalcWordWrapPositionA(f.size / f.font->FontSize, begin, end, 112 - 14);
                // If not even one character fits, the cut equals the start; stepping on by one
                // byte keeps the loop from running forever.
                if (cut == begin) cut = begin + 1;
                const std::string line(util::trim(std::string_view(begin, static_cast<std::size_t>(cut - begin))));
                const ImVec2 size = ui::text_size(ctx, line, font);
                ui::paint_text(ctx, list, ImVec2(c.x - size.x / 2, y), line, font, text_dim);
                y += f.size;
                // The cut leaves the blanks at the front of the remainder. They are skipped so
                // that the next line begins with a word.
                begin = cut;
                while (begin < end && *begin == ' ') ++begin;
            }
        }
        // The text goes through "%s" because a percent sign in it would otherwise be read as a
        // format.
        if (r.hovered) ImGui::SetTooltip("%s", unlock_text->c_str());
    }
    return r;
}

void draw_frame_choices(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& saved,
                        hub::ProfileDraft& draft, const social::Catalog& catalog, launcher::Actions& actions)
{
    frame_cards_row([&](WrapRow& row) {
        for (const social::CatalogFrame& frame : catalog.frames) {
            // A frame without an unlock rule is open to everyone; otherwise the rule is checked
            // against the badges held in the draft.
            const bool unlocked = !frame.unlock || social::meets(*frame.unlock, draft.badges);
            // An empty frame in the draft means the same as "none", so either one marks the "none"
            // card.
            const bool selected = draft.avatar_frame == frame.id || (frame.id == "none" && draft.avatar_frame.empty());
            const std::optional<std::string> unlock =
                unlocked ? std::nullopt : cosmetics::unlock_text(catalog.badges, frame);
            // Has to come before the card and name the width the card really takes, since the row
            // decides here whether to start a new line.
            row.next(112);
            // The click goes straight into the draft. Cards already drawn this frame keep their
            // old look until the next one, while later cards see the new choice.
            if (draw_frame_option(ctx, hub, saved, selected, unlocked, frame, unlock, actions).clicked)
                draft.avatar_frame = frame.id;
        }
    });
}

// A missing catalog and one without frames are treated alike: both show the loading line, and the
// draft's frame is not touched.
void draw_frame_picker(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& saved,
                       hub::ProfileDraft& draft, const social::Catalog* catalog, launcher::Actions& actions)
{
    if (catalog && !catalog->frames.empty()) draw_frame_choices(ctx, hub, saved, draft, *catalog, actions);
    else draw_frames_loading(ctx);
}

// Draws one badge as a pill and only reports the click; draw_badge_toggles decides what the click
// does. The position is read only for a featured badge.
ui::Response draw_badge_toggle(const toolkit::Context& ctx, const social::EarnedBadge& badge,
                               const std::optional<std::string>& app_name, bool featured, std::size_t position,
                               bool enabled)
{
    const std::string label = app_name ? fmt::format("{} · {}", badge.label, *app_name) : badge.label;
    const toolkit::FontId font = ui::semibold_font(13);
    const ImVec2 size = ui::text_size(ctx, label, font);
    // The 40 covers the icon and its margins, and the end is 30 with the number dot or 14 without.
    // A label 60 px wide gives 130 or 114. draw_badge_toggles works out the same sum for wrapping,
    // so the two must change together.
    const float width = size.x + 40 + (featured ? 30 : 14);
    ui::Response r;
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    ImGui::PushID(badge.id.c_str());
    const bool pressed = ImGui::InvisibleButton("badge-toggle", ImVec2(width, 34));
    r.clicked = pressed && enabled;
    r.hovered = ImGui::IsItemHovered();
    const float t = enabled ? ctx.animate_bool(ImGui::GetItemID(), r.hovered, 0.1f) : 0.0f;
    ImGui::PopID();
    r.rect = toolkit::Rect{pos, ImVec2(pos.x + width, pos.y + 34)};
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->AddRectFilled(r.rect.min, r.rect.max, featured ? ui::style::hover : ui::style::blend(ui::style::panel, ui::style::hover, t), 17);
    if (featured) list->AddRect(r.rect.min, r.rect.max, accent, 17, 0, 1.5f);
    const float middle = pos.y + 17;
    cosmetics::paint_badge(list, badge.icon, badge.tier, ImVec2(pos.x + 18, middle), 12);
    ui::paint_text(ctx, list, ImVec2(pos.x + 38, middle - size.y / 2), label, font,
                   enabled ? text : ui::style::with_alpha(text, 115));
    if (featured) {
        const ImVec2 dot(r.rect.max.x - 16, middle);
        list->AddCircleFilled(dot, 9, accent);
        // Positions count from 0 and the dot counts from 1, so the first featured badge shows 1.
        const std::string number = std::to_string(position + 1);
        const toolkit::FontId number_font{ui::bold, 10.5f};
        const ImVec2 ns = ui::text_size(ctx, number, number_font);
        ui::paint_text(ctx, list, ImVec2(dot.x - ns.x / 2, dot.y - ns.y / 2), number, number_font, ui::style::white);
    }
    if (enabled) {
        if (r.hovered && !badge.description.empty()) ImGui::SetTooltip("%s", badge.description.c_str());
    } else {
        // The veil goes on last so that it dims the icon and label as well. The tooltip then gives
        // the limit in place of the badge's description.
        list->AddRectFilled(r.rect.min, r.rect.max, ui::style::from_premultiplied(6, 6, 7, 102), 17);
        if (r.hovered) ImGui::SetTooltip("Up to %zu badges", hub::max_featured_badges);
    }
    return r;
}

void draw_badge_toggles(const toolkit::Context& ctx, const Apps& apps, hub::ProfileDraft& draft)
{
    badge_toggles_row([&](WrapRow& row) {
        // Clicks are only noted in the loop and applied after it. Changing the list midway would
        // renumber the pills still to be drawn, so one frame would mix old and new positions.
        std::optional<std::size_t> remove;
        std::optional<std::string> add;
        for (const social::EarnedBadge& earned : draft.badges) {
            const auto at = std::find(draft.featured_badges.begin(), draft.featured_badges.end(), earned.id);
            const bool featured = at != draft.featured_badges.end();
            // For a badge that is not featured this equals the list's size, which is not a valid
            // index; it is used only behind the featured test.
            const std::size_t position = static_cast<std::size_t>(at - draft.featured_badges.begin());
            std::optional<std::string> app_name;
            if (earned.app) app_name = ui::app_name(apps, *earned.app);
            social::EarnedBadge badge = cosmetics::fill_app_name(
                earned, [&](std::string_view id) { return ui::app_name(apps, id); });
            // A label or description written with "{app}" gets the app's name in its place.
            const std::string shown_app = earned.app ? *app_name : std::string("an app");
            for (std::string* field : {&badge.label, &badge.description}) {
                std::size_t pos = 0;
                // Replaces every occurrence, 5 being the length of "{app}", so "Host of {app}"
                // becomes "Host of Chess". The search resumes after the inserted name; otherwise a
                // name that itself holds "{app}" would be replaced without end.
                while ((pos = field->find("{app}", pos)) != std::string::npos) {
                    field->replace(pos, 5, shown_app);
                    pos += shown_app.size();
                }
            }
            // A featured badge stays enabled when the list is full, since it must still be
            // possible to take it out and make room.
            const bool enabled = featured || draft.featured_badges.size() < hub::max_featured_badges;
            const std::string label = app_name ? fmt::format("{} · {}", badge.label, *app_name) : badge.label;
            // Measured with the same label and font as draw_badge_toggle uses, because the row
            // needs the width before the pill exists.
            row.next(ui::text_size(ctx, label, ui::semibold_font(13)).x + 40 + (featured ? 30 : 14));
            if (draw_badge_toggle(ctx, badge, app_name, featured, position, enabled).clicked) {
                if (featured) remove = position;
                else add = earned.id;
            }
        }
        // Erasing closes the gap, so taking B out of A, B, C makes C number 2. A new badge goes to
        // the end, and the limit is tested again at the moment of adding.
        if (remove) draft.featured_badges.erase(draft.featured_badges.begin() + static_cast<std::ptrdiff_t>(*remove));
        else if (add && draft.featured_badges.size() < hub::max_featured_badges) draft.featured_badges.push_back(*add);
    });
}

void draw_featured_badges_editor(const toolkit::Context& ctx, const Apps& apps, hub::ProfileDraft& draft)
{
    // Without badges there is nothing to toggle, so this hint replaces both the pills and the line
    // about the limit.
    if (draft.badges.empty()) {
        hint_text(ctx, "No badges yet. They come with play time, hosting, friends and maintaining apps.");
        return;
    }
    ImGui::PushID("featured-badges");
    draw_badge_toggles(ctx, apps, draft);
    ImGui::PopID();
    hint_text(ctx, fmt::format("Up to {}, shown next to your name in this order.", hub::max_featured_badges));
}

} // namespace profile
