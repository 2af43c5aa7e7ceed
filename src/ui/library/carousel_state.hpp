#pragma once
// Where the store's "NEW & UPDATED" banner stands: the page's own record, kept by the frame.

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "discover/ordering.hpp"
#include "ui/library/sections.hpp"

namespace carousel {

struct Slide {
    std::size_t app = 0;
    discover::NewsBadge badge;
    bool operator==(const Slide&) const = default;
};

struct State {
    std::size_t current = 0;
    std::size_t previous = 0;
    double switched_at = -std::numeric_limits<double>::infinity();
    std::optional<double> last_time; // none before the first frame that drew it
    double shown_for = 0; // not counting hovered time or transitions
    float direction = 1;  // +1 when the last switch went forward
    bool focused = false; // the carousel holds keyboard focus
    // The slides as last picked from every app's builds, and what they were picked from.
    std::optional<library::ListKey> slides_key;
    std::vector<Slide> slides;
};

} // namespace carousel
