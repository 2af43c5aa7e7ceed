#pragma once
// The private temporary folder of one depth run: "ovra-depth-{pid}-{ns}" with a unique suffix,
// made exclusively with mode 0700 under the system's temporary folder (TMPDIR, else /tmp), and
// removed with everything in it when the run ends. Files the launcher puts into it are created
// anew (O_EXCL) without following links, so nothing prepared in advance can be written through.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace depthgen {

class TempFolder {
public:
    // Makes a fresh folder; the error is the system's.
    static util::Result<TempFolder> create();
    // For a name prefix of the caller's ("ovra-depth-{pid}-{ns}" by default).
    static util::Result<TempFolder> create(std::string_view prefix);

    TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    TempFolder& operator=(TempFolder&&) = delete;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Removes the folder and its contents; a failure to remove is ignored.
    ~TempFolder();

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// "ovra-depth-{pid}-{nanoseconds since the Unix epoch, 0 before it}".
std::string temp_prefix();

// Creates the file (it must not exist yet; a link is not followed) with mode 0600 and writes
// all bytes; the error is the system's.
util::Status write_new_file(const std::filesystem::path& path, std::string_view bytes);
// Reads a regular file without following a link; the error is the system's or util::read_file's.
util::Result<std::string> read_own_file(const std::filesystem::path& path);

} // namespace depthgen
