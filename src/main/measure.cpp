/*
 * Finds the folder that stands for an installed app and asks the size cache to measure it, either
 * at once or only when needed.
 */
#include "main/measure.hpp"

#include "install/layout.hpp"

namespace launcher {

std::filesystem::path measure_root(const std::filesystem::path& program, const std::filesystem::path& install_dir,
                                   const std::string& app)
{
    if (auto folder = install::app_dir(program, install_dir, app)) return *folder;
    // A program at "/games/x/run" outside the install folder is measured as "/games/x"; a bare
    // "run" is measured itself.
    return program.has_parent_path() ? program.parent_path() : program;
}

void measure_app(const disk::SizeCache& sizes, const State& state, const std::filesystem::path& install_dir,
                 const std::string& app, bool force, const util::Repaint& gui)
{
    auto entry = state.installed.find(app);
    if (entry == state.installed.end()) return;
    const auto root = measure_root(entry->second.path, install_dir, app);
    if (force) sizes.measure(app, root, gui);
    else sizes.ensure_measured(app, root, gui);
}

} // namespace launcher
