#pragma once
// The textures of people's pictures. The social hub downloads and decodes a picture on a worker
// and keeps the RGBA pixels; this cache makes its texture on the UI thread the first time it is
// painted, once per picture, and lets it go once the hub has let the picture go (a new hub).
//
// One cache lives with each GUI context (the window's, or a test's headless one).

#include <memory>
#include <string>
#include <unordered_map>

#include "main/actions.hpp"
#include "social/hub/fwd.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/texture.hpp"

namespace hub {
class Hub;
}

namespace ui {

class PictureTextures {
public:
    // The texture "avatar-{url}" of the picture; null for no picture or one whose texture could
    // not be made (told once on stderr).
    const toolkit::Texture* texture(const toolkit::Context& ctx, const std::string& url,
                                    const std::shared_ptr<const util::RgbaImage>& image);
    std::size_t size() const { return slots_.size(); }

private:
    struct Slot {
        std::weak_ptr<const util::RgbaImage> image;
        toolkit::Texture texture; // empty when it could not be made
    };
    void prune();
    std::unordered_map<std::string, Slot> slots_;
};

PictureTextures& picture_textures(const toolkit::Context& ctx);

// The texture of a person's picture at a server address; null while it loads, after it failed
// and for no usable address (the initials are drawn instead). Pushes the download's fetch once.
const toolkit::Texture* avatar_texture(const toolkit::Context& ctx, const hub::Hub& hub, const std::string& address,
                                       Actions& actions);

} // namespace ui
