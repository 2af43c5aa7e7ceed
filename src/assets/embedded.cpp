/*
 * Exposes the embedded fonts and images as spans over the memory between pairs of external
 * symbols, without copying or loading anything. Each accessor hands its begin and end symbol to
 * one helper that works out the length. The spans point into the program's own image, so they stay
 * valid while it runs and nobody frees them.
 */
#include "assets/embedded.hpp"

extern "C" {
extern unsigned char ovra_font_inter_regular_begin[], ovra_font_inter_regular_end[];
extern unsigned char ovra_font_inter_semibold_begin[], ovra_font_inter_semibold_end[];
extern unsigned char ovra_font_inter_bold_begin[], ovra_font_inter_bold_end[];
extern const unsigned char ovra_icon_png_begin[], ovra_icon_png_end[];
extern const unsigned char ovra_platform_macos_png_begin[], ovra_platform_macos_png_end[];
extern const unsigned char ovra_platform_windows_png_begin[], ovra_platform_windows_png_end[];
extern const unsigned char ovra_platform_linux_png_begin[], ovra_platform_linux_png_end[];
}

namespace assets {

namespace {
// Byte is deduced from the symbols, so the fonts yield writable spans and the PNGs read-only ones.
template <class Byte>
std::span<Byte> between(Byte* begin, Byte* end)
{
    // The end symbol lies one past the last byte, so the difference is the size.
    return {begin, static_cast<std::size_t>(end - begin)};
}
} // namespace

std::span<unsigned char> inter_regular() { return between(ovra_font_inter_regular_begin, ovra_font_inter_regular_end); }
std::span<unsigned char> inter_semibold() { return between(ovra_font_inter_semibold_begin, ovra_font_inter_semibold_end); }
std::span<unsigned char> inter_bold() { return between(ovra_font_inter_bold_begin, ovra_font_inter_bold_end); }
std::span<const unsigned char> window_icon_png() { return between(ovra_icon_png_begin, ovra_icon_png_end); }
std::span<const unsigned char> platform_macos_png() { return between(ovra_platform_macos_png_begin, ovra_platform_macos_png_end); }
std::span<const unsigned char> platform_windows_png() { return between(ovra_platform_windows_png_begin, ovra_platform_windows_png_end); }
std::span<const unsigned char> platform_linux_png() { return between(ovra_platform_linux_png_begin, ovra_platform_linux_png_end); }

} // namespace assets
