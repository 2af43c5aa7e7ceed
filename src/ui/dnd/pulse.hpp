#pragma once
// The pulsing do-not-disturb mark: a dot with a halo that swells out of it and fades, over and over.

#include <imgui.h>

#include "ui/toolkit/context.hpp"

namespace dnd {

// How the halo stands `seconds` into the interface clock: its radius over the dot's and its
// opacity (0..1). One pulse lasts `pulse_period` seconds.
inline constexpr double pulse_period = 1.6;
struct PulseHalo {
    float grow = 0;    // added to the dot's radius
    float opacity = 0; // of the dot's colour
};
PulseHalo pulse_halo(double seconds, float radius);

// The dot of `radius` in `colour` at `centre` with its halo; asks for the next frames while drawn.
void pulse_badge(const toolkit::Context& ctx, ImDrawList* painter, ImU32 colour, ImVec2 centre, float radius);

} // namespace dnd
