#pragma once
// Which folder an installed app's size is measured on, and asking the size cache for it.

#include <filesystem>
#include <string>

#include "disk/sizes.hpp"
#include "records/state.hpp"
#include "util/repaint.hpp"

namespace launcher {

// The app's folder in the install folder; when the program lies elsewhere, the program's
// parent folder (or the program itself when it has none).
std::filesystem::path measure_root(const std::filesystem::path& program, const std::filesystem::path& install_dir,
                                   const std::string& app);

// Measures an installed app: always when forced, else only when its record is stale. Apps that
// are not installed are left alone.
void measure_app(const disk::SizeCache& sizes, const State& state, const std::filesystem::path& install_dir,
                 const std::string& app, bool force, const util::Repaint& gui);

} // namespace launcher
