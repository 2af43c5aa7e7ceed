/*
 * Provides the file operations an install is built from: a private temporary folder, a move that
 * falls back to copying, a guarded open and a copy flushed to disk. copy_file_to_disk takes its
 * source from open_regular_file and words its write errors through write_failure. Descriptors are
 * plain ints, so each error path closes them by hand, and the caller of open_regular_file must
 * close the one it gets.
 */
#include "install/files.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "util/fs.hpp"

namespace install {

namespace fs = std::filesystem;

util::Result<fs::path> make_private_temp_dir(std::string_view prefix)
{
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(util::error_from(ec));
    // mkdtemp replaces the six X characters in place, so the template has to be a writable string,
    // and the same string holds the final name afterwards.
    std::string templ = (base / fmt::format("{}-XXXXXX", prefix)).string();
    // mkdtemp creates the folder with mode 0700 and fails rather than reuse an existing name.
    if (!::mkdtemp(templ.data())) return util::fail_errno(errno);
    return fs::path(templ);
}

std::string next_install_temp_prefix(std::string_view app_id)
{
    // Atomic, so jobs starting at the same time in several threads get different numbers.
    static std::atomic<unsigned long long> counter{0};
    return fmt::format("ovra-launcher-{}-{}-{}", app_id, static_cast<long>(::getpid()), counter++);
}

util::Status move_path(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return {};
    // Only a move across file systems is worth a copy; other rename errors would not be cured by
    // one.
    if (ec != std::errc::cross_device_link) return std::unexpected(util::error_from(ec));

    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        auto error = util::error_from(ec);
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return std::unexpected(std::move(error));
    }
    // If this removal fails, the complete copy stays at `to` and the caller still gets an error.
    fs::remove_all(from, ec);
    if (ec) return std::unexpected(util::error_from(ec));
    return {};
}

util::Result<int> open_regular_file(const fs::path& path)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) return std::unexpected(util::Error::from_errno(errno, fmt::format("opening {}", path.string())));
    // The type is checked on the open descriptor, not on the path, so the file checked is the file
    // that will be read even if the path is replaced meanwhile.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // close may overwrite errno, so it is saved first.
        int err = errno;
        ::close(fd);
        return std::unexpected(util::Error::from_errno(err, fmt::format("opening {}", path.string())));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return util::failf("{} isn't a regular file", path.string());
    }
    int flags = ::fcntl(fd, F_GETFL);
    // O_NONBLOCK was needed only for the open; it is cleared so that callers get ordinary blocking
    // reads.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int err = errno;
        ::close(fd);
        return std::unexpected(util::Error::from_errno(err, fmt::format("opening {}", path.string())));
    }
    return fd;
}

util::Error write_failure(int err, std::string_view what, std::string detail)
{
    if (err == ENOSPC || err == EDQUOT || err == EFBIG)
        return util::Error(fmt::format("the disk is full: {} couldn't be written", what));
    if (detail.empty()) detail = err > 0 ? util::Error::from_errno(err).to_string() : "write failed";
    return util::Error(fmt::format("{} couldn't be written: {}", what, detail));
}

util::Status copy_file_to_disk(const fs::path& from, const fs::path& to)
{
    // Our own loop: the standard copy turns a write that came up short into a bare I/O error.
    auto source = open_regular_file(from);
    if (!source) return std::unexpected(std::move(source.error()));
    struct stat st {};
    // Only the permission bits are carried over, so 04755 becomes 0755; the umask then applies as
    // for any new file.
    mode_t mode = ::fstat(*source, &st) == 0 ? (st.st_mode & 0777) : 0644;
    // O_EXCL refuses an existing target. That failure returns before the clean-up below, so a file
    // that was already there is left alone.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (out < 0) {
        int err = errno;
        ::close(*source);
        return std::unexpected(util::Error::from_errno(err, fmt::format("creating {}", to.string())));
    }
    const std::string what = to.filename().string();
    std::vector<char> buffer(1 << 20);
    std::optional<util::Error> error;
    while (!error) {
        ssize_t n = ::read(*source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = util::Error::from_errno(errno, fmt::format("reading {}", from.string()));
            break;
        }
        if (n == 0) break;
        // write may take fewer bytes than asked, so the loop goes on from `done`: with n = 100 and
        // a first write of 60, the second asks for the remaining 40.
        for (ssize_t done = 0; done < n && !error;) {
            ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) error = write_failure(errno, what);
            else done += w;
        }
    }
    // Delayed write errors, a full disk among them, may show up only at fsync or close, so both
    // are checked; the first error found is the one reported.
    if (!error && ::fsync(out) != 0) error = write_failure(errno, what);
    if (::close(out) != 0 && !error) error = write_failure(errno, what);
    ::close(*source);
    if (!error) return {};
    std::error_code ignored;
    fs::remove(to, ignored);
    return std::unexpected(std::move(*error));
}

void remove_quietly(const fs::path& path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

} // namespace install
