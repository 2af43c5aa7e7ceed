/*
 * Decides which apps the store shows and in what order, and draws the page around them. The filter
 * helpers are plain functions on copies, and a chip carries the complete filters its click asks
 * for. The page refreshes its cached sections first, because the chips, the app count, the summary
 * requests and the cards below all read that cache. Clicks are pushed as actions and change
 * nothing here, so their effect shows once the caller passes in new state. The toolbar is drawn
 * separately, over the page, and follows its scroll position.
 */
#include "ui/library/store.hpp"
#include "ui/library/ratings.hpp"

// Sections: filters and sections; chip groups; results row; no-match block; the page; the
// toolbar.

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "discover/ordering.hpp"
#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "playtime/playtime.hpp"
#include "ui/art_cache.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/library/carousel.hpp"
#include "ui/library/sort_menu.hpp"
#include "ui/style/style.hpp"

namespace library {
namespace {

constexpr toolkit::FontId count_font{toolkit::proportional, 13};

// ---- Chip groups --------------------------------------------------------------------------

struct ChipSpec {
    // A view, so the text must outlive the group it is put in.
    std::string_view label;
    bool selected = false;
    const toolkit::Texture* icon = nullptr;
    StoreFilters filters; // what a click asks for
};

using ChipGroup = std::vector<ChipSpec>;

// Predicts the width the chips will take before they are drawn: text plus 26 px, 20 more with an
// icon, and 8 px between neighbours. Three plain chips with texts of 20, 50 and 50 px give 120 +
// 78 + 16 = 214. The numbers have to agree with what ui::chip draws, since both the wrapping and
// the group's reserved space rest on them.
float group_width(const toolkit::Context& ctx, const ChipGroup& group)
{
    float width = 0;
    for (const ChipSpec& chip : group)
        width += ui::text_size(ctx, chip.label, ui::semibold_font(13)).x + 26 + (chip.icon ? 20.f : 0.f);
    if (group.size() > 1) width += 8 * static_cast<float>(group.size() - 1);
    return width;
}

// `list`: the page's sections, made from the whole list as it stands.
std::vector<ChipGroup> chip_groups(const View& view, const SectionsCache& list, const toolkit::Context& ctx)
{
    const ui::PlatformIcons& icons = ui::platform_icon_textures(ctx);
    const StoreFilters& f = view.filters;
    // These three exclude one another, while the platform and category chips toggle separately.
    // The other choices are kept: with Windows selected, a click on "Updates" asks for updates and
    // still for Windows.
    ChipGroup show{
        {"All", f.show == ShowFilter::All, nullptr, with_show(f, ShowFilter::All)},
        {"Installed", f.show == ShowFilter::Installed, nullptr, with_show(f, ShowFilter::Installed)},
        {"Updates", f.show == ShowFilter::Updates, nullptr, with_show(f, ShowFilter::Updates)},
    };
    auto has = [](const auto& list, auto value) { return std::find(list.begin(), list.end(), value) != list.end(); };
    ChipGroup platforms;
    const std::pair<platform::Os, const toolkit::Texture*> oses[] = {
        {platform::Os::MacOs, &icons.macos},
        {platform::Os::Windows, &icons.windows},
        {platform::Os::Linux, &icons.linux},
    };
    for (auto [os, icon] : oses)
        platforms.push_back({platform::os_label(os), has(f.platforms, os), icon, toggled_platform(f, os)});

    ChipGroup kinds;
    // The flags describe the whole catalogue, so the chips do not come and go as filters narrow
    // the page. "Other" needs a mixed catalogue, with some apps in a category and some in none.
    if (!list.all_uncategorized) {
        kinds.push_back({"Games", has(f.kinds, AppKind::Game), nullptr, toggled_kind(f, AppKind::Game)});
        kinds.push_back({"Software", has(f.kinds, AppKind::Software), nullptr, toggled_kind(f, AppKind::Software)});
        if (list.any_uncategorized)
            kinds.push_back(
                {"Other", has(f.kinds, AppKind::Uncategorized), nullptr, toggled_kind(f, AppKind::Uncategorized)});
    }
    std::vector<ChipGroup> groups{std::move(show), std::move(platforms)};
    // An empty group would still get a separator or a gap of its own, so it is left out.
    if (!kinds.empty()) groups.push_back(std::move(kinds));
    return groups;
}

void draw_group(const toolkit::Context& ctx, const ChipGroup& group, float width, ui::Actions& actions)
{
    ImGui::BeginGroup();
    ImVec2 start = ImGui::GetCursorScreenPos();
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (i > 0) ImGui::SameLine(0, 8);
        const ChipSpec& chip = group[i];
        if (ui::chip(ctx, chip.label, chip.selected, chip.icon).clicked)
            actions.push_back(ui::UiAction::SetFilters{chip.filters});
    }
    // The group's row is exactly its estimated width, so the separators stand where expected.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, 30));
    ImGui::EndGroup();
}

void draw_chip_groups(const View& view, const SectionsCache& list, const toolkit::Context& ctx, ui::Actions& actions)
{
    std::vector<ChipGroup> groups = chip_groups(view, list, ctx);
    std::vector<float> widths;
    float total = 0;
    for (const auto& group : groups) {
        widths.push_back(group_width(ctx, group));
        total += widths.back();
    }
    float available = ImGui::GetContentRegionAvail().x;
    // A separator takes 25 px (8 + 9 + 8), so 50 covers the two between three groups. Widths of
    // 200, 260 and 220 need 730 px to share one row; with two groups 25 px stay spare.
    bool one_row = available >= total + 50;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, one_row ? 0.f : 10.f));
    if (one_row) {
        ImDrawList* list = ImGui::GetWindowDrawList();
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (i > 0) {
                ImGui::SameLine(0, 8);
                ImVec2 slot = ImGui::GetCursorScreenPos();
                ImGui::Dummy(ImVec2(9, 30));
                list->AddLine(ImVec2(slot.x + 4.5f, slot.y + 6), ImVec2(slot.x + 4.5f, slot.y + 24),
                              ui::style::with_alpha(ui::style::text_dim, 89), 1);
                ImGui::SameLine(0, 8);
            }
            draw_group(ctx, groups[i], widths[i], actions);
        }
    } else {
        // The width taken on the current row. With 500 px available, groups of 214, 300 and 180 go
        // as follows: 214 + 18 + 300 is too wide, so the second starts a new row, and 300 + 18 +
        // 180 = 498 lets the third join it.
        float used = 0;
        for (std::size_t i = 0; i < groups.size(); ++i) {
            if (i > 0) {
                if (used + 18 + widths[i] <= available) {
                    ImGui::SameLine(0, 18);
                    used += 18;
                } else {
                    // Without SameLine the cursor is already at the start of the next row, so just
                    // the count starts over.
                    used = 0;
                }
            }
            draw_group(ctx, groups[i], widths[i], actions);
            used += widths[i];
        }
    }
    ImGui::PopStyleVar();
}

