/*
 * Lays out the home page from cached lists of played apps. Each frame builds a key, remakes the
 * lists if the key differs from the cached one, asks for review summaries, then draws. The same
 * drawing lambda serves three layouts: the list alone, the list with the friends' activity inside
 * it, and the list beside an activity column. When there is no section to draw, a short message or
 * the invitation card takes the list's place. The sections hold indices into the app list, so the
 * cache must be refreshed before anything reads it.
 */
#include "ui/library/home.hpp"
#include "ui/library/ratings.hpp"

#include "ui/feed/panel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <imgui.h>

#include "main/app.hpp"
#include "playtime/playtime.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/library/sections.hpp"
#include "ui/library/store.hpp"
#include "ui/style/style.hpp"
#include "ui/text_block.hpp"

namespace library {
namespace {

void shopping_bag(ImDrawList* list, ImVec2 centre)
{
    list->AddCircleFilled(centre, 22, ui::style::hover);
    list->AddRect(ImVec2(centre.x - 7, centre.y - 3), ImVec2(centre.x + 7, centre.y + 7), ui::style::text, 2, 0, 1.6f);
    ImVec2 handle[13];
    for (int i = 0; i < 13; ++i) {
        // Runs from π to 2π, which is the upper half circle because screen y grows downward.
        // Thirteen points make twelve steps: i = 0 is the left end at (-4, -3) from the centre, i
        // = 6 the top at (0, -7), i = 12 the right end at (4, -3).
        float angle = std::numbers::pi_v<float> * (1 + static_cast<float>(i) / 12);
        handle[i] = ImVec2(centre.x + std::cos(angle) * 4, centre.y - 3 + std::sin(angle) * 4);
    }
    list->AddPolyline(handle, 13, ui::style::text, 0, 1.6f);
}

// Drawn on a split draw list: the card's frame goes behind its content once the content's
// height is known.
void invitation_card(const toolkit::Context& ctx, ui::Actions& actions)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 start = ImGui::GetCursorScreenPos();
    // The 64 px are the 32 px padding on both sides. With 500 px available the column is 436, with
    // 1000 it stops at 520, and with 150 the 86 left over are raised to 120, so the card is then
    // wider than the space it was given.
    float column = std::min(ImGui::GetContentRegionAvail().x - 64, 520.f);
    column = std::max(column, 120.f);
    list->ChannelsSplit(2);
    // Channels are merged in index order, so the content in channel 1 ends up above the frame
    // drawn later into channel 0.
    list->ChannelsSetCurrent(1);

    ImGui::SetCursorScreenPos(ImVec2(start.x + 32, start.y + 30));
    ImGui::BeginGroup();
    ImVec2 icon = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(44, 44));
    shopping_bag(list, ImVec2(icon.x + 22, icon.y + 22));
    ImGui::Dummy(ImVec2(0, 14));
    ui::text_block(ctx, "Nothing played yet", ui::bold_font(20), ui::style::text, column);
    ImGui::Dummy(ImVec2(0, 2));
    ui::text_block(ctx, "Games and apps you play show up here. Find something to try in the Store.",
               {toolkit::proportional, 14}, ui::style::text_secondary, column);
    ImGui::Dummy(ImVec2(0, 18));
    if (ui::colored_button(ctx, "Browse the Store", ui::style::accent, 0, 40, 14).clicked)
        actions.push_back(ui::UiAction::ShowPage{ui::Page::Store});
    // Stretches the group to the full column; otherwise the card would be as narrow as its widest
    // text or button.
    ImGui::Dummy(ImVec2(column, 0));
    ImGui::EndGroup();
    // Reads the rectangle of the last item, which is the group just ended, so no item may come
    // between the two calls.
    ImVec2 content_max = ImGui::GetItemRectMax();

    list->ChannelsSetCurrent(0);
    ImVec2 card_max(content_max.x + 32, content_max.y + 30);
    list->AddRectFilled(start, card_max, ui::style::from_premultiplied(19, 19, 22, 153), 14);
    list->AddRect(start, card_max, ui::style::outline, 14, 0, 1);
    list->ChannelsMerge();
    // Goes back and claims the whole card as one item, so what follows starts below its padding
    // and not right under the button.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(card_max.x - start.x, card_max.y - start.y));
}

} // namespace

