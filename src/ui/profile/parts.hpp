#pragma once
// The pieces of the profile page's body: the section heading row, the badges and play-time
// sections, progression, the showcase and the comment wall, each with the rules it draws by.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "social/checks.hpp"
#include "social/enums.hpp"
#include "social/progression.hpp"
#include "ui/actions.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
struct LibraryEntry;
} // namespace launcher
namespace hub {
class Hub;
struct CommentWall;
} // namespace hub
namespace patchnotes {
struct PatchNotes;
}
namespace profile {
struct PageState;
}
namespace social {
struct Profile;
struct Comment;
struct EarnedBadge;
struct AppPlaytime;
} // namespace social

namespace profile {

using AppNames = std::function<std::string(std::string_view)>;
// Vertical space of `height` in all, the item spacing included.
void space(float height);
// The first app-list entry with the id (its index in `index`); null when none has it.
const launcher::LibraryEntry* entry_of(const launcher::CoreView& core, std::string_view id,
                                       std::size_t* index = nullptr);
// ui::app_name over the core's app list.
AppNames app_names(const launcher::CoreView& core);

// ---- Sections ----------------------------------------------------------------------------

// The heading (bold 18) and its detail label (13, dim) on one row.
void heading_row(const toolkit::Context& ctx, std::string_view heading, std::optional<std::string> detail);

void draw_badges(const toolkit::Context& ctx, const launcher::CoreView& core, const social::Profile& shown);

struct PlayTimeRows {
    std::vector<const social::AppPlaytime*> shown; // the first 8 with a positive total
    std::int64_t largest = 0;
    std::int64_t sum = 0; // of every entry, negatives as 0, saturating
};
PlayTimeRows play_time_rows(const social::Profile& profile);
// max(W × total / largest, 6).
float play_time_bar(float track, std::int64_t total, std::int64_t largest);
void draw_play_time(const toolkit::Context& ctx, const launcher::CoreView& core, const social::Profile& fetched,
                    ImU32 accent);

// The banner editor's drop-down: "None" (no app), then every app by display name.
struct BannerChoice {
    std::optional<std::string> app;
    std::string label;
};
std::vector<BannerChoice> banner_app_choices(const launcher::CoreView& core);

// ---- Progression -------------------------------------------------------------------------

struct ProgressionApp {
    std::string app;
    std::vector<social::TrackProgress> tracks;
};
using ProgressionLookup = std::function<std::optional<social::Progress>(const std::string& app)>;
// The first four played apps (positive totals) in the server's order, each kept only when its
// progression is loaded and has a track.
std::vector<ProgressionApp> progression_apps(const social::Profile& profile, const ProgressionLookup& lookup);
// The progression of each played app, kept when it is loaded and has a track.
std::vector<ProgressionApp> progression_feed(const social::Profile& profile, const ProgressionLookup& lookup);
const social::TrackProgress* main_track(const std::vector<social::TrackProgress>& tracks);
// "{name} · level {n}", or "Level {n} of {max}".
std::string level_line(const social::TrackProgress& track);
// The way to the next level, 0 to 1; 1 without a next level above the current one.
float level_fraction(const social::TrackProgress& track);
// "Mastery: Sword 5, Bow 3": the best three masteries at level 2 or more; none without any.
std::optional<std::string> mastery_line(const std::vector<social::TrackProgress>& tracks);
// "{xp} XP · {next} XP for the next level", or "… · top level".
std::string progression_tooltip(const social::TrackProgress& track);
void draw_progression(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& fetched,
                      const launcher::CoreView& core, ImU32 accent, ui::Actions& actions);

// ---- Showcase ----------------------------------------------------------------------------

struct ShowcaseItems {
    std::vector<std::size_t> apps;              // app-list indexes of the showcase ids found
    std::vector<social::EarnedBadge> badges;    // the featured badges earned
    std::optional<std::size_t> spotlight;       // the first showcase id (or the favourite), if listed
    bool empty = true;
};
ShowcaseItems showcase_items(const social::Profile& shown, const std::vector<launcher::LibraryEntry>& apps);
// Visitors see nothing of an unset covers showcase without a title.
bool showcase_hidden(const social::Profile& shown, bool is_self, const ShowcaseItems& items);
std::string showcase_title(const social::Profile& shown);
std::string showcase_placeholder(social::ShowcaseStyle style, bool is_self);
float badge_card_width(float available);
// The part of a texture of `texture` pixels that fills a card of `card` size.
ui::UvWindow spotlight_crop(ImVec2 texture, ImVec2 card);
// The vertex of the spotlight mesh at a point: its texture coordinate and grey.
struct SpotlightVertex {
    ImVec2 uv;
    std::uint8_t grey = 0;
};
SpotlightVertex spotlight_vertex(ui::Rect card, ui::UvWindow crop, float lift, ImVec2 point);
// max(W × total / divisor, 10 when played, else 0).
float most_played_bar(float track, std::int64_t total, std::int64_t divisor);
// "Last played {}" or "Not played yet".
std::string most_played_line(std::int64_t now, std::optional<std::int64_t> last_played);
// "{} played  ·  last played {}", "{} played" or "Not played yet".
std::string spotlight_line(std::int64_t now, const social::AppPlaytime* entry);
void draw_showcase(const toolkit::Context& ctx, const launcher::CoreView& core, const patchnotes::PatchNotes& patch_notes,
                   const social::Profile& shown, bool is_self, ImU32 accent, ui::Actions& actions);

// ---- Comment wall ------------------------------------------------------------------------

// The status lines over the comments, and whether a spinner stands for them.
struct WallStatus {
    std::vector<std::string> lines;
    bool spinner = false;
};
WallStatus wall_status(bool comments_enabled, bool is_self, const hub::CommentWall& wall);

// What the post row shows for a draft.
struct PostRow {
    social::TextCheck check;
    std::size_t length = 0;                // characters of the trimmed draft
    bool enabled = false;                  // the button posts
    std::optional<std::string> counter;    // "450/500" from 400 characters on
    bool over = false;                     // the counter is red
    std::optional<std::string> sentence;   // the check's sentence while within the limit
};
PostRow post_row(std::string_view draft, bool posting);

void draw_comments(const toolkit::Context& ctx, const hub::Hub& hub, const social::Profile& fetched,
                   PageState& view, ui::Actions& actions);
void draw_comment_row(const toolkit::Context& ctx, const hub::Hub& hub, const social::Comment& comment,
                      ui::Actions& actions, std::int64_t now, const PageState& view, std::int64_t owner);
void comment_text_column(const toolkit::Context& ctx, const hub::Hub& hub, const social::Comment& comment,
                         ui::Actions& actions, std::int64_t now, const PageState& view, std::int64_t owner);
void comment_delete_controls(const toolkit::Context& ctx, const hub::Hub& hub, const social::Comment& comment,
                             ui::Actions& actions, const PageState& view, std::int64_t owner);
void comment_editor(const toolkit::Context& ctx, std::string& text, bool disabled);
bool post_button(const toolkit::Context& ctx, bool posting, bool disabled);

} // namespace profile
