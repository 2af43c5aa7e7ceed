#pragma once
// The operating-system icons of builds (macOS, Windows, Linux), compiled into the program and
// made textures once at start-up.

#include <span>
#include <string_view>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/texture.hpp"

namespace ui {

struct PlatformIcons {
    toolkit::Texture macos;
    toolkit::Texture windows;
    toolkit::Texture linux;
};

PlatformIcons load_platform_icons(const toolkit::Context& ctx);
// The texture "platform-{name}" from PNG bytes. The icons are part of the program, so a PNG that
// does not decode is a broken build: it throws std::runtime_error("bundled platform icon: …"),
// which stops the start-up.
toolkit::Texture load_platform_icon(const toolkit::Context& ctx, std::string_view name,
                                    std::span<const unsigned char> png);

} // namespace ui
