#pragma once
// The install folder: one folder per app id, filled through the staging folders ".{app}-new"
// and ".{app}-old" so that a user never ends up with a half-written installation.

#include <filesystem>
#include <string_view>

#include "util/error.hpp"

namespace install {

// Unpacks the downloaded build into install_dir/.{app}-new and swaps it in for install_dir/{app};
// returns the program's path inside install_dir/{app}. `temp` is the job's scratch folder.
util::Result<std::filesystem::path> swap_in_new_version(const std::filesystem::path& install_dir,
                                                        std::string_view app_id,
                                                        const std::filesystem::path& downloaded,
                                                        const std::filesystem::path& temp);

// install_dir/{app}, after checking that the recorded program lies inside it and that it lies
// directly in the install folder.
util::Result<std::filesystem::path> app_dir(const std::filesystem::path& program,
                                            const std::filesystem::path& install_dir, std::string_view app_id);

// Deletes the app's folder (a link to a folder is unlinked, its target left alone). A folder
// that is already gone is success.
util::Status remove_app_dir(const std::filesystem::path& program, const std::filesystem::path& install_dir,
                            std::string_view app_id);

// A swap killed between its two renames leaves no install_dir/{app} but the whole previous
// version at .{app}-old: this moves it back. Returns whether it did. Called before every swap
// and, for each installed app, when the launcher starts.
util::Result<bool> recover_interrupted_swap(const std::filesystem::path& install_dir, std::string_view app_id);

// Points of a swap at which tests stop or kill it; the launcher sets no hook.
enum class SwapPoint { Unpacked, OldMovedAside, NewMovedIn };
using SwapHook = void (*)(SwapPoint);
void set_swap_hook(SwapHook hook);

} // namespace install