// Takes the first app with each id. The indices hold as long as the app list keeps its order and
// size; callers keep them in a cache whose key covers the list's address and length.
std::vector<std::size_t> ids_to_indices(const std::vector<std::string>& ids, const launcher::LauncherApp& app,
                                        std::string_view search)
{
    std::vector<std::size_t> out;
    for (const std::string& id : ids) {
        auto index = std::find_if(app.apps.begin(), app.apps.end(), [&](const auto& e) { return e.app.id == id; });
        if (index == app.apps.end() || !ui::matches_search(*index, search)) continue;
        out.push_back(static_cast<std::size_t>(index - app.apps.begin()));
    }
    return out;
}

void recently_played_list(PagesState& own, const launcher::LauncherApp& app, const std::string& search,
                          const toolkit::Context& ctx, ui::Actions& actions)
{
    // The played lists are made again when what they read changes (or the minute turns: an app
    // moves from recent to earlier with time), not every frame.
    SectionsCache& cache = own.home;
    const std::int64_t now = playtime::now_secs();
    bool played = false;
    // The callback runs inside refresh_sections and just when the key has changed. On other frames
    // `played` is still false, so it is copied to the cache only after a rebuild; copying it each
    // time would lose the cached answer.
    if (refresh_sections(cache, list_key(app, search, {}, now), app, [&] {
            auto [recent, earlier] = playtime::recently_played(app.state, now);
            played = !recent.empty();
            std::vector<AppSection> made;
            if (auto indices = ids_to_indices(recent, app, search); !indices.empty())
                made.push_back({"Recently Played", std::move(indices)});
            if (auto indices = ids_to_indices(earlier, app, search); !indices.empty())
                made.push_back({"Previously Played", std::move(indices)});
            return made;
        }))
        cache.played_before = played;
    request_summaries(app, cache.ids, ctx, actions);
    const bool played_before = cache.played_before;
    const std::vector<AppSection>& list = cache.sections;

    // The same page margins as the stats and storage pages.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(36, 30));
    // A child without a border ignores window padding unless this flag is set. The child takes the
    // padding as it begins, so the style can be popped at once and does not reach windows opened
    // inside.
    ImGui::BeginChild("home-page", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    // With no vertical item spacing, the Dummy heights below are the exact gaps. It is popped
    // before EndChild because it was pushed inside the child.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    ui::label(ctx, ui::styled_text("Home", ui::bold_font(30), ui::style::text));
    ImGui::Dummy(ImVec2(0, 24));
    // `inline_panel`: the friends' activity goes inside the list, after its first section (or
    // after what stands in for the sections).
    auto draw_list = [&](bool inline_panel) {
        if (!list.empty()) {
            draw_sections(app, ctx, list, inline_panel, actions, &cache.rating_lines);
            return;
        }
        if (played_before) {
            ui::label(ctx, ui::styled_text("Nothing you've played matches.", {toolkit::proportional, 15},
                                           ui::style::text_secondary));
        } else {
            invitation_card(ctx, actions);
        }
        // The same 30 px that draw_sections leaves under a section, so the activity panel sits
        // alike in both cases.
        ImGui::Dummy(ImVec2(0, 30));
        if (inline_panel) feed::draw_friends_activity(app, false, ctx, actions);
    };
    const bool activity = search.empty() && feed::activity_available(app);
    const float width = ImGui::GetContentRegionAvail().x;
    if (!activity) {
        draw_list(false);
    } else if (width < 932) {
        draw_list(true);
    } else {
        // The list, a 36 px gap and the 300 px activity column, with no table padding so the
        // columns are exactly these widths; cards may overhang their column (hover shadows).
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0, 0));
        if (ImGui::BeginTable("home-columns", 3,
                              ImGuiTableFlags_NoPadOuterX | ImGuiTableFlags_NoPadInnerX | ImGuiTableFlags_NoClip |
                                  ImGuiTableFlags_NoSavedSettings)) {
            ImGui::TableSetupColumn("list", ImGuiTableColumnFlags_WidthFixed, width - 36 - 300);
            ImGui::TableSetupColumn("gap", ImGuiTableColumnFlags_WidthFixed, 36);
            ImGui::TableSetupColumn("activity", ImGuiTableColumnFlags_WidthFixed, 300);
            ImGui::TableNextColumn();
            draw_list(false);
            ImGui::TableNextColumn();
            // The first call enters the empty gap column, this one the activity column.
            ImGui::TableNextColumn();
            feed::draw_friends_activity(app, true, ctx, actions);
            ImGui::EndTable();
        }
        // Outside the if: the padding was pushed whether or not BeginTable succeeded.
        ImGui::PopStyleVar();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

} // namespace library
