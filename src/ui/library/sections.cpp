/*
 * Decides which apps stand under which heading and draws them as rows of cover cards. The filters
 * pick indices into core.apps, sections_where groups them by kind, and refresh_sections keeps the
 * result until the ListKey changes. draw_sections then runs every frame on the cached sections,
 * places rows by arithmetic and skips those far out of view. Because sections hold indices and not
 * apps, a list made for one catalogue must not be used with another; the bounds checks skip an
 * index past the end but cannot tell that an app has moved.
 */
#include "ui/library/sections.hpp"
#include "ui/library/ratings.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "ui/feed/panel.hpp"
#include "social/hub/hub.hpp"
#include "ui/kit.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/social_hub.hpp"
#include "ui/style/style.hpp"

namespace library {

AppListState app_state(const launcher::CoreView& core, const launcher::LibraryEntry& entry)
{
    AppListState s;
    // Goes by system and not by build, so each platform is listed at most once and in this fixed
    // order, however many builds the entry has.
    for (platform::Os os : {platform::Os::MacOs, platform::Os::Windows, platform::Os::Linux})
        if (std::any_of(entry.builds.begin(), entry.builds.end(), [os](const gitlab::Build& b) { return b.os == os; }))
            s.platforms.push_back(os);
    if (auto index = core.index_of(entry.app.id)) s.installed = core.installed_version(*index).has_value();
    s.update_available = core.update_available(entry);
    s.kind = entry.app.kind();
    return s;
}

// The tests are joined by "and", the values inside one list by "or", and an empty list lets
// everything through. With platforms {Windows, Linux}, an app built for Linux alone passes and one
// for macOS alone does not.
bool passes_store_filters(const launcher::CoreView& core, const std::string& search, const StoreFilters& filters,
                          std::size_t index)
{
    if (index >= core.apps.size()) return false;
    const launcher::LibraryEntry& entry = core.apps[index];
    if (!ui::matches_search(entry, search)) return false;
    AppListState s = app_state(core, entry);
    if (filters.show == ShowFilter::Installed && !s.installed) return false;
    if (filters.show == ShowFilter::Updates && !s.update_available) return false;
    if (!filters.platforms.empty() &&
        std::none_of(filters.platforms.begin(), filters.platforms.end(), [&](platform::Os os) {
            return std::find(s.platforms.begin(), s.platforms.end(), os) != s.platforms.end();
        }))
        return false;
    if (!filters.kinds.empty() && std::find(filters.kinds.begin(), filters.kinds.end(), s.kind) == filters.kinds.end())
        return false;
    return true;
}

std::vector<std::size_t> apps_in_category(const launcher::CoreView& core, const std::vector<std::size_t>& indices,
                                          AppKind kind)
{
    std::vector<std::size_t> out;
    for (std::size_t i : indices)
        if (i < core.apps.size() && core.apps[i].app.kind() == kind) out.push_back(i);
    return out;
}

std::vector<AppSection> sections_where(const launcher::CoreView& core,
                                       const std::function<bool(std::size_t)>& keep)
{
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < core.apps.size(); ++i)
        if (keep(i)) kept.push_back(i);
    // Looks at the whole catalogue, not at what was kept, so typing a search cannot switch the
    // page between headed and plain layout. If just uncategorized apps match, they still stand
    // under "Other".
    bool any_category = std::any_of(core.apps.begin(), core.apps.end(), [](const launcher::LibraryEntry& e) {
        return e.app.kind() != AppKind::Uncategorized;
    });
    // This single section is returned even when nothing was kept, while the grouped path below
    // drops empty groups and may return no section at all. Callers that test for "nothing to show"
    // have to allow for both.
    if (!any_category) return {AppSection{all_apps_title, std::move(kept)}};
    struct Titled {
        AppKind kind;
        std::string_view title;
    };
    constexpr Titled order[] = {{AppKind::Game, "Games"}, {AppKind::Software, "Software"},
                                {AppKind::Uncategorized, "Other"}};
    std::vector<AppSection> out;
    for (const Titled& t : order) {
        std::vector<std::size_t> in = apps_in_category(core, kept, t.kind);
        if (!in.empty()) out.push_back(AppSection{t.title, std::move(in)});
    }
    return out;
}

std::vector<AppSection> sections(const launcher::CoreView& core, const std::string& search,
                                 const StoreFilters& filters)
{
    return sections_where(core, [&](std::size_t i) { return passes_store_filters(core, search, filters, i); });
}

// A lone "Games" section keeps its heading, since it says what the filter left; the plain list of
// all apps has none.
bool shows_headings(const std::vector<AppSection>& sections)
{
    return sections.size() > 1 || (sections.size() == 1 && sections.front().title != all_apps_title);
}

// Built every frame, so it holds sizes, counters and the list's address instead of copies of the
// containers. Anything new that the section makers read must be added here, or the cached lists
// will not follow it. Without a hub its three fields keep their defaults.
ListKey list_key(const launcher::CoreView& core, const std::string& search, const StoreFilters& filters,
                 std::int64_t now_secs)
{
    ListKey key;
    key.generation = core.generation;
    if (const hub::Hub* hub = ui::social_hub(core)) {
        key.hub = static_cast<int>(hub->status());
        key.hub_active = hub->is_active();
        key.review_changes = hub->review_changes();
    }
    key.apps = core.apps.data();
    key.app_count = core.apps.size();
    key.installed = core.state.installed.size();
    key.missing = core.missing_programs.size();
    key.played = core.state.playtime.size();
    key.favorites = core.state.favorites.size();
    key.search = search;
    key.filters = filters;
    key.sort = static_cast<std::uint8_t>(core.state.store_sort);
    // Whole minutes, so lists that depend on time are remade at most once a minute for that
    // reason: 125 s and 179 s both give 2, 180 s gives 3.
    key.minute = now_secs / 60;
    return key;
}

