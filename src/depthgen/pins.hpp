#pragma once
// What the depth tools' setup installs, pinned so every machine gets the same code: the package
// installer, the five packages and the depth model with its revision. These are the only
// places the versions are written; the setup and the depth script both read them from here.

#include <array>
#include <string_view>

namespace depthgen {

// The upgrade of the environment's own package installer.
inline constexpr std::string_view kPipRequirement = "pip==24.3.1";

// The packages, in install order.
inline constexpr std::array<std::string_view, 5> kPackageRequirements = {
    "torch==2.5.1", "transformers==4.46.3", "pillow==11.0.0", "numpy==2.1.3", "opencv-python-headless==4.10.0.84",
};

// The depth-estimation model (the Small checkpoint: Base and Large are non-commercial) and the
// revision of its repository that the setup downloads and the depth script loads.
inline constexpr std::string_view kDepthModel = "depth-anything/Depth-Anything-V2-Small-hf";
inline constexpr std::string_view kDepthModelRevision = "main";

} // namespace depthgen
