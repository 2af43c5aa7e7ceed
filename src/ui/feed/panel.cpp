// The friends-activity panel.
//
// Sections: one row (its sentence, faces and medallion); availability; the panel.

#include "ui/feed/panel.hpp"

#include <algorithm>
#include <bit>
#include <ctime>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "social/hub/state.hpp"
#include "ui/app_icon.hpp"
#include "ui/cosmetics/badges.hpp"
#include "ui/feed/texts.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/friends/face/avatar.hpp"
#include "ui/kit.hpp"
#include "ui/lazy_block.hpp"
#include "ui/social_hub.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/animated.hpp"
#include "ui/toolkit/memory.hpp"

namespace feed {

namespace {

namespace style = ui::style;
using launcher::SocialAction;

toolkit::FontId panel_font(float size) { return toolkit::FontId{toolkit::proportional, size}; }

// std::time reports failure as -1, which becomes 0 here.
std::int64_t now_seconds()
{
    const std::time_t t = std::time(nullptr);
    return t < 0 ? 0 : static_cast<std::int64_t>(t);
}

// The app an event names, when it names one.
const std::string* app_of(const social::FeedEvent& e)
{
    // The pointer leads into the event itself, so it lasts no longer than the event does. Badge
    // and friendship events give null, and draw_row picks their medallion by kind instead.
    if (auto* p = std::get_if<social::FeedPlayed>(&e.kind)) return &p->app;
    if (auto* h = std::get_if<social::FeedHosting>(&e.kind)) return &h->app;
    if (auto* p = std::get_if<social::FeedPublished>(&e.kind)) return &p->app;
    return nullptr;
}

// ---- one row ------------------------------------------------------------------------------

void draw_row(const launcher::CoreView& core, const toolkit::Context& ctx, const hub::Hub& hub,
              const social::FeedEvent& event, const RowTexts& texts, float width, std::int64_t, ui::Actions& actions)
{
    // Scopes the "row" and "face" ids to this event, so that equal names in other rows don't
    // clash. Nothing returns before the matching PopID at the end.
    ImGui::PushID(static_cast<int>(event.id));
    // The sentence first, to know the row's height.
    const toolkit::FontId strong = ui::semibold_font(13.5f);
    const toolkit::FontId weak = panel_font(13.5f);
    const auto pieces = sentence_pieces(texts);
    std::vector<float> widths;
    float line_h = 0;
    // The widths measured here are used twice, to break the lines and to advance x while painting,
    // so both must use the same font for each piece.
    for (const auto& p : pieces) {
        const ImVec2 s = ui::text_size(ctx, p.text, p.strong ? strong : weak);
        widths.push_back(s.x);
        line_h = std::max(line_h, s.y);
    }
    // The text starts 53 px from the row's left edge and ends 58 px before its right one, which
    // makes 111; the other 15 px are slack. At width 640 the sentence wraps at 514.
    const float text_width = std::max(width - 126, 40.0f);
    const auto lines = break_lines(widths, text_width);
    const float sentence_h = line_h * static_cast<float>(lines.size());
    // The 38 px hold the detail line and the margins. With 17 px lines, one line gives 55 and is
    // raised to 56, while two give 72.
    const float height = std::max(sentence_h + 38, 56.0f);

    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const ui::Rect rect{pos, ImVec2(pos.x + width, pos.y + height)};
    const float cy = rect.center().y;
    // The face's own click area, laid over the row's.
    const ui::Rect face{ImVec2(pos.x + 24 - 17, cy - 17), ImVec2(pos.x + 24 + 17, cy + 17)};
    // The row lets the face, laid over it afterwards, take the pointer.
    ImGui::SetNextItemAllowOverlap();
    const bool row_clicked = ImGui::InvisibleButton("row", ImVec2(rect.width(), rect.height()));
    const bool row_hovered = ImGui::IsItemHovered();
    // Where the layout goes on below the row. The face's button moves the cursor back up into the
    // row, so this position is put back afterwards; otherwise the next row would start beside the
    // face.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(face.min.x - 3, face.min.y - 3));
    const bool face_clicked = ImGui::InvisibleButton("face", ImVec2(40, 40));
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetCursorScreenPos(after);

    ImDrawList* list = ImGui::GetWindowDrawList();
    const float hover = ctx.animate_bool(ImGui::GetID("row"), row_hovered, 0.1f);
    {
        // The hover's fade is motion: its steps repaint the row alone, and are no new content.
        toolkit::AnimatedArea fading(list);
        list->AddRectFilled(rect.min, rect.max, style::blend(style::transparent, style::panel, hover), 8);
    }
    friends::draw_avatar(ctx, list, face, hub, event.user, event.user.avatar_frame, false, actions);

    const ui::Rect medal{ImVec2(rect.max.x - 28 - 18, cy - 18), ImVec2(rect.max.x - 28 + 18, cy + 18)};
    // Kept outside the branches because the click handling below needs it too. It stays empty for
    // an event without an app and for an app the library doesn't list.
    std::optional<std::size_t> app_index;
    if (const std::string* id = app_of(event)) {
        app_index = core.index_of(*id);
        if (app_index) ui::app_icon(ctx, list, medal, core.apps[*app_index]);
        else list->AddRectFilled(medal.min, medal.max, style::panel, 6);
    } else if (auto* b = std::get_if<social::FeedBadge>(&event.kind)) {
        cosmetics::paint_badge(list, b->badge.icon, b->badge.tier, medal.center(), 17);
    } else if (auto* f = std::get_if<social::FeedFriendship>(&event.kind)) {
        const ui::Rect inset{ImVec2(medal.min.x + 3, medal.min.y + 3), ImVec2(medal.max.x - 3, medal.max.y - 3)};
        friends::draw_avatar(ctx, list, inset, hub, f->friend_user, f->friend_user.avatar_frame, false, actions);
    }

    const float left = face.max.x + 12;
    const float right = medal.min.x - 12;
    // Sentence and detail line are centred as one block. In a row taller than the 56 px minimum
    // this leaves 9 px above and below, (38 - 20) / 2.
    const float block_h = sentence_h + 20;
    float y = cy - block_h / 2;
    for (const auto& line : lines) {
        float x = left;
        for (std::size_t i : line) {
            const auto& p = pieces[i];
            ui::paint_text(ctx, list, ImVec2(x, y), p.text, p.strong ? strong : weak,
                           p.strong ? style::text : style::text_secondary);
            // The step between words has to equal the gap break_lines counts with, or the painted
            // lines would come out wider than the width they were broken for.
            x += widths[i] + 4.5f;
        }
        y += line_h;
    }
    ui::paint_text(ctx, list, ui::ALIGN_LEFT, texts.detail, panel_font(12), left, y + 3,
                        std::max(10.0f, right - left), style::text_dim);

    // The face is asked first and the row only after it, so a frame adds at most one of these
    // actions. A row whose app the library doesn't list opens the profile of the event's user.
    if (face_clicked) {
        actions.push_back(ui::UiAction::Social{SocialAction{SocialAction::OpenProfile{event.user.id}}});
    } else if (row_clicked) {
        if (app_index) actions.push_back(ui::UiAction::OpenApp{core.apps[*app_index].app.id});
        else if (auto* f = std::get_if<social::FeedFriendship>(&event.kind))
            actions.push_back(ui::UiAction::Social{SocialAction{SocialAction::OpenProfile{f->friend_user.id}}});
        else actions.push_back(ui::UiAction::Social{SocialAction{SocialAction::OpenProfile{event.user.id}}});
    }
    ImGui::PopID();
}

} // namespace

const std::vector<std::uint32_t>& shown_events(const toolkit::Context& ctx, const hub::FeedView& view)
{
    // The result refers to the entry in the toolkit's memory, not to a copy. Its rows are indices
    // into view.events(), so they only make sense together with the view they were asked for.
    ShownEvents& kept = ctx.memory().temp_or<ShownEvents>(shown_events_id());
    if (kept.version == view.version) return kept.rows;
    kept.version = view.version;
    kept.rows.clear();
    // The kinds the panel leaves out are known without the rows' words, which are put together
    // only for the rows drawn.
    const std::vector<social::FeedEvent>& events = view.events();
    // The feed's order is kept: if the second of four events is a FeedOther, the rows are 0, 2 and
    // 3.
    for (std::size_t i = 0; i < events.size(); ++i)
        if (!std::holds_alternative<social::FeedOther>(events[i].kind)) kept.rows.push_back(static_cast<std::uint32_t>(i));
    return kept.rows;
}

toolkit::Id shown_events_id() { return toolkit::make_id("friends-activity-shown"); }

bool activity_available(const launcher::CoreView& core)
{
    if (!core.hub) return false;
    switch (core.hub->status()) {
    case hub::ServerStatus::Reachable: return true;
    // Without a connection the panel is still worth showing while there are old events to list;
    // with none it would have nothing to offer.
    case hub::ServerStatus::Unreachable: return !core.hub->feed().events().empty();
    default: return false;
    }
}

void draw_friends_activity(const launcher::CoreView& core, bool fill, const toolkit::Context& ctx,
                           ui::Actions& actions)
{
    const hub::Hub* hub = ui::social_hub(core);
    if (!hub) return;
    const hub::FeedView view = hub->feed();
    const auto me = hub->me();
    // Stays empty while the hub knows no own user; row_texts then calls nobody "You".
    const std::optional<std::int64_t> my_id = me ? std::optional<std::int64_t>(me->user.id) : std::nullopt;
    const float avail = ImGui::GetContentRegionAvail().x;
    const float width = fill ? avail : std::min(avail, 640.0f);
    // Read once, so that all rows of a frame tell their age from the same moment.
    const std::int64_t now = now_seconds();

    ImGui::PushID("friends-activity");
    // With no automatic spacing, the gaps between the parts are just the Dummy items placed below.
    // The early return for a missing hub comes before both pushes, which keeps them matched with
    // the pops at the end.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ui::label(ctx, ui::styled_text("Friends activity", ui::bold_font(20), style::text));
    ImGui::Dummy(ImVec2(0, 12));

    const std::vector<social::FeedEvent>& events = view.events();
    const std::vector<std::uint32_t>& shown = shown_events(ctx, view);

    if (shown.empty()) {
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const ui::Rect box{pos, ImVec2(pos.x + width, pos.y + 92)};
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRect(box.min, box.max, style::outline, 12);
        const ImVec2 c = box.center();
        // An empty list has two meanings: a loaded feed with nothing to show gets the message, one
        // still to be loaded gets the spinner.
        if (view.loaded) {
            ui::paint_text(ctx, list, ui::ALIGN_CENTER, "Nothing yet", ui::semibold_font(14), c.x, c.y - 10,
                                width - 20, style::text_secondary);
            ui::paint_text(ctx, list, ui::ALIGN_CENTER,
                                "When friends play, host or earn badges, it shows here.", panel_font(12), c.x, c.y + 12,
                                width - 20, style::text_dim);
        } else {
            ui::paint_spinner(ctx, list, c, 8, style::text_secondary);
        }
        // Painting into the draw list doesn't move the cursor, so the box's space is claimed here,
        // with the same 92 px as its rectangle.
        ImGui::Dummy(ImVec2(width, 92));
    } else {
        // The limit counts shown events, not all events in the feed, so left-out kinds don't use
        // up places.
        const std::size_t limit = std::min(shown.size(), hub->feed_limit());
        // A row's height follows its sentence, which wraps at the panel's width.
        const auto width_bits = static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(width));
        for (std::size_t i = 0; i < limit; ++i) {
            if (i) ImGui::Dummy(ImVec2(0, 2));
            const social::FeedEvent& event = events[shown[i]];
            // Makes the id of "block" differ from event to event.
            ImGui::PushID(static_cast<int>(event.id));
            // Gathers what the sentence's wrapping can depend on: the panel's width, the event,
            // whether its actor reads "You", the actor's name and the library, represented by its
            // number of apps. The time is left out because it only reaches the detail line, which
            // doesn't count towards the row's height.
            const std::uint64_t shape = ui::block_shape(
                {width_bits, static_cast<std::uint64_t>(event.id), static_cast<std::uint64_t>(my_id.value_or(0)),
                 std::hash<std::string>{}(event.user.display_name), core.apps.size()});
            ui::lazy_block(ctx, ImGui::GetID("block"), shape, [&] {
                // row_texts has no words only for FeedOther, which shown_events has already
                // filtered out, so the test guards the dereference.
                if (auto texts = row_texts(event, core.apps, my_id, now))
                    draw_row(core, ctx, *hub, event, *texts, width, now, actions);
            });
            ImGui::PopID();
        }
        // Either reason is enough: rows already held but beyond the limit, or a feed that says it
        // has more. With 30 shown events and a limit of 20 the button appears even when view.more
        // is false.
        if (limit < shown.size() || view.more) {
            ImGui::Dummy(ImVec2(0, 8));
            // Centred by its laid-out width: the kit's button is as wide as its text and padding.
            const float bw = ui::text_size(ctx, "Load more", ui::semibold_font(14)).x +
                             ImGui::GetStyle().FramePadding.x * 2;
            // In a 640 px panel a 100 px button moves 270 px to the right; one wider than the
            // panel stays at the left edge.
            ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - bw) / 2));
            if (ui::load_more_button(ctx, !hub->feed_loading()).clicked)
                actions.push_back(ui::UiAction::Social{SocialAction{SocialAction::OlderFeed{}}});
        }
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

} // namespace feed
