/*
 * Puts a downloaded build in place of the launcher's own program file and starts the result.
 * download_launcher_update streams the reply into a private temporary folder through save_update,
 * then hands the file to replace_program, which takes out the program, writes it beside the
 * current one, reads it back and renames it into place. The swap works with two fixed names in the
 * program's folder, which repair_self_update clears later. A mutex keeps swaps in this process
 * apart, and the shared cancel flag counts up to the start of the swap. ProgressReader stands
 * apart and measures uploads.
 */
#include "main/self_update.hpp"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "gitlab/download.hpp"
#include "install/files.hpp"
#include "install/names.hpp"
#include "install/program.hpp"
#include "install/unpack.hpp"
#include "install/worker.hpp"
#include "platform/process.hpp"
#include "util/crypto.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace launcher {

namespace fs = std::filesystem;

namespace {

// Bytes per read when hashing, copying and downloading. The buffers are vectors, which keeps 256
// KiB off a worker's stack.
constexpr std::size_t chunk_size = 256 * 1024;

// Held while the program file is replaced, so two workers never swap it at once.
std::mutex self_update_lock;

// Both names are used in the program's own folder, because link and rename work only within one
// file system.
constexpr const char* new_copy_name = ".ovra-launcher-new";
constexpr const char* old_copy_name = ".ovra-launcher-old";

// Atomic, since the hook can be set on one thread while a worker swaps on another; null means no
// hook.
std::atomic<SelfSwapHook> self_swap_hook{nullptr};

void self_swap_reached(SelfSwapPoint point)
{
    // Loaded once, so the pointer that was tested is the one called even if the hook is cleared in
    // between.
    if (auto hook = self_swap_hook.load()) hook(point);
}

fs::path sibling(const fs::path& program, const char* name) { return program.parent_path() / name; }

// Removes a file the self-update left, only when it is a file (or a link, never followed) that
// belongs to this user.
void remove_own_leftover(const fs::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    // Folders, devices and other users' files stay. For a link, lstat gives the link's own owner,
    // and unlink removes the link, not its target.
    if (st.st_uid != ::geteuid() || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return;
    (void)::unlink(path.c_str());
}

// A rename is recorded in the folder, so syncing the file alone doesn't make its new name survive
// a power cut. Errors are dropped because the swap has already happened by then.
void sync_folder(const fs::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// A write that failed for want of space says so in words a user acts on.
util::Status disk_full_sentence(util::Status status)
{
    // Success and every other error pass through unchanged, so callers can send any status through
    // here.
    if (status || !status.error().is_disk_full()) return status;
    return std::unexpected(std::move(status.error().context(
        "The disk is full, so the launcher update couldn't be saved. Free some disk space and try again")));
}

// The file's SHA-256 in lower-case hexadecimal, read from disk (links are not followed).
util::Result<std::string> file_digest(const fs::path& path)
{
    auto opened = util::open_for_reading(path, util::Links::Refuse);
    if (!opened) return std::unexpected(std::move(opened.error()).context(fmt::format("reading {}", path.string())));
    const int fd = *opened;
    std::vector<char> buffer(chunk_size);
    util::Sha256 digest;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A signal interrupted the read before it delivered anything; the same read is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may overwrite errno, so the cause of the failed read is saved first.
            int err = errno;
            ::close(fd);
            return std::unexpected(util::Error::from_errno(err, fmt::format("reading {}", path.string())));
        }
        if (n == 0) break;
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return util::to_hex(digest.finish());
}

util::Status write_all(int fd, const char* data, std::size_t size);

// Copies the program into a new file (created exclusively, never through a link), synced to disk;
// returns the digest of the bytes read from the source.
util::Result<std::string> write_copy(const fs::path& source, const fs::path& target)
{
    auto opened = util::open_for_reading(source, util::Links::Refuse);
    if (!opened) return std::unexpected(std::move(opened.error()).context(fmt::format("reading {}", source.string())));
    const int in = *opened;
    // O_EXCL fails when anything already has this name, which is why replace_program clears
    // leftovers before it calls this. Mode 0700 gives access to the owner alone.
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return std::unexpected(util::Error::from_errno(err, fmt::format("creating {}", target.string())));
    }
    std::vector<char> buffer(chunk_size);
    util::Sha256 digest;
    util::Status result;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = util::fail_errno(errno);
            break;
        }
        if (n == 0) break;
        // Hashes what was read, not what reached the disk. Comparing this digest with one taken
        // from the finished target shows bytes lost on the way.
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (result = write_all(out, buffer.data(), static_cast<std::size_t>(n)); !result) break;
    }
    // Write errors the system has put off can surface here. The sync is skipped after an earlier
    // failure, so the first error is the one reported.
    if (result && ::fsync(out) != 0) result = util::fail_errno(errno);
    // The descriptor is closed in either case, but an error from close counts only when nothing
    // failed before it.
    if (::close(out) != 0 && result) result = util::fail_errno(errno);
    ::close(in);
    if (!result) return std::unexpected(std::move(result.error()));
    return util::to_hex(digest.finish());
}