// ---- Results row --------------------------------------------------------------------------

bool clear_link(const toolkit::Context& ctx)
{
    toolkit::FontId font = ui::semibold_font(13);
    ImVec2 size = ui::text_size(ctx, "Clear filters", font);
    ImVec2 pos = ImGui::GetCursorScreenPos();
    // The invisible button comes first because the text's colour depends on whether it is hovered;
    // the text is then painted over it at the saved position.
    bool clicked = ImGui::InvisibleButton("##clear-filters-link", size);
    bool hovered = ImGui::IsItemHovered();
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), pos, "Clear filters", font,
                   hovered ? ui::style::text : ui::style::text_secondary);
    return clicked;
}

void results_row(const View& view, const toolkit::Context& ctx, std::size_t shown, ui::Actions& actions)
{
    bool active = filter_active(view.search, view.filters);
    float row_top = ImGui::GetCursorScreenPos().y;
    float row_left = ImGui::GetCursorScreenPos().x;
    float right = row_left + ImGui::GetContentRegionAvail().x;
    ImDrawList* list = ImGui::GetWindowDrawList();

    // The texts are centred on the 30 px sort pill.
    std::string count = count_text(shown, view.core.apps.size(), active);
    ImVec2 count_size = ui::text_size(ctx, count, count_font);
    float text_top = row_top + (30 - count_size.y) / 2;
    ImGui::SetCursorScreenPos(ImVec2(row_left, text_top));
    ImGui::Dummy(count_size);
    ui::paint_text(ctx, list, ImVec2(row_left, text_top), count, count_font, ui::style::text_dim);
    // With nothing shown the link is left out, as the no-match block below has its own "Clear
    // filters" button.
    if (active && shown > 0) {
        ImGui::SameLine(0, 6);
        ImVec2 dot_pos = ImGui::GetCursorScreenPos();
        ImVec2 dot_size = ui::text_size(ctx, "·", count_font);
        ImGui::Dummy(dot_size);
        ui::paint_text(ctx, list, dot_pos, "·", count_font, ui::style::text_dim);
        ImGui::SameLine(0, 6);
        if (clear_link(ctx)) actions.push_back(ui::UiAction::ClearFilters{});
    }
    float width = sort_button_width(ctx);
    // The texts have moved the cursor, so the pill is placed from the saved row top. In a row
    // narrower than the pill it starts at the left edge instead of reaching out beyond it.
    ImGui::SetCursorScreenPos(ImVec2(std::max(right - width, row_left), row_top));
    sort_button(ctx, view.core.state.store_sort, actions);
}

} // namespace

