#pragma once
// The cover card's pieces every page may paint with: its tilt geometry (the perspective
// projection every tilted painter shares, the rounded outlines its meshes are built over, the
// tilted picture) and the app's one-line status from its facts. The library draws the card
// itself (ui/library/cover_card_draw.hpp).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/texture.hpp"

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

} // namespace ui