util::Status write_all(int fd, const char* data, std::size_t size)
{
    // write may take less than it was given: of 262144 bytes it might accept 100000, and the next
    // pass offers the remaining 162144 from the advanced pointer.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return util::fail_errno(errno);
        }
        // Retrying after a zero could loop without end, so it becomes an error.
        if (n == 0) return util::fail_errno(ENOSPC); // nothing more fits
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

util::Status stream_to(int fd, const UpdateBody& body, const fs::path& file, const std::string& sha256,
                       const std::atomic<bool>& cancel, const UpdateProgress& progress)
{
    if (cancel.load()) return std::unexpected(install::cancelled());
    std::vector<char> buffer(chunk_size);
    util::Sha256 digest;
    std::uint64_t count = 0;
    // An unknown length becomes 0, which turns progress reports off below and keeps the division
    // away from zero.
    const std::uint64_t length = body.content_length.value_or(0);
    for (;;) {
        auto n = body.read(buffer);
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n == 0) break;
        if (auto w = write_all(fd, buffer.data(), *n); !w) return w;
        digest.update(std::string_view(buffer.data(), *n));
        count += *n;
        // An empty std::function would throw when called, hence the test of progress. With 524288
        // of 2097152 bytes written, the reported fraction is 0.25.
        if (length > 0 && !cancel.load() && progress)
            progress(static_cast<float>(count) / static_cast<float>(length));
        // Checked once per chunk, so a cancel takes effect after the chunk in hand has been
        // written.
        if (cancel.load()) return std::unexpected(install::cancelled());
    }
    // The byte count is not compared with the announced length; a body that ended early is caught
    // by its digest.
    auto actual = digest.finish();
    return gitlab::verify_sha256(util::to_hex(actual), sha256, file);
}

} // namespace

std::optional<fs::path> program_path(const fs::path& exe)
{
    std::error_code ec;
    // canonical resolves links and needs an existing file, so a path that leads nowhere gives
    // none.
    auto canonical = fs::canonical(exe, ec);
    if (ec) return std::nullopt;
    // Climbs from the file name to the root, which is its own parent and ends the loop.
    // /home/u/target/x stops at "target" and gives none; /opt/ovra/x reaches the root and is
    // returned.
    for (auto p = canonical;; p = p.parent_path()) {
        if (p.filename() == "target") return std::nullopt;
        if (p == p.parent_path()) break;
    }
    return canonical;
}

std::optional<fs::path> launcher_exe()
{
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return program_path(exe);
}

void remove_old_copy()
{
    // For a development build launcher_exe gives none, and nothing beside it is touched.
    if (auto exe = launcher_exe()) repair_self_update(*exe);
}

void repair_self_update(const fs::path& program)
{
    // A bare file name has no parent part, and sibling would then point into the current folder.
    if (!program.has_parent_path()) return;
    const fs::path old = sibling(program, old_copy_name);
    struct stat st {};
    // Only ENOENT proves the program is missing; after another error, such as a denied folder, no
    // restore is tried.
    if (::lstat(program.c_str(), &st) != 0 && errno == ENOENT) {
        // A swap of an older launcher killed between its two renames: the previous program is
        // only under the old name. Put it back rather than leave nothing to start.
        struct stat o {};
        // A link or another user's file under the old name is not put back as the program.
        if (::lstat(old.c_str(), &o) == 0 && S_ISREG(o.st_mode) && o.st_uid == ::geteuid())
            (void)::rename(old.c_str(), program.c_str());
    }
    // Has to follow the restore: clearing the old name first would delete the one remaining
    // program after a broken swap. After a successful restore the name is free and this does
    // nothing.
    remove_own_leftover(old);
    remove_own_leftover(sibling(program, new_copy_name));
}

void set_self_swap_hook(SelfSwapHook hook) { self_swap_hook.store(hook); }

