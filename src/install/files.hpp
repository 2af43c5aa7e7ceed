#pragma once
// File operations the install and the self-update share: private temporary folders, moves that
// also work across file systems, and quiet clean-up.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace install {

// Creates "{system temporary folder}/{prefix}-XXXXXX" with a fresh unique suffix, exclusively and
// with mode 0700, so nobody else can have prepared or can later look into the folder.
util::Result<std::filesystem::path> make_private_temp_dir(std::string_view prefix);

// The name prefix of an install job's temporary folder: "ovra-launcher-{app}-{pid}-{n}", n counting
// the install jobs of this process from 0. The app id must already have passed check_app_id.
std::string next_install_temp_prefix(std::string_view app_id);

// Renames; where the two paths lie on different file systems (EXDEV) copies the file or folder
// (links stay links, modes are kept) and removes the source. A failed copy removes what it wrote
// and leaves the source in place.
util::Status move_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Opens a file for reading only when it is a regular file: a FIFO, device or socket named like a
// build is refused without blocking on it, and a symbolic link is never followed. Gives the open
// descriptor (close-on-exec, blocking reads) or "opening {}" around the error, or
// "{} isn't a regular file".
util::Result<int> open_regular_file(const std::filesystem::path& path);

// The error of a failed write of `what`: "the disk is full: {} couldn't be written" for a full disk
// or quota, else "{} couldn't be written: {}" with the detail (the system's wording when empty).
util::Error write_failure(int err, std::string_view what, std::string detail = {});

// Copies a regular file and flushes the copy to the disk; a full disk gives write_failure's
// sentence. A failed copy removes what it wrote.
util::Status copy_file_to_disk(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file, link or folder tree without following links; errors are ignored.
void remove_quietly(const std::filesystem::path& path);

} // namespace install
