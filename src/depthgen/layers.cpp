/*
 * Turns one picture into depth art by running the depth job, decoding what it wrote and keeping
 * the raw bytes beside the decoded pictures. For a hero the job is also asked for layers, and both
 * extra outputs must be present and readable, so a caller gets either a complete result or an
 * error.
 */
#include "depthgen/layers.hpp"

#include <fmt/format.h>

#include "assets/art/files.hpp"
#include "assets/art/load.hpp"
#include "depthgen/job.hpp"

namespace depthgen {

util::Result<art::DepthArt> make_depth_layers(art::ArtKind kind, std::string_view image)
{
    const bool hero = kind == art::ArtKind::Hero;
    auto output = depth_job(image, hero);
    if (!output) return std::unexpected(std::move(output.error()));

    art::DepthArt made;
    if (hero) {
        if (!output->layers_png || !output->manifest) return util::fail("no layers came out");
        auto layers = assets::split_layers(*output->layers_png, *output->manifest);
        if (!layers) return util::fail("the layers came out unreadable");
        auto depth = assets::decode_image(output->depth_png, assets::depth_side(kind));
        if (!depth) return util::fail("the depth map came out unreadable");
        made.depth = std::move(*depth);
        made.layers = std::move(*layers);
        // The raw strings are moved out only now that the decoders have read them; moving them
        // earlier would leave nothing to decode.
        made.files = {{"hero-depth.png", std::move(output->depth_png)},
                      {"hero-layers.png", std::move(*output->layers_png)},
                      {"hero-layers.json", std::move(*output->manifest)}};
        return made;
    }
    auto depth = assets::decode_image(output->depth_png, assets::depth_side(kind));
    if (!depth) return util::fail("the depth map came out unreadable");
    made.depth = std::move(*depth);
    made.files = {{fmt::format("{}-depth.png", art::kind_word(kind)), std::move(output->depth_png)}};
    return made;
}

std::vector<art::DepthFile> take_depth_png(art::DepthArt art) { return std::move(art.files); }

} // namespace depthgen