// ---- Filters and sections -----------------------------------------------------------------

std::vector<std::size_t> visible_apps(const launcher::CoreView& core, const std::string& search,
                                      const StoreFilters& filters)
{
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < core.apps.size(); ++i)
        if (passes_store_filters(core, search, filters, i)) out.push_back(i);
    return out;
}

// The ranked orders give one section even when no app passes the filters, so callers must count
// apps and not sections. This copies the builds of the whole catalogue, which is why the page
// calls it through its cache.
std::vector<AppSection> store_sections(const launcher::CoreView& core, const std::string& search,
                                       const StoreFilters& filters)
{
    discover::StoreSort sort = core.state.store_sort;
    if (sort == discover::StoreSort::Featured) return sections(core, search, filters);
    std::vector<std::size_t> visible = visible_apps(core, search, filters);
    std::vector<std::vector<gitlab::Build>> builds;
    builds.reserve(core.apps.size());
    // The visible indices are positions in the whole app list, so builds, summaries and facts are
    // made for all apps in that same order. Were they made for the filtered apps alone, visible
    // indices 1 and 4 would no longer match their facts.
    for (const auto& entry : core.apps) builds.push_back(entry.builds);
    auto summaries = discover::build_summaries(builds);
    std::vector<discover::OrderFacts> facts;
    facts.reserve(core.apps.size());
    for (std::size_t i = 0; i < core.apps.size(); ++i) {
        auto played = core.state.playtime.find(core.apps[i].app.id);
        // An app without a playtime record counts as 0 seconds.
        std::uint64_t local = played == core.state.playtime.end() ? 0 : played->second.total_secs;
        facts.push_back(discover::order_facts(core.apps[i].app.name, summaries[i], local,
                                              social_figures(core, core.apps[i].app.id)));
    }
    sort_apps(sort, facts, visible);
    // Under this title a single section is drawn without a heading.
    return {AppSection{all_apps_title, std::move(visible)}};
}

// The sort order does not count as a filter, so changing it alone brings up neither the "of" count
// nor the clear link.
bool filter_active(const std::string& search, const StoreFilters& filters)
{
    const StoreFilters& f = filters;
    return f.show != ShowFilter::All || !f.platforms.empty() || !f.kinds.empty() || !search.empty();
}

std::string count_text(std::size_t shown, std::size_t total, bool active)
{
    // The word follows the total, not the number shown: "1 of 12 apps", but "0 of 1 app".
    std::string_view word = total == 1 ? "app" : "apps";
    if (!active) return fmt::format("{} {}", total, word);
    return fmt::format("{} of {} {}", shown, total, word);
}

StoreFilters with_show(StoreFilters filters, ShowFilter show)
{
    filters.show = show;
    return filters;
}

// A platform is added just when it is absent, so toggling makes no duplicates, and new ones go to
// the end. Toggling Linux on {Windows} gives {Windows, Linux}; toggling Windows then leaves
// {Linux}.
StoreFilters toggled_platform(StoreFilters filters, platform::Os os)
{
    auto found = std::find(filters.platforms.begin(), filters.platforms.end(), os);
    if (found != filters.platforms.end()) filters.platforms.erase(found);
    else filters.platforms.push_back(os);
    return filters;
}

