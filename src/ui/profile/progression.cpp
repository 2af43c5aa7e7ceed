/*
 * Turns the apps a user has played into rows with a level, a bar for the way to the next level and
 * the best masteries. Apps are picked in the order of the profile's play time, and a lookup
 * supplied by the caller provides their progression. A track without a key is the main one and
 * feeds the level line, bar and tooltip; tracks with a key count as masteries. Drawing picks the
 * apps first and adds neither space nor heading when none is kept.
 */
#include <algorithm>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "social/hub/hub.hpp"
#include "social/people.hpp"
#include "ui/app_icon.hpp"
#include "ui/kit.hpp"
#include "ui/profile/page.hpp"
#include "ui/profile/parts.hpp"
#include "ui/social_hub.hpp"
#include "ui/stats/lists.hpp"
#include "ui/style/style.hpp"
#include "util/text.hpp"

namespace profile {

namespace {

// Progression that isn't there and progression without tracks are treated alike: the app is left
// out. The tracks are moved out of the local result.
std::optional<ProgressionApp> kept(const std::string& app, const ProgressionLookup& lookup)
{
    std::optional<social::Progress> progress = lookup(app);
    if (!progress || progress->tracks.empty()) return std::nullopt;
    return ProgressionApp{app, std::move(progress->tracks)};
}

} // namespace

// Looks up every play-time entry, with neither the limit of four nor the test for a positive total
// that progression_apps applies.
std::vector<ProgressionApp> progression_feed(const social::Profile& profile, const ProgressionLookup& lookup)
{
    std::vector<ProgressionApp> out;
    for (const social::AppPlaytime& entry : profile.playtime)
        if (auto app = kept(entry.app, lookup)) out.push_back(std::move(*app));
    return out;
}

std::vector<ProgressionApp> progression_apps(const social::Profile& profile, const ProgressionLookup& lookup)
{
    std::vector<ProgressionApp> out;
    int taken = 0;
    for (const social::AppPlaytime& entry : profile.playtime) {
        // Entries without play time are passed over before the count, so they use up none of the
        // four places, and the lookup runs four times at most.
        if (entry.total_secs <= 0) continue;
        if (taken == 4) break;
        ++taken; // an app whose progression has not arrived still takes its place
        if (auto app = kept(entry.app, lookup)) out.push_back(std::move(*app));
    }
    return out;
}

// The pointer leads into `tracks` and is good only as long as that vector is unchanged; null when
// every track has a key.
const social::TrackProgress* main_track(const std::vector<social::TrackProgress>& tracks)
{
    for (const social::TrackProgress& t : tracks)
        if (!t.key) return &t;
    return nullptr;
}

std::string level_line(const social::TrackProgress& track)
{
    if (track.level_name) return fmt::format("{} · level {}", *track.level_name, track.level);
    return fmt::format("Level {} of {}", track.level, track.max_level);
}

float level_fraction(const social::TrackProgress& track)
{
    // A gap of zero or less counts as full, which also keeps the division below from a zero
    // divisor. With level_xp 100, next_xp 300 and xp 150 the result is 50 / 200 = 0.25; xp under
    // level_xp is held to 0.
    if (!track.next_xp || *track.next_xp - track.level_xp <= 0) return 1.0f;
    const double f = static_cast<double>(track.xp - track.level_xp) / static_cast<double>(*track.next_xp - track.level_xp);
    return static_cast<float>(std::clamp(f, 0.0, 1.0));
}

std::optional<std::string> mastery_line(const std::vector<social::TrackProgress>& tracks)
{
    std::vector<const social::TrackProgress*> masteries;
    for (const social::TrackProgress& t : tracks)
        if (t.key) masteries.push_back(&t);
    // Highest level first, then most XP; a stable sort leaves full ties in the order of `tracks`.
    std::stable_sort(masteries.begin(), masteries.end(), [](const auto* a, const auto* b) {
        if (a->level != b->level) return a->level > b->level;
        return a->xp > b->xp;
    });
    std::string list;
    int n = 0;
    for (const social::TrackProgress* t : masteries) {
        // `n` counts only the masteries written, so it places the commas, stops the list at three
        // and tells below whether there was any. Levels 7, 4 and 1 give two entries.
        if (t->level < 2) continue;
        if (n == 3) break;
        if (n++ > 0) list += ", ";
        list += fmt::format("{} {}", capitalize_first(*t->key), t->level);
    }
    if (n == 0) return std::nullopt;
    return fmt::format("Mastery: {}", list);
}

std::string progression_tooltip(const social::TrackProgress& track)
{
    // `next_xp` is printed as stored, not as the amount still missing: xp 150 and next_xp 300 read
    // "150 XP · 300 XP for the next level".
    if (track.next_xp) return fmt::format("{} XP · {} XP for the next level", track.xp, *track.next_xp);
    return fmt::format("{} XP · top level", track.xp);
}

void draw_progression(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& fetched,
                      const launcher::CoreView& core, ImU32 accent, ui::Actions& actions)
{
    const std::int64_t user = fetched.user.id;
    const std::vector<ProgressionApp> apps =
        progression_apps(fetched, [&](const std::string& id) { return ui::take(actions, hub.progression(id, user)); });
    if (apps.empty()) return;
    space(28);
    ui::label(ctx, ui::styled_text("Progression", ui::semibold_font(18), ui::style::text));
    space(8);
    const ImU32 bar = scaled(accent, 0.85);
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (const ProgressionApp& row : apps) {
        // Every row's button has the same label, so the app id sets them apart for ImGui.
        ImGui::PushID(row.app.c_str());
        // The button reserves the row's space and takes the hover; the rest is painted over its
        // rectangle. Its width is held to at least 1 because ImGui doesn't accept a zero size.
        ImGui::InvisibleButton("progression", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 46));
        ImGui::PopID();
        const bool hovered = ImGui::IsItemHovered();
        const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
        const float L = min.x, R = max.x, cy = (min.y + max.y) / 2;
        const ui::Rect icon{ImVec2(L, cy - 14), ImVec2(L + 28, cy + 14)};
        if (const launcher::LibraryEntry* entry = entry_of(core, row.app)) ui::app_icon(ctx, list, icon, *entry);
        else list->AddRectFilled(icon.min, icon.max, ui::style::hover, 6);
        ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y,
                            ui::app_name(core.apps, row.app), ui::semibold_font(14), L + 40, cy - 8, 170,
                            ui::style::text);
        // The bar starts after 40 for icon and gap, 170 for the name and 16 of space, so at L +
        // 226. A row 600 wide leaves it 374; a narrow one still gets 40.
        const float B = L + 40 + 170 + 16;
        const float W = std::max(R - B, 40.0f);
        const social::TrackProgress* track = main_track(row.tracks);
        if (track) {
            ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, level_line(*track),
                                {toolkit::proportional, 12}, L + 40, cy + 9, 170, ui::style::text_secondary);
            list->AddRectFilled(ImVec2(B, cy - 11), ImVec2(B + W, cy - 5), ui::style::hover, 3);
            // At least 6 wide, so a level just begun still shows a filled end.
            list->AddRectFilled(ImVec2(B, cy - 11), ImVec2(B + std::max(level_fraction(*track) * W, 6.0f), cy - 5),
                                bar, 3);
        }
        // Outside the test for a main track: an app with masteries alone still gets this line.
        if (const auto line = mastery_line(row.tracks))
            ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, *line,
                                {toolkit::proportional, 12}, B, cy + 9, W, ui::style::text_dim);
        if (track && hovered) ImGui::SetTooltip("%s", progression_tooltip(*track).c_str());
    }
}

} // namespace profile
