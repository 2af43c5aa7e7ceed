#pragma once
// Turning a downloaded build file into a staging folder and naming the program in it.

#include <filesystem>
#include <optional>
#include <string_view>

#include "util/error.hpp"

namespace install {

// Installer: only ".exe" files count (inside an NSIS payload). General: AppImages and
// executable files count.
enum class ProgramSearch { Installer, General };

// Unpacks or copies the build into the (existing, empty) staging folder and returns the path of
// its program there. The temporary folder is the job's scratch space for nested archives.
util::Result<std::filesystem::path> find_program(const std::filesystem::path& file, const std::filesystem::path& temp,
                                                 const std::filesystem::path& staging, std::string_view app_id);
// The same for an archive already unpacked into the staging folder.
util::Result<std::filesystem::path> find_unpacked_program(const std::filesystem::path& staging,
                                                          const std::filesystem::path& temp, std::string_view app_id);

// The best program below the folder: a file whose name matches the app id first, then the
// shallowest, then the shortest name; none when nothing qualifies.
std::optional<std::filesystem::path> pick_program(const std::filesystem::path& root, std::string_view app_id,
                                                  ProgramSearch mode);

// Sets the file's permission bits to 0755.
util::Status make_executable(const std::filesystem::path& path);

} // namespace install