std::optional<std::string> self_update_blocker(const fs::path& program)
{
    const std::string& text = program.native();
    // macOS mounts disk images under /Volumes.
    if (text.starts_with("/Volumes/"))
        return "Running from the disk image. Drag Ovra Launcher to Applications to enable updates.";
    // App translocation runs a quarantined app from a random read-only path, so replacing that
    // file would not update the copy the user opens.
    if (text.find("/AppTranslocation/") != std::string::npos)
        return "macOS is running this copy from a temporary location. Move Ovra Launcher to Applications with "
               "Finder, then open it from there to enable updates.";
    if (!program.has_parent_path()) return std::nullopt;
    // Really creating a file tests what the swap needs, new names in this folder; permission bits
    // alone would miss a read-only mount.
    const fs::path probe = sibling(program, ".ovra-launcher-probe");
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return "Ovra Launcher's folder isn't writable, so it can't update itself. Move it to a folder you own.";
    ::close(fd);
    std::error_code ec;
    fs::remove(probe, ec);
    return std::nullopt;
}

util::Status save_update(const UpdateBody& body, const fs::path& file, const std::string& sha256,
                         const std::atomic<bool>& cancel, const UpdateProgress& progress)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Returns before the clean-up below, so a file that already had this name is not deleted.
    if (fd < 0) return std::unexpected(util::Error::from_errno(errno, fmt::format("creating {}", file.string())));
    auto result = stream_to(fd, body, file, sha256, cancel, progress);
    if (result && ::fsync(fd) != 0) result = util::fail_errno(errno);
    if (::close(fd) != 0 && result) result = util::fail_errno(errno);
    // A cancel can show up as a failed read; the flag turns any such failure into the cancelled
    // error. A download that finished and passed its check stays a success even if the flag was
    // set late.
    if (!result && cancel.load()) result = std::unexpected(install::cancelled());
    result = disk_full_sentence(std::move(result));
    if (!result) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return result;
}

util::Status replace_program(const fs::path& downloaded, const fs::path& temp, const fs::path& program,
                             const std::atomic<bool>& cancel, const std::optional<std::string>& sha256)
{
    // Taken before the flag is read, so a worker that waited for another swap notices a cancel
    // made meanwhile. From the next line on the flag is not looked at again, and a cancel can't
    // break off a swap.
    std::lock_guard lock(self_update_lock);
    if (cancel.load()) return std::unexpected(install::cancelled());

    // What lies in the temporary folder is read back from disk: a short write there must never
    // become the program.
    if (sha256) {
        auto digest = file_digest(downloaded);
        if (!digest) return std::unexpected(std::move(digest.error()));
        if (auto ok = gitlab::verify_sha256(*digest, *sha256, downloaded); !ok) return ok;
    }
    fs::path source = downloaded;
    // The extension is compared without regard to case, so "X.EXE" also counts as the program
    // itself; any other name is treated as an archive.
    if (!util::ascii_iequals(downloaded.extension().native(), ".exe")) {
        const fs::path unpacked = temp / "unpacked";
        if (auto done = install::unpack_archive(downloaded, unpacked); !done) return disk_full_sentence(std::move(done));
        auto picked = install::pick_program(unpacked, "ovra-launcher", install::ProgramSearch::General);
        if (!picked) return util::fail("no ovra-launcher program in the update");
        source = *picked;
    }
    if (!program.has_parent_path()) return util::fail("program has no parent dir");

    const fs::path fresh = sibling(program, new_copy_name);
    const fs::path old = sibling(program, old_copy_name);
    // link fails when its new name exists, so the copy kept by an earlier update has to go first.
    remove_own_leftover(old);
    remove_own_leftover(fresh); // a leftover of an earlier attempt, never written through

    auto written = write_copy(source, fresh);
    if (!written) {
        ::unlink(fresh.c_str());
        return disk_full_sentence(std::unexpected(std::move(written.error().context("copying the new version"))));
    }
    // The copy, read back, must hold exactly the bytes of the checked build.
    auto readback = file_digest(fresh);
    // The read error is tested first, since *readback may be used only when there is a value. Both
    // digests come from to_hex, so plain string comparison is enough.
    if (!readback || *readback != *written) {
        ::unlink(fresh.c_str());
        if (!readback) return std::unexpected(std::move(readback.error().context("copying the new version")));
        return util::fail("the new version read back from disk differs from the download, so it wasn't installed. "
                          "The disk may be full or failing.");
    }
    // Done before the rename, so the program path doesn't receive a file that can't be started.
    if (auto made = install::make_executable(fresh); !made) {
        ::unlink(fresh.c_str());
        return made;
    }
    self_swap_reached(SelfSwapPoint::Written);

    // The previous program stays reachable under the old name (a second link to the same file,
    // or a copy), while the program path itself is never without a complete program: the new
    // file is renamed straight over it.
    if (::link(program.c_str(), old.c_str()) != 0) {
        // Some file systems have no hard links. A full copy takes more time and space, but it too
        // leaves the program path untouched.
        std::error_code ec;
        fs::copy_file(program, old, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            ::unlink(fresh.c_str());
            ::unlink(old.c_str());
            return std::unexpected(util::error_from(ec).context(fmt::format("moving {} aside", program.string())));
        }
    }
    self_swap_reached(SelfSwapPoint::OldKept);
    // Within one file system rename replaces the target in a single step, and a process still
    // running the previous file keeps it open.
    if (::rename(fresh.c_str(), program.c_str()) != 0) {
        // The error is built before the unlinks, which may change errno.
        auto error = util::Error::from_errno(errno).context("moving the new version into place");
        ::unlink(fresh.c_str());
        ::unlink(old.c_str());
        return std::unexpected(std::move(error));
    }
    sync_folder(program.parent_path());
    self_swap_reached(SelfSwapPoint::NewMovedIn);
    return {};
}

