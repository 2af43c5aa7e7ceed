#pragma once
// Files compiled into the program: the three Inter faces, the window icon and the platform icons.

#include <span>

namespace assets {

// The fonts' bytes are writable, for the font atlas (see embedded.S.in); nothing writes them.
std::span<unsigned char> inter_regular();
std::span<unsigned char> inter_semibold();
std::span<unsigned char> inter_bold();
// 256 × 256 RGBA PNG.
std::span<const unsigned char> window_icon_png();
// 64 × 64 RGBA PNGs, white shapes on transparent (drawn tinted).
std::span<const unsigned char> platform_macos_png();
std::span<const unsigned char> platform_windows_png();
std::span<const unsigned char> platform_linux_png();

} // namespace assets
