#pragma once
// One run of the depth script over one picture, in a private temporary folder of its own.

#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace depthgen {

// The raw files a run made: the depth PNG and, when asked for, the layers PNG and the manifest.
struct DepthOutput {
    std::string depth_png;
    std::optional<std::string> layers_png;
    std::optional<std::string> manifest;
};

// Lines of the script's error output a failure shows.
inline constexpr std::size_t kDepthErrorLines = 4;

// Writes the script and the picture (PNG or JPEG bytes, unchanged) into a fresh temporary
// folder, runs the script with the environment's interpreter and reads back what it wrote; the
// folder is removed afterwards in every case. Fails at once, before making a folder, while the
// tools are not ready or the model's files are not the pinned ones (those that differ are removed
// with the ready marker).
util::Result<DepthOutput> depth_job(std::string_view image, bool layers);

} // namespace depthgen
