#pragma once
// The cover card of the library grids: its tilt geometry (the perspective projection every
// tilted painter shares, the rounded outlines its meshes are built over, the tilted picture),
// the card itself with its badges, star and status, and the app's one-line status.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/texture.hpp"

namespace launcher {
class LauncherApp;
} // namespace launcher

namespace ui {

// One hovered card's geometry for a frame.
struct CardTilt {
    Rect rect;              // the lifted cover
    ImVec2 offset{0, 0};    // tilt × hover
    float hover = 0;
    float angle_x = 0;      // about the vertical axis, radians
    float angle_y = 0;      // about the horizontal axis
    float scale = 1;
};

// From the cover rectangle, the hover amount h and the eased tilt (each axis −1..1).
CardTilt card_tilt(Rect cover, float h, ImVec2 tilt);

// Where a point of the card at `depth` toward the viewer lands on screen (the eye 900 px away).
ImVec2 project(const CardTilt& tilt, ImVec2 point, float depth);

// 28 points clockwise from the left end of the top-left arc, every 15° on each corner.
std::vector<ImVec2> rounded_rect_points(Rect rect, float radius);
// Splits every edge of the closed outline into pieces no longer than `step`.
std::vector<ImVec2> subdivide_outline(const std::vector<ImVec2>& points, float step);

// The texture cropped to fill `rect` (optionally zoomed and panned against the tilt) as a
// projected mesh of four rings over the rounded outline.
void paint_tilted_image(ImDrawList* list, const CardTilt& tilt, Rect rect, const toolkit::Texture& texture,
                        bool zoom, float corner_radius, float depth);

// What the status line reads of an app, gathered by the caller from its entry, the state and
// the running games (the line's table is first match wins).
struct StatusFacts {
    enum class Job { none, checking, downloading, installing, uninstalling, failed };
    Job job = Job::none;
    float fraction = 0;                  // while downloading
    bool stopping = false;
    bool running = false;
    std::optional<std::string> installed; // the installed version, when its folder exists
    bool builds_fetched = false;
    bool no_builds = false;               // the fetched list is empty
    bool build_for_this_machine = false;
    bool update_available = false;
};

struct StatusLine {
    std::string text;
    ImU32 color = 0;
    bool operator==(const StatusLine&) const = default;
};

StatusLine status_line(const StatusFacts& facts);

// The facts of the app at `index` (a valid index) from its entry, the state and the running games.
StatusFacts status_facts(const launcher::LauncherApp& app, std::size_t index);
StatusLine app_status_line(const launcher::LauncherApp& app, std::size_t index);

// ---- The card -----------------------------------------------------------------------------

inline constexpr float cover_width = 184;
inline constexpr float cover_height = 246;

struct CardResult {
    Response response;
    bool star_shown = false;
    Rect star_rect;
    Actions requests; // what the card asks of the core for itself (its hover notes' load)
};

// A badge of the text ("bold" 10.5 px, white) on a rounded fill; returns its rectangle.
Rect card_caption(const toolkit::Context& ctx, ImDrawList* list, ImVec2 top_left, std::string_view text, ImU32 fill);

// The card of the app at `index` (a valid index) at the cursor. `favorite` absent: no star and
// the name painted whole; present: whether the app is starred.
CardResult library_cover_card(launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                              std::optional<bool> favorite);

// The card with its clicks (open, star) and its context menu turned into actions.
void cover_card_with_menu(launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index,
                          Actions& actions);

} // namespace ui
