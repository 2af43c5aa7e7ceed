#pragma once
// Files compiled into the program: the three Inter faces and the window icon.

#include <span>

namespace assets {

std::span<const unsigned char> inter_regular();
std::span<const unsigned char> inter_semibold();
std::span<const unsigned char> inter_bold();
// 256 × 256 RGBA PNG.
std::span<const unsigned char> window_icon_png();

} // namespace assets
