/*
 * Chooses a depth preview's picture: a staged one is used without calling fetch, and a failed
 * fetch is returned as its own error.
 */
#include "depthgen/preview.hpp"

#include "depthgen/layers.hpp"

namespace depthgen {

util::Result<art::DepthArt> depth_preview(art::ArtKind kind, const std::optional<std::string>& staged,
                                          const FetchArt& fetch)
{
    if (staged) return make_depth_layers(kind, *staged);
    auto fetched = fetch();
    if (!fetched) return std::unexpected(std::move(fetched.error()));
    return make_depth_layers(kind, *fetched);
}

} // namespace depthgen
