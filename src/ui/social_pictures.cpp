/*
 * Turns decoded pictures into textures and keeps them by URL. avatar_texture takes the pixels from
 * the hub, pushing any fetch it wants, and passes them to the cache held in the context's memory.
 */
#include "ui/social_pictures.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "social/hub/hub.hpp"
#include "ui/social_hub.hpp"
#include "ui/toolkit/memory.hpp"
#include "util/image.hpp"

namespace ui {

const toolkit::Texture* PictureTextures::texture(const toolkit::Context& ctx, const std::string& url,
                                                 const std::shared_ptr<const util::RgbaImage>& image)
{
    if (!image) return nullptr;
    auto found = slots_.find(url);
    // Comparing the locked pointer catches a different image under the same URL, which needs a new
    // texture.
    if (found == slots_.end() || found->second.image.lock() != image) {
        // Dropped pictures are cleared out only when a texture is about to be made, so a hit costs
        // no sweep.
        prune();
        Slot slot{image, {}};
        const std::string name = fmt::format("avatar-{}", url);
        if (auto made = ctx.create_texture(name, *image)) slot.texture = std::move(*made);
        else fmt::print(stderr, "couldn't show the picture {}: {}\n", url, made.error().to_string());
        // Stored even after a failure: the empty texture then answers later frames without another
        // attempt or message.
        found = slots_.insert_or_assign(url, std::move(slot)).first;
    }
    return found->second.texture ? &found->second.texture : nullptr;
}

void PictureTextures::prune()
{
    for (auto it = slots_.begin(); it != slots_.end();) {
        if (it->second.image.expired()) it = slots_.erase(it);
        else ++it;
    }
}

PictureTextures& picture_textures(const toolkit::Context& ctx)
{
    static const toolkit::Id id = toolkit::make_id("picture-textures");
    return ctx.memory().temp_or<PictureTextures>(id);
}

const toolkit::Texture* avatar_texture(const toolkit::Context& ctx, const hub::Hub& hub, const std::string& address,
                                      ui::Actions& actions)
{
    auto image = ui::take(actions, hub.avatar_image(address));
    if (!image) return nullptr;
    return picture_textures(ctx).texture(ctx, address, image);
}

} // namespace ui
