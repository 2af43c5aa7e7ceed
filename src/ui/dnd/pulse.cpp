/*
 * Computes a halo's size and opacity from the clock alone, then paints it beneath a solid dot and
 * asks for another frame.
 */
#include "ui/dnd/pulse.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "ui/style/style.hpp"

namespace dnd {

PulseHalo pulse_halo(double seconds, float radius)
{
    // The second fmod brings negative times into 0..1 too: -0.4 s becomes 1.2 s, phase 0.75.
    const double phase = std::fmod(std::fmod(seconds, pulse_period) + pulse_period, pulse_period) / pulse_period;
    // Eased out: it swells quickly, then drifts and fades.
    const double eased = 1 - (1 - phase) * (1 - phase);
    // Halfway through a pulse with radius 10, this gives grow 5.25 and opacity 0.275.
    return {static_cast<float>(0.7 * radius * eased), static_cast<float>(0.55 * (1 - phase))};
}

void pulse_badge(const toolkit::Context& ctx, ImDrawList* painter, ImU32 colour, ImVec2 centre, float radius)
{
    const PulseHalo halo = pulse_halo(ImGui::GetTime(), radius);
    if (halo.opacity > 0.004f) {
        auto p = ui::style::premultiplied(colour);
        // Premultiplied channels must all shrink together, or the halo would change colour as it
        // fades.
        p.r *= halo.opacity, p.g *= halo.opacity, p.b *= halo.opacity, p.a *= halo.opacity;
        painter->AddCircleFilled(centre, radius + halo.grow, ui::style::from_premultiplied(p), 32);
    }
    painter->AddCircleFilled(centre, radius, colour, 32);
    ctx.request_repaint_after(std::chrono::milliseconds(33));
}

} // namespace dnd
