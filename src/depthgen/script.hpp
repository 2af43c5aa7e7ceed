#pragma once
// cover-depth.py, the depth script the launcher carries as text and runs with the depth tools'
// interpreter: a depth map of a picture and, for a hero, its depth layers and their manifest.

#include <string>
#include <string_view>

namespace depthgen {

// The script's file name in a run's temporary folder.
inline constexpr const char* kScriptName = "cover-depth.py";

// The variable that tells the script the folder of the model's files.
inline constexpr std::string_view kModelDirVariable = "OVRA_DEPTH_MODEL";

// The script's text, with the pinned model and revision written in.
std::string depth_script();

} // namespace depthgen