util::Status download_launcher_update(const gitlab::GitlabClient& client, const gitlab::Build& build,
                                      const fs::path& program, const std::atomic<bool>& cancel,
                                      const UpdateProgress& progress)
{
    // Downloaded code replaces the launcher itself: never without a digest to check it against.
    if (!build.sha256 || util::trim(*build.sha256).empty())
        return util::failf("the launcher update {} has no SHA-256 checksum, so it wasn't installed", build.version);
    // The name comes from the build record and becomes part of a path below, so it is checked
    // before that.
    if (auto ok = install::check_file_name(build.file_name); !ok) return ok;

    // The process id tells launchers apart and the counter tells workers within one launcher
    // apart: process 4321 uses 4321-0, then 4321-1.
    static std::atomic<unsigned long long> counter{0};
    auto temp = install::make_private_temp_dir(
        fmt::format("ovra-launcher-self-{}-{}", static_cast<long>(::getpid()), counter++));
    if (!temp) return std::unexpected(std::move(temp.error()));
    const fs::path file = *temp / build.file_name;

    // Wrapped in a lambda so that each return inside it still reaches the removal of the temporary
    // folder.
    auto result = [&]() -> util::Status {
        auto reply = client.get(build.url);
        if (!reply) return std::unexpected(std::move(reply.error()));
        // A reply without a response inside stands for 404, which is a different case from a
        // failed request.
        if (!*reply) return util::failf("GET {}: 404 Not Found", build.url);
        net::Response& response = **reply;
        response.watch_cancel(&cancel); // a slow server's wait ends within a moment of the cancel
        // The reader refers to response, which lives until the lambda returns, so body must not be
        // kept beyond that.
        UpdateBody body{response.content_length(),
                        [&](std::span<char> out) { return response.read(out); }};
        if (auto saved = save_update(body, file, *build.sha256, cancel, progress); !saved) return saved;
        return replace_program(file, *temp, program, cancel, build.sha256);
    }();
    install::remove_quietly(*temp);
    return result;
}

void relaunch(const fs::path& program)
{
    (void)platform::command(program.string()).spawn();
    // _exit doesn't flush stdio buffers, so pending output is written here.
    std::fflush(nullptr);
    // Other threads may still run: end at once instead of running static destructors under them.
    ::_exit(0);
}

// Zero parts or a zero total, as for an empty file, become 1 so that read never divides by zero.
ProgressReader::ProgressReader(Report report, std::string first, std::string second, std::size_t part,
                               std::size_t parts, std::uint64_t total, Read inner)
    : report_(std::move(report)), first_(std::move(first)), second_(std::move(second)), part_(part),
      parts_(parts == 0 ? 1 : parts), total_(total == 0 ? 1 : total), inner_(std::move(inner))
{
}

util::Result<std::size_t> ProgressReader::read(std::span<char> buffer)
{
    auto n = inner_(buffer);
    // A failed read leaves done_ as it was and reports no progress.
    if (!n) return n;
    done_ += *n;
    // part_ counts from 0. For the second of four files with 50 of 200 bytes read, this is (0.25 +
    // 1) / 4 = 0.3125.
    const float fraction = (static_cast<float>(done_) / static_cast<float>(total_) + static_cast<float>(part_)) /
                           static_cast<float>(parts_);
    if (report_) report_(first_, second_, fraction);
    return n;
}

} // namespace launcher