bool refresh_sections(SectionsCache& cache, const ListKey& key, const launcher::CoreView& core,
                      const std::function<std::vector<AppSection>()>& make)
{
    // An empty key means the cache was never filled. The result tells the caller whether `make`
    // ran, which matters when it also sets variables of the caller.
    if (cache.key && *cache.key == key) return false;
    cache.sections = make();
    // Indexed like core.apps, one flag per app, unlike `ids`, which is sorted and stripped of
    // duplicates below and so no longer lines up with app indices.
    cache.rating_lines.assign(core.apps.size(), false);
    cache.ids.clear();
    cache.ids.reserve(core.apps.size());
    cache.any_uncategorized = false;
    // Starts true and is cleared by the first app with a category, so it also stays true for an
    // empty catalogue.
    cache.all_uncategorized = true;
    for (std::size_t i = 0; i < core.apps.size(); ++i) {
        cache.rating_lines[i] = ratings::summary_label(core, core.apps[i].app.id).has_value();
        cache.ids.push_back(core.apps[i].app.id);
        const bool none = core.apps[i].app.kind() == AppKind::Uncategorized;
        cache.any_uncategorized |= none;
        cache.all_uncategorized &= none;
    }
    std::sort(cache.ids.begin(), cache.ids.end());
    cache.ids.erase(std::unique(cache.ids.begin(), cache.ids.end()), cache.ids.end());
    // Stored last: if `make` throws, the old key remains and the next frame tries again.
    cache.key = key;
    return true;
}

void draw_sections(const View& view, const toolkit::Context& ctx,
                   const std::vector<AppSection>& sections, bool with_friends_activity, ui::Actions& actions,
                   const std::vector<bool>* rating_lines)
{
    const launcher::CoreView& core = view.core;
    constexpr float gap_x = 22;
    constexpr float gap_y = 28;
    // A card with a rating line is 17 px taller; a row is as tall as its tallest card.
    const auto card_height = [&](std::size_t index) {
        // Takes the cached flag when there is one and asks the hub otherwise. The heights are 246
        // + 52 = 298 px, or 315 with the line.
        const bool rating = rating_lines && index < rating_lines->size()
                                ? (*rating_lines)[index]
                                : ratings::summary_label(core, core.apps[index].app.id).has_value();
        return ui::cover_height + 52 + (rating ? 17.f : 0.f);
    };
    bool headings = shows_headings(sections);
    // Spacing below is exactly what the layout names, so ImGui's own item spacing is off here.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    bool first = true;
    for (const AppSection& section : sections) {
        if (headings) {
            ui::label(ctx, ui::styled_text(section.title, toolkit::FontId{ui::bold, 20}, ui::style::text));
            ImGui::Dummy(ImVec2(0, 14));
        }
        const ImVec2 start = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        // One gap is added to the width because the last card in a row needs none: 802 px gives
        // 824 / 206 = 4 cards, 800 px gives 3. The floor of 1 matters in a very narrow window,
        // where a step of 0 would keep the row loop from ending.
        const auto per_row =
            static_cast<std::size_t>(std::max(1.f, std::floor((width + gap_x) / (ui::cover_width + gap_x))));
        float row_y = start.y;
        float row_height = 0;
        for (std::size_t row_start = 0; row_start < section.apps.size(); row_start += per_row) {
            const std::size_t row_end = std::min(row_start + per_row, section.apps.size());
            // Adds the height of the row before, so skipped rows count as well and no gap trails
            // the last one. After a 298 px row the next starts 326 px further down.
            if (row_start > 0) row_y += row_height + gap_y;
            row_height = 0;
            for (std::size_t k = row_start; k < row_end; ++k)
                if (section.apps[k] < core.apps.size()) row_height = std::max(row_height, card_height(section.apps[k]));
            // A row out of view only takes its place; the one beyond each edge is laid out still,
            // so hover shadows reaching in and the pad's next step find their cards.
            const float reach = row_height + gap_y;
            if (!ImGui::IsRectVisible(ImVec2(start.x, row_y - reach), ImVec2(start.x + width, row_y + row_height + reach)))
                continue;
            for (std::size_t k = row_start; k < row_end; ++k) {
                const std::size_t index = section.apps[k];
                // A skipped index leaves its slot empty, as x comes from the position in the row
                // and not from the cards drawn.
                if (index >= core.apps.size()) continue;
                ImGui::SetCursorScreenPos(
                    ImVec2(start.x + static_cast<float>(k - row_start) * (ui::cover_width + gap_x), row_y));
                ui::cover_card_with_menu({core, view.patch_notes}, ctx, index, actions);
            }
        }
        // The cursor is wherever the last drawn card left it, and rows out of view did not move
        // it. Setting it to the computed bottom and adding an item there gives the scroll range
        // its full height.
        ImGui::SetCursorScreenPos(ImVec2(start.x, row_y + row_height));
        ImGui::Dummy(ImVec2(0, 30));
        if (first && with_friends_activity) {
            feed::draw_friends_activity(view.core, false, ctx, actions);
            ImGui::Dummy(ImVec2(0, 36));
        }
        first = false;
    }
    ImGui::PopStyleVar();
}

} // namespace library
