/*
 * Decodes the embedded PNGs and uploads them as textures, one call per system. A failed decode and
 * a failed upload both throw, so the caller gets a full set or none.
 */
#include "ui/style/platform_icons.hpp"

#include <stdexcept>

#include <fmt/format.h>

#include "assets/embedded.hpp"
#include "util/image.hpp"

namespace ui {

toolkit::Texture load_platform_icon(const toolkit::Context& ctx, std::string_view name,
                                    std::span<const unsigned char> png)
{
    auto image = util::decode_image(png);
    // The error text is the same for both failures up to the colon; only the appended cause tells
    // them apart.
    if (!image) throw std::runtime_error("bundled platform icon: " + image.error().to_string());
    auto texture = ctx.create_texture(fmt::format("platform-{}", name), *image);
    if (!texture) throw std::runtime_error("bundled platform icon: " + texture.error().to_string());
    return std::move(*texture);
}

PlatformIcons load_platform_icons(const toolkit::Context& ctx)
{
    PlatformIcons icons;
    icons.macos = load_platform_icon(ctx, "macos", assets::platform_macos_png());
    icons.windows = load_platform_icon(ctx, "windows", assets::platform_windows_png());
    icons.linux = load_platform_icon(ctx, "linux", assets::platform_linux_png());
    return icons;
}

} // namespace ui
