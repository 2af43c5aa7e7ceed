#include "gitlab/download.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "install/worker.hpp"
#include "util/crypto.hpp"
#include "util/text.hpp"

namespace gitlab {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t chunk_size = 256 * 1024;

bool is_disk_full(const util::Error& error)
{
    // The system's wording, possibly followed by the error number.
    const std::string& cause = error.root_cause();
    return cause.starts_with(std::strerror(ENOSPC)) || cause.starts_with(std::strerror(EDQUOT)) ||
           cause.starts_with(std::strerror(EFBIG));
}

util::Status write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return util::fail_errno(errno);
        }
        if (n == 0) return util::fail_errno(ENOSPC); // nothing more fits
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Replaces whatever has the name (a link is removed, never written through), then creates the
// file exclusively.
util::Result<int> create_file(const fs::path& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(util::Error::from_errno(errno, fmt::format("creating {}", path.string())));
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(util::Error::from_errno(errno, fmt::format("creating {}", path.string())));
    return fd;
}

util::Status receive(net::Response& reply, int fd, const fs::path& destination,
                     const std::optional<std::string>& expected_sha256, const std::atomic<bool>& cancel,
                     const DownloadProgress& progress)
{
    if (cancel.load()) return std::unexpected(install::cancelled());
    const std::optional<std::uint64_t> length = reply.content_length();
    util::Sha256 digest;
    net::StreamControl control;
    control.chunk_size = chunk_size;
    control.cancel = &cancel;
    control.progress = [&](std::uint64_t received, std::optional<std::uint64_t>) {
        if (length && *length > 0 && !cancel.load() && progress)
            progress(static_cast<float>(received) / static_cast<float>(*length));
    };
    auto end = reply.stream(
        [&](std::string_view chunk) -> util::Status {
            if (auto written = write_all(fd, chunk); !written) return written;
            digest.update(chunk);
            return {};
        },
        control);
    if (!end) return std::unexpected(std::move(end.error()));
    if (*end == net::StreamEnd::Cancelled) return std::unexpected(install::cancelled());
    if (expected_sha256) return verify_sha256(util::to_hex(digest.finish()), *expected_sha256, destination);
    return {};
}

} // namespace

util::Status download_build(const GitlabClient& client, const std::string& url, const fs::path& destination,
                            const std::optional<std::string>& expected_sha256, const std::atomic<bool>& cancel,
                            const DownloadProgress& progress)
{
    auto reply = client.get(url);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (!*reply) return util::failf("GET {}: 404 Not Found", url);

    // The transfer itself watches the flag, so a cancel ends even a wait on a slow server at once.
    (*reply)->watch_cancel(&cancel);
    auto fd = create_file(destination);
    if (!fd) return std::unexpected(std::move(fd.error()));
    auto result = receive(**reply, *fd, destination, expected_sha256, cancel, progress);
    if (result && ::fsync(*fd) != 0) result = util::fail_errno(errno);
    if (::close(*fd) != 0 && result)
        result = util::fail_errno(errno);
    if (!result) ::unlink(destination.c_str()); // the first failure is what counts
    if (!result && cancel.load()) return std::unexpected(install::cancelled());
    if (!result && is_disk_full(result.error()))
        return std::unexpected(std::move(result.error().context(
            "The disk is full, so the download couldn't be saved. Free some disk space and try again")));
    return result;
}

util::Status verify_sha256(std::string_view actual, std::string_view expected, const fs::path& path)
{
    const std::string_view want = util::trim(expected);
    if (want.size() == actual.size() && util::ascii_iequals(actual, want)) return {};
    return util::failf("{} failed its checksum check (expected SHA-256 {}, got {}), so it wasn't installed. The "
                       "download may be corrupt; try again.",
                       util::to_valid_utf8(path.filename().native()), want, actual);
}

} // namespace gitlab
