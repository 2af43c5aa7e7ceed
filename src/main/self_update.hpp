#pragma once
// The launcher replacing its own program file, the clean-up of the copy it leaves behind, the
// restart into the new program, and the progress reader of build uploads.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "gitlab/client.hpp"
#include "gitlab/records.hpp"
#include "util/error.hpp"

namespace launcher {

// Canonical path of the running program; none for a development build (the program or any
// folder above it is named "target") or when the system cannot tell.
std::optional<std::filesystem::path> launcher_exe();
// The same rule for a given program file.
std::optional<std::filesystem::path> program_path(const std::filesystem::path& exe);

// Deletes the ".ovra-launcher-old" and ".ovra-launcher-new" an earlier self-update left beside the
// running program. Errors are ignored.
void remove_old_copy();
// The same for a given program path; when nothing is at the path but the old copy is (a swap of
// an older launcher killed half-way), the old copy is put back first. Only files of this user are
// touched, links never followed.
void repair_self_update(const std::filesystem::path& program);

// Why this copy of the launcher cannot replace itself (a disk image, a translocated copy, a
// folder it cannot write), or none.
std::optional<std::string> self_update_blocker(const std::filesystem::path& program);

// Told the fraction downloaded after each chunk; the application sends the progress event and
// asks for a repaint.
using UpdateProgress = std::function<void(float fraction)>;

// A reply body being read: what the GitLab client's streamed GET hands over.
struct UpdateBody {
    std::optional<std::uint64_t> content_length;
    std::function<util::Result<std::size_t>(std::span<char>)> read; // 0 at the end of the body
};

// Streams the body into `file` through one 256 KiB buffer, hashing as it writes, and checks the
// digest against `sha256`. The file is created exclusively; on any failure (a cancel included:
// "download cancelled") it is deleted again.
util::Status save_update(const UpdateBody& body, const std::filesystem::path& file, const std::string& sha256,
                         const std::atomic<bool>& cancel, const UpdateProgress& progress);

// The self-update worker's job: downloads the launcher build into a private temporary folder
// ("ovra-launcher-self-{pid}-{n}-…"), checks its SHA-256 (a build without one is refused) and
// puts its program in place of `program`. Ends with "download cancelled" when the flag is set.
util::Status download_launcher_update(const gitlab::GitlabClient& client, const gitlab::Build& build,
                                      const std::filesystem::path& program, const std::atomic<bool>& cancel,
                                      const UpdateProgress& progress);

// Takes the program out of the checked download (an .exe is the program itself, an archive is
// unpacked into temp/"unpacked") and puts it in place of `program`, keeping the previous one as
// ".ovra-launcher-old" beside it. Holds the self-update lock while it does. With `sha256` the
// download is read back from disk and checked against it first; the new program is written to
// ".ovra-launcher-new", synced and read back before a rename puts it straight over `program`, so
// the program path always holds a complete program. A full disk says so.
util::Status replace_program(const std::filesystem::path& downloaded, const std::filesystem::path& temp,
                             const std::filesystem::path& program, const std::atomic<bool>& cancel,
                             const std::optional<std::string>& sha256 = std::nullopt);

// Points of the program swap at which tests stop or kill it; the launcher sets no hook.
enum class SelfSwapPoint { Written, OldKept, NewMovedIn };
using SelfSwapHook = void (*)(SelfSwapPoint);
void set_self_swap_hook(SelfSwapHook hook);

// Starts the program anew, with no arguments and the environment less the launcher's secrets,
// then ends this process with status 0.
[[noreturn]] void relaunch(const std::filesystem::path& program);

// Wraps the reader of one uploaded file; every read reports the progress of the whole upload,
// (done / total + part) / parts, with the two texts that name it.
class ProgressReader {
public:
    using Read = std::function<util::Result<std::size_t>(std::span<char>)>;
    using Report = std::function<void(const std::string& first, const std::string& second, float fraction)>;

    ProgressReader(Report report, std::string first, std::string second, std::size_t part, std::size_t parts,
                   std::uint64_t total, Read inner);

    util::Result<std::size_t> read(std::span<char> buffer);

private:
    Report report_;
    std::string first_;
    std::string second_;
    std::size_t part_;
    std::size_t parts_;
    std::uint64_t done_ = 0;
    std::uint64_t total_;
    Read inner_;
};

} // namespace launcher
