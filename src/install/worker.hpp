#pragma once
// The bodies of the install and uninstall worker threads. They report through callbacks; the
// application turns each report into its job event and asks for a repaint.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "util/error.hpp"

namespace install {

// The error of a job stopped through its cancel flag: "download cancelled". A job that ends with
// it sends no result.
util::Error cancelled();
bool is_cancelled(const util::Error& error);

struct InstallRequest {
    std::filesystem::path install_dir;
    std::string app_id;
    std::string file_name; // the build's file name: the download is saved under it
    std::string version;   // the build's version, noted beside the swap for the next start
};

// Downloads the build into the given file (GitLab client: progress, SHA-256 check, cancel flag).
using DownloadBuild = std::function<util::Status(const std::filesystem::path& file)>;

// A build's download once its reply has come, read as it arrives. `read` fills the buffer and
// answers the count (fewer only at the end); it answers 0 only once the whole announced length
// has come and matched the listed digest, and fails with the download's own sentence otherwise
// (a set cancel flag: "download cancelled"). `save` writes what is left of it into a file,
// exactly as DownloadBuild does.
struct ArrivingBuild {
    std::optional<std::uint64_t> length; // as the reply announced it
    std::function<util::Result<std::size_t>(std::span<char>)> read;
    std::function<util::Status(const std::filesystem::path& file)> save;
};
// Starts the download (GitLab client: the request, its refusals and its 404).
using OpenBuild = std::function<util::Result<ArrivingBuild>()>;

struct InstallReports {
    std::function<void()> installing;                                   // the unpack and swap start
    std::function<void(util::Result<std::filesystem::path>)> finished; // the program's path, or the error
    // A job stopped by its cancel flag before the swap: told once its temporary folder is gone,
    // as the job's last act, so the app is only freed when nothing of the job is left at work.
    std::function<void()> cancelled;
};

// Download into a private temporary folder, wait for the app's lock, swap the build in. No final
// report after a cancel that came before the swap (only `cancelled`); once the swap has begun its
// outcome is always reported, whatever the cancel flag says, so the launcher's record matches
// the install folder.
//
// With `open`, a .tar.gz whose reply announces its length never touches the temporary folder: it
// is unpacked into the staging folder while it arrives (the app's lock is taken first), and only
// a body that came whole and matched its digest is swapped in. Other builds, and a .tar.gz
// without a length, are saved into the temporary folder first, as through `download`.
void run_install_job(const InstallRequest& request, const DownloadBuild& download, const std::atomic<bool>& cancel,
                     const InstallReports& reports, const OpenBuild& open = {});

// Waits for the app's lock, deletes the app's folder and reports the outcome while still
// holding the lock.
void run_uninstall_job(const std::filesystem::path& install_dir, const std::string& app_id,
                       const std::filesystem::path& installed_program,
                       const std::function<void(util::Status)>& finished);

} // namespace install
