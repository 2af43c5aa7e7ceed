#pragma once
// The install folder: one folder per app id, filled through the staging folders ".{app}-new"
// and ".{app}-old" so that a user never ends up with a half-written installation.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace install {

// Unpacks the downloaded build into install_dir/.{app}-new and swaps it in for install_dir/{app};
// returns the program's path inside install_dir/{app}. `temp` is the job's scratch folder.
util::Result<std::filesystem::path> swap_in_new_version(const std::filesystem::path& install_dir,
                                                        std::string_view app_id,
                                                        const std::filesystem::path& downloaded,
                                                        const std::filesystem::path& temp);
// The same, and before the renames it notes in install_dir/.{app}-swap that the new folder holds
// `version`, so the next start can tell the record what a killed swap left in place. A folder
// that a running program lives in (its working folder or its program file) is never moved aside:
// "{app} is running, so it wasn't updated. Quit it and try again."
util::Result<std::filesystem::path> swap_in_new_version(const std::filesystem::path& install_dir,
                                                        std::string_view app_id,
                                                        const std::filesystem::path& downloaded,
                                                        const std::filesystem::path& temp, std::string_view version);

// Fills the empty staging folder with the new version and answers its program's path there.
using FillStaging = std::function<util::Result<std::filesystem::path>(const std::filesystem::path& staging)>;
// Told once the staging folder is filled, before anything of install_dir/{app} changes; its
// failure ends the swap with it.
using BeforeSwap = std::function<util::Status()>;

// The same swap, the staging folder filled by `fill` (a build unpacked as it arrives) and
// `before_swap` asked between the fill and the renames.
util::Result<std::filesystem::path> swap_in_new_version(const std::filesystem::path& install_dir,
                                                        std::string_view app_id, const FillStaging& fill,
                                                        std::string_view version, const BeforeSwap& before_swap);

// What a swap put in place before it was interrupted: its version and program path.
struct SettledSwap {
    std::string version;
    std::filesystem::path program;
};

// What becomes of a swap note that names the version in place: Forget removes it at once; Keep
// leaves it for forget_swap_record, for a caller that must first save the record it corrects.
enum class SwapNote { Forget, Keep };

// At start, for an app the launcher knows: puts a half-done swap back (recover_interrupted_swap),
// tells from the swap's note whether the new version is the one in place (then returns it), and
// removes the app's leftover staging folders: only this user's, links never followed, and none a
// running program lives in. A note that names no version in place is always removed.
util::Result<std::optional<SettledSwap>> settle_interrupted_swap(const std::filesystem::path& install_dir,
                                                                 std::string_view app_id,
                                                                 SwapNote note = SwapNote::Forget);

// Deletes the swap's note once the launcher's record holds the new version.
void forget_swap_record(const std::filesystem::path& install_dir, std::string_view app_id);
// The app ids of this user's swap notes in the install folder: installs whose record may not have
// been saved (a full disk), so the next start settles them even when the record never named them.
std::vector<std::string> apps_with_swap_records(const std::filesystem::path& install_dir);

// Removes, in `temp_root`, the temporary folders of launchers that are no longer running: an
// install's "ovra-launcher-{app}-{pid}-{n}-XXXXXX" for a known app id, and a self-update's
// "ovra-launcher-self-{pid}-{n}-XXXXXX". Only folders (never links) of this user are removed.
void remove_stale_temp_folders(const std::filesystem::path& temp_root, const std::vector<std::string>& known_apps);

// Whether a running program lives in install_dir/{app}.
bool app_folder_in_use(const std::filesystem::path& install_dir, std::string_view app_id);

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