// Switching off the last category leaves an empty list, which filter_active takes as no category
// choice.
StoreFilters toggled_kind(StoreFilters filters, AppKind kind)
{
    auto found = std::find(filters.kinds.begin(), filters.kinds.end(), kind);
    if (found != filters.kinds.end()) filters.kinds.erase(found);
    else filters.kinds.push_back(kind);
    return filters;
}

// ---- No-match block -----------------------------------------------------------------------

void no_match_state(const toolkit::Context& ctx, ui::Actions& actions)
{
    float left = ImGui::GetCursorScreenPos().x;
    float width = ImGui::GetContentRegionAvail().x;
    // Places the cursor for an item of the given width: in an 800 px area a 52 px item starts 374
    // px in. An item wider than the area starts at its left edge. The left edge is saved
    // beforehand because the cursor's x changes with the items.
    auto centre_next = [&](float item_width) {
        float x = left + std::max((width - item_width) / 2, 0.f);
        ImGui::SetCursorScreenPos(ImVec2(x, ImGui::GetCursorScreenPos().y));
    };
    ImDrawList* list = ImGui::GetWindowDrawList();

    centre_next(52);
    ImVec2 icon = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(52, 52));
    ImVec2 centre(icon.x + 26, icon.y + 26);
    list->AddCircleFilled(centre, 26, ui::style::panel);
    toolkit::FontId glyph_font{toolkit::proportional, 20};
    ImVec2 glyph = ui::text_size(ctx, "🔍", glyph_font);
    ui::paint_text(ctx, list, ImVec2(centre.x - glyph.x / 2, centre.y - glyph.y / 2), "🔍", glyph_font,
                   ui::style::text_dim);

    // The icon's Dummy has already moved the cursor down by the item spacing, so that is taken
    // off. The store page sets that spacing to 0, which makes this the full 14.
    ImGui::Dummy(ImVec2(0, 14 - ImGui::GetStyle().ItemSpacing.y));
    auto centred_text = [&](std::string_view text, toolkit::FontId font, ImU32 colour) {
        ImVec2 size = ui::text_size(ctx, text, font);
        centre_next(size.x);
        ImVec2 pos = ImGui::GetCursorScreenPos();
        ImGui::Dummy(size);
        ui::paint_text(ctx, list, pos, text, font, colour);
    };
    // With no vertical spacing, the heights of the Dummies below are the exact gaps.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
    centred_text("No apps match", ui::bold_font(20), ui::style::text);
    ImGui::Dummy(ImVec2(0, 2));
    centred_text("Try another platform or type, or clear the filters.", {toolkit::proportional, 14},
                 ui::style::text_secondary);
    ImGui::Dummy(ImVec2(0, 16));
    // The button's width has to be known before it is drawn to centre it, so this must match the
    // font and padding that ui::secondary_button uses.
    float button = ui::text_size(ctx, "Clear filters", ui::semibold_font(14)).x + ImGui::GetStyle().FramePadding.x * 2;
    centre_next(button);
    if (ui::secondary_button(ctx, "Clear filters").clicked) actions.push_back(ui::UiAction::ClearFilters{});
    ImGui::PopStyleVar();
}

// ---- The page -----------------------------------------------------------------------------

