/*
 * Supplies the clock, an overflow-proof addition and the file writer that sign-in code builds on.
 * The writer goes through a temporary file in the target's own folder, and each failure after its
 * creation removes that file again.
 */
#include "auth/files.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "util/fs.hpp"

namespace auth {

namespace fs = std::filesystem;

std::uint64_t system_unix_now()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    // Comparing with max - b cannot wrap, whereas testing a + b afterwards could: with a = max - 5
    // and b = 7, a exceeds max - 7, so the result is max.
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

util::Status write_private_file(const fs::path& path, std::string_view bytes)
{
    auto failed = [&](int err) { return std::unexpected(util::Error::from_errno(err).context(fmt::format("saving {}", path.string()))); };
    std::error_code ec;
    // The error code is not looked at: if the folder is still missing, creating the temporary file
    // fails and reports it.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);

    // mkstemp makes the file exclusively, with mode 0600, under a name nobody else uses.
    std::string temp = path.string() + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failed(errno);
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        return failed(err);
    };
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return abandon(errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        // Saved first, since unlink may overwrite errno.
        int err = errno;
        ::unlink(temp.c_str());
        return failed(err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return failed(err);
    }
    return {};
}

} // namespace auth
