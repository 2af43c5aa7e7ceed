#include "ui/library/sections.hpp"
#include "ui/library/ratings.hpp"

#include <algorithm>

#include <imgui.h>

#include "main/app.hpp"
#include "ui/feed/panel.hpp"
#include "ui/kit.hpp"
#include "ui/library/cover_card_draw.hpp"
#include "ui/style/style.hpp"

namespace library {

AppListState app_state(const launcher::LauncherApp& app, const launcher::LibraryEntry& entry)
{
    AppListState s;
    for (platform::Os os : {platform::Os::MacOs, platform::Os::Windows, platform::Os::Linux})
        if (std::any_of(entry.builds.begin(), entry.builds.end(), [os](const gitlab::Build& b) { return b.os == os; }))
            s.platforms.push_back(os);
    if (auto index = app.index_of(entry.app.id)) s.installed = ui::installed_version(app, *index).has_value();
    s.update_available = app.state.update_available(entry.app.id, entry.newest);
    s.kind = entry.app.kind();
    return s;
}

bool passes_store_filters(const launcher::LauncherApp& app, const StoreFilters& filters, std::size_t index)
{
    if (index >= app.apps.size()) return false;
    const launcher::LibraryEntry& entry = app.apps[index];
    if (!ui::matches_search(entry, app.search)) return false;
    AppListState s = app_state(app, entry);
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

std::vector<std::size_t> apps_in_category(const launcher::LauncherApp& app, const std::vector<std::size_t>& indices,
                                          AppKind kind)
{
    std::vector<std::size_t> out;
    for (std::size_t i : indices)
        if (i < app.apps.size() && app.apps[i].app.kind() == kind) out.push_back(i);
    return out;
}

std::vector<AppSection> sections_where(const launcher::LauncherApp& app,
                                       const std::function<bool(std::size_t)>& keep)
{
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < app.apps.size(); ++i)
        if (keep(i)) kept.push_back(i);
    bool any_category = std::any_of(app.apps.begin(), app.apps.end(), [](const launcher::LibraryEntry& e) {
        return e.app.kind() != AppKind::Uncategorized;
    });
    if (!any_category) return {AppSection{all_apps_title, std::move(kept)}};
    struct Titled {
        AppKind kind;
        std::string_view title;
    };
    constexpr Titled order[] = {{AppKind::Game, "Games"}, {AppKind::Software, "Software"},
                                {AppKind::Uncategorized, "Other"}};
    std::vector<AppSection> out;
    for (const Titled& t : order) {
        std::vector<std::size_t> in = apps_in_category(app, kept, t.kind);
        if (!in.empty()) out.push_back(AppSection{t.title, std::move(in)});
    }
    return out;
}

std::vector<AppSection> sections(const launcher::LauncherApp& app, const StoreFilters& filters)
{
    return sections_where(app, [&](std::size_t i) { return passes_store_filters(app, filters, i); });
}

bool shows_headings(const std::vector<AppSection>& sections)
{
    return sections.size() > 1 || (sections.size() == 1 && sections.front().title != all_apps_title);
}

void draw_sections(const launcher::LauncherApp& app, const toolkit::Context& ctx, std::vector<AppSection> sections,
                   bool with_friends_activity, ui::Actions& actions)
{
    constexpr float gap_x = 22;
    constexpr float gap_y = 28;
    bool headings = shows_headings(sections);
    // Spacing below is exactly what the layout names, so ImGui's own item spacing is off here.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    bool first = true;
    for (const AppSection& section : sections) {
        if (headings) {
            ui::label(ctx, ui::styled_text(section.title, toolkit::FontId{ui::bold, 20}, ui::style::text));
            ImGui::Dummy(ImVec2(0, 14));
        }
        ImVec2 start = ImGui::GetCursorScreenPos();
        float width = ImGui::GetContentRegionAvail().x;
        auto per_row = static_cast<std::size_t>(std::max(1.f, std::floor((width + gap_x) / (ui::cover_width + gap_x))));
        float row_y = start.y;
        float row_height = 0;
        for (std::size_t k = 0; k < section.apps.size(); ++k) {
            std::size_t index = section.apps[k];
            if (index >= app.apps.size()) continue;
            std::size_t column = k % per_row;
            if (column == 0 && k > 0) {
                row_y += row_height + gap_y;
                row_height = 0;
            }
            ImGui::SetCursorScreenPos(ImVec2(start.x + column * (ui::cover_width + gap_x), row_y));
            ui::cover_card_with_menu(app, ctx, index, actions);
            // A card with a rating line is 17 px taller; a row is as tall as its tallest card.
            const float rating = ratings::summary_label(app, app.apps[index].app.id) ? 17.f : 0.f;
            row_height = std::max(row_height, ui::cover_height + 52 + rating);
        }
        ImGui::SetCursorScreenPos(ImVec2(start.x, row_y + row_height));
        ImGui::Dummy(ImVec2(0, 30));
        if (first && with_friends_activity) {
            feed::draw_friends_activity(app, false, ctx, actions);
            ImGui::Dummy(ImVec2(0, 36));
        }
        first = false;
    }
    ImGui::PopStyleVar();
}

} // namespace library
