#pragma once
// Cutting a hero's stacked layers picture into its layers: one strip of equal height per band,
// the top strip first.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "art/records.hpp"
#include "util/image.hpp"

namespace art {

// None when there are no bands or the height does not divide by their number.
inline std::optional<HeroLayers> cut_strips(const util::RgbaImage& image, std::vector<Band> bands)
{
    const std::size_t n = bands.size();
    if (n == 0 || image.height <= 0 || static_cast<std::size_t>(image.height) % n != 0) return std::nullopt;
    const int strip = image.height / static_cast<int>(n);
    const std::size_t row = static_cast<std::size_t>(image.width) * 4;
    HeroLayers layers;
    layers.bands = std::move(bands);
    for (std::size_t i = 0; i < n; ++i) {
        util::RgbaImage layer;
        layer.width = image.width;
        layer.height = strip;
        const auto begin = image.pixels.begin() + static_cast<std::ptrdiff_t>(i * strip * row);
        layer.pixels.assign(begin, begin + static_cast<std::ptrdiff_t>(strip * row));
        layers.layers.push_back(std::move(layer));
    }
    return layers;
}

} // namespace art
