#pragma once
// The bodies of the install and uninstall worker threads. They report through callbacks; the
// application turns each report into its job event and asks for a repaint.

#include <atomic>
#include <filesystem>
#include <functional>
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
void run_install_job(const InstallRequest& request, const DownloadBuild& download, const std::atomic<bool>& cancel,
                     const InstallReports& reports);

// Waits for the app's lock, deletes the app's folder and reports the outcome while still
// holding the lock.
void run_uninstall_job(const std::filesystem::path& install_dir, const std::string& app_id,
                       const std::filesystem::path& installed_program,
                       const std::function<void(util::Status)>& finished);

} // namespace install
