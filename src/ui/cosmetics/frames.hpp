#pragma once
// Avatar frames: the cosmetic rings drawn around a round avatar, chosen by frame id ("forge",
// "sprout", "bronze", "silver", "gold", "beacon", "devoted", "kinship"; anything else draws
// nothing). Each ring is shaded bands (one coloured mesh each) with ornaments; "gold" and
// "devoted" also sweep a gleam along their ring every six seconds. Nothing is kept between frames.

#include <functional>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "ui/cosmetics/colour.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/rect.hpp"

namespace cosmetics {

// The measures a frame takes from the avatar's rectangle.
struct FrameMeasures {
    ImVec2 centre;
    float radius = 0;      // r: the avatar's
    float gap = 0;         // g: between the avatar and the standard band
    float band = 0;        // T: the standard band's width
    float base_radius = 0; // R0: the standard band's centre line
    float dim = 1;         // f: every colour's factor
    double phase = 0;      // φ: seconds in [0, 6) that spread gleams over the screen
};
FrameMeasures frame_measures(toolkit::Rect avatar, bool dimmed);

// The segments of a band of sweep Δ at radius R: ceil(Δ·R/2) held to 12..160.
int band_segments(float sweep, float radius);

// One ring band: a mesh of (n + 1) × 4 vertices (a transparent rim, the two edges coloured by
// `colour`(θ) × f, a transparent rim) and 6·n triangles. Returns n.
using BandColour = std::function<Rgba(double angle)>;
int ring_band(ImDrawList* list, ImVec2 centre, float radius, float width, double start, double sweep,
              const BandColour& colour, float dim);

// The lit rule: lightest at the upper left, darkest at the lower right.
Rgba lit(Rgba dark, Rgba light, double angle);

// Paints the frame of that id around the avatar (exact, case-sensitive ids).
void paint_avatar_frame(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect avatar, std::string_view frame_id,
                        bool dimmed);

// Where the gleam stands at `seconds` (the input clock) for a frame of `phase`: none between
// sweeps, with the delay until the next one.
struct Gleam {
    double angle = 0;    // the centre of the lit arc
    double strength = 0; // 0..1, rising and falling during the sweep
};
struct GleamTiming {
    std::optional<Gleam> gleam;
    double repaint_after = 0; // seconds; 0: the next frame
};
GleamTiming gleam_at(double seconds, double phase);

// Draws the gleam band when a sweep is under way and asks for the frame that comes next.
void paint_frame_gleam(const toolkit::Context& ctx, ImDrawList* list, ImVec2 centre, float radius, float width,
                       double phase);

// An asymmetric leaf from p0 to p1: one side bulges by w, the other by 0.55·w (a closed path of
// 20 points, filled, no outline).
void paint_leaf(ImDrawList* list, Rgba fill, ImVec2 p0, ImVec2 p1, float half_width);

} // namespace cosmetics