void apps_page(PagesState& own, const View& view, const toolkit::Context& ctx, ui::Actions& actions)
{
    const launcher::CoreView& core = view.core;
    // Filtering and ordering happen when what they read changes, not every frame.
    SectionsCache& cache = own.store;
    // The key has to cover whatever store_sections reads: an input missing from it would leave old
    // sections on the page until some other part of the key changed. It also holds the minute, so
    // a page left open is made again as time passes.
    refresh_sections(cache, list_key(core, view.search, view.filters, playtime::now_secs()), core,
                     [&] { return store_sections(core, view.search, view.filters); });
    request_summaries(core, cache.ids, ctx, actions);
    // Counts apps because the list can hold a section with no apps in it; zero here selects the
    // no-match block.
    std::size_t shown = 0;
    for (const auto& section : cache.sections) shown += section.apps.size();

    // The same page margins as the stats and storage pages.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(36, 30));
    // ImGui ignores the padding of a borderless child unless this flag is set. The padding is
    // popped right after, so windows begun inside the page do not inherit it.
    ImGui::BeginChild("store-page", ImVec2(0, 0), ImGuiChildFlags_AlwaysUseWindowPadding);
    ImGui::PopStyleVar();
    // Vertical spacing is off for the whole page, so the Dummies between its parts set the gaps
    // exactly.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    ui::label(ctx, ui::styled_text("Store", ui::bold_font(30), ui::style::text));
    ImGui::Dummy(ImVec2(0, 14));
    // A search text hides the carousel, which is then not called at all. The gap below it is added
    // just when it reports having drawn something.
    if (view.search.empty() && carousel::draw(own.carousel, view, ctx, actions)) ImGui::Dummy(ImVec2(0, 22));
    draw_chip_groups(view, cache, ctx, actions);
    ImGui::Dummy(ImVec2(0, 12));
    results_row(view, ctx, shown, actions);
    ImGui::Dummy(ImVec2(0, 22));
    if (shown > 0) {
        draw_sections(view, ctx, cache.sections, false, actions, &cache.rating_lines);
    } else {
        ImGui::Dummy(ImVec2(0, 40));
        no_match_state(ctx, actions);
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
}

// ---- The toolbar --------------------------------------------------------------------------

void update_toolbar(const launcher::CoreView& core, const toolkit::Context& ctx, toolkit::Rect strip,
                    ui::Actions& actions)
{
    // The toolbar is part of the page's head: it scrolls with the page's scroll area (the first
    // child of the window it is drawn in), so it never lies over the cards scrolled up under it.
    if (const ImGuiWindow* window = ImGui::GetCurrentWindow(); !window->DC.ChildWindows.empty()) {
        // The front entry is the child begun first in this window, so the page must be drawn
        // before the toolbar. With the page scrolled by 50, a strip from 20 to 60 moves to -30 to
        // 10. On a page without a child window the strip stays where it is.
        const float scroll = window->DC.ChildWindows.front()->Scroll.y;
        strip.min.y -= scroll;
        strip.max.y -= scroll;
    }
    // A child window of its own, so the toolbar lies above the page's scroll area (an earlier
    // child of the same window) instead of under it.
    ImGui::SetCursorScreenPos(strip.min);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    // ImGui reads a child size of 0 as "fill the rest" and a negative one as a distance from the
    // far edge, so an empty strip is held at 1 px.
    bool open = ImGui::BeginChild("update-toolbar", ImVec2(std::max(strip.width(), 1.f), std::max(strip.height(), 1.f)),
                                  false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                                             ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    if (open) {
        // Half of the buttons' 36 px height, which centres them in the strip.
        float top = strip.center().y - 18;
        float icon_left = strip.max.x - 36;
        ImGui::SetCursorScreenPos(ImVec2(icon_left, top));
        if (ui::icon_button(ctx, "⟳", "Check for updates").clicked)
            actions.push_back(ui::UiAction::CheckForUpdates{});
        // An update already downloading or unpacking is not one still to start.
        const auto due = launcher::apps_with_updates(core);
        // With three updates due and one of those apps busy, the button says 2. When all of them
        // are busy it is not shown.
        const auto updates = static_cast<std::size_t>(
            std::count_if(due.begin(), due.end(), [&](std::size_t i) { return !core.apps[i].job.busy(); }));
        if (updates > 0) {
            std::string text = fmt::format("Update all  ({})", updates);
            // The width is worked out first because the button is placed by its right end, 8 px
            // left of the icon. With the strip ending at 1000 the icon starts at 964, and a 140 px
            // button runs from 816 to 956.
            float width = ui::text_size(ctx, text, ui::semibold_font(14)).x + 32;
            ImGui::SetCursorScreenPos(ImVec2(icon_left - 8 - width, top));
            if (ui::colored_button(ctx, text, ui::style::accent, 0, 36, 14).clicked)
                actions.push_back(ui::UiAction::UpdateAll{});
        }
    }
    // ImGui wants EndChild after BeginChild even when that returned false, so this stands outside
    // the condition.
    ImGui::EndChild();
}

} // namespace library
