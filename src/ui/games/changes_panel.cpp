/*
 * Draws the commits between the installed and the newest build as a heading, a subtitle and one
 * line per commit. Each frame it reads the cache, queues a fetch action if one is due, and draws
 * only if the cached commits yield a view. The fetch is handed over through the action list, so
 * drawing never waits for it.
 */
#include "ui/games/changes_panel.hpp"

#include <algorithm>
#include <chrono>

#include "changelog/changelog.hpp"
#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/games/spacing.hpp"

namespace games {
namespace {

constexpr float row_max_width = 760;
constexpr float row_height = 24;
constexpr float meta_column = 190;
constexpr float title_min_width = 80;



std::int64_t unix_now()
{
    using namespace std::chrono;
    // Clamped so that a clock set before 1970 cannot give the commit ages a negative time.
    return std::max<std::int64_t>(0, duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

// "•", the title on one line cut to its column, then the author and age.
void commit_row(const toolkit::Context& ctx, const changelog::PanelRow& row)
{
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // At least 1 and at most 760 wide, so a squeezed panel still gives a positive width and a wide
    // one does not stretch the rows.
    const float width = std::min(std::max(ImGui::GetContentRegionAvail().x, 1.f), row_max_width);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Centres the text in the row's height and returns its width, which the bullet uses to move x
    // on.
    auto centred = [&](float x, std::string_view text, toolkit::FontId font, ImU32 colour) {
        const ImVec2 size = ui::text_size(ctx, text, font);
        ui::paint_text(ctx, list, ImVec2(x, origin.y + (row_height - size.y) / 2), text, font, colour);
        return size.x;
    };
    float x = origin.x;
    x += centred(x, "•", regular(14), ui::style::text_dim) + 10;
    // Reserves 190 for the author and age, but never gives the title less than 80; in a very
    // narrow panel the author and age may therefore pass the row's edge.
    const float title_width = std::max(width - (x - origin.x) - meta_column, title_min_width);
    const std::string title = ui::fit_text(ctx, row.title, regular(14.5f), title_width);
    centred(x, title, regular(14.5f), ui::style::text);
    if (!row.meta.empty()) {
        // The author and age follow the drawn title at a gap of 12 instead of lining up in a
        // column; the reserved width only limits how long the title can get.
        const float meta_x = x + std::min(ui::text_size(ctx, title, regular(14.5f)).x, title_width) + 12;
        centred(meta_x, row.meta, regular(13), ui::style::text_dim);
    }
    // Painting into the draw list does not move ImGui's cursor, so this claims the row's space;
    // without it the rows would be drawn over each other.
    ImGui::Dummy(ImVec2(width, row_height));
}

} // namespace

void changes_panel(const launcher::CoreView& core, const changelog::ChangelogCache& changes,
                   const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                   const std::string& installed, const std::string& newest, ui::Actions& actions)
{
    if (!core.gitlab_access) return;
    auto cached = changelog::cached_changes(changes, entry.app.id, installed, newest);
    // Comes before the check for cached commits, because the first fetch is due just when there
    // are none yet.
    if (cached.fetch_due) actions.push_back(ui::UiAction::FetchChanges{entry.app.id, installed, newest});
    if (!cached.changes) return;
    auto view = changelog::panel_view(*cached.changes, installed, entry.app.ref, unix_now());
    if (!view) return;
    // All early returns lie above this line, which keeps PushID and PopID paired.
    ImGui::PushID("changes");
    ui::label(ctx, ui::styled_text_owned(view->heading, ui::bold_font(18), ui::style::text));
    ui::label(ctx, ui::styled_text_owned(view->subtitle, regular(13), ui::style::text_dim));
    space(8);
    for (const auto& row : view->rows) commit_row(ctx, row);
    if (view->more) {
        space(2);
        ui::label(ctx, ui::styled_text_owned(*view->more, regular(13), ui::style::text_secondary));
    }
    space(28);
    ImGui::PopID();
}

} // namespace games
