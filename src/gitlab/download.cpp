/*
 * Both ways of taking a build start in open_body, which sends the GET and wraps the reply in a
 * BuildBody, the object that holds the running digest and the byte count. download_build drains
 * that body straight into a file through save. open_build hands out two functions over one shared
 * body, so a caller can read, save, or read a little and save the rest. The cancel flag is kept by
 * reference all along and is looked at around every chunk.
 */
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

// Size of the buffer save hands to BuildBody::read, and so the step at which a saved download is
// written and reports progress.
constexpr std::size_t chunk_size = 256 * 1024;

util::Status write_all(int fd, std::string_view data)
{
    // write may take only part of the data: if it accepts 100000 of 262144 bytes, the view shrinks
    // to the remaining 162144 and the loop goes on. An interrupted call wrote nothing and is
    // simply repeated.
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return util::fail_errno(errno);
        }
        // Without this, a write that keeps accepting nothing would loop forever. As ENOSPC it also
        // gets the disk-full wording in save.
        if (n == 0) return util::fail_errno(ENOSPC); // nothing more fits
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Replaces whatever has the name (a link is removed, never written through), then creates the
// file exclusively.
util::Result<int> create_file(const fs::path& path)
{
    // A missing file is the ordinary case, so ENOENT is no failure.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(util::Error::from_errno(errno, fmt::format("creating {}", path.string())));
    // O_EXCL makes the open fail if the name has come into being again since the unlink, so the
    // descriptor always belongs to a file created here.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(util::Error::from_errno(errno, fmt::format("creating {}", path.string())));
    return fd;
}

// A build's reply as it is read: hashed, reported and watched for the cancel flag chunk by chunk.
class BuildBody {
public:
    // length_ is taken from reply_, not from the parameter, which has been moved from by then.
    // This relies on reply_ being declared before length_, since members are initialised in
    // declaration order.
    BuildBody(net::Response reply, fs::path name, std::optional<std::string> expected_sha256,
              const std::atomic<bool>& cancel, DownloadProgress progress)
        : reply_(std::move(reply)), name_(std::move(name)), expected_(std::move(expected_sha256)), cancel_(cancel),
          progress_(std::move(progress)), length_(reply_.content_length())
    {
        // The transfer itself watches the flag, so a cancel ends even a wait on a slow server at once.
        reply_.watch_cancel(&cancel_);
    }

    std::optional<std::uint64_t> length() const { return length_; }

    // Fills `out` but at the end; 0 once the body is whole and its digest checked.
    util::Result<std::size_t> read(std::span<char> out)
    {
        if (cancel_.load()) return std::unexpected(install::cancelled());
        if (ended_) return 0;
        std::size_t filled = 0;
        bool at_end = false;
        // One network read may bring less than asked for, so reads are gathered until the buffer
        // is full or the body ends. A 600 KiB body read with 256 KiB buffers comes back as 256,
        // 256 and 88 KiB, then 0. `out` must not be empty, because a 0 is taken as the end.
        while (filled < out.size()) {
            auto n = reply_.read(out.subspan(filled));
            if (!n) {
                // A cancel breaks off the transfer, which then surfaces as a read error; the flag
                // decides which of the two is reported.
                if (cancel_.load()) return std::unexpected(install::cancelled());
                return std::unexpected(std::move(n.error()));
            }
            if (*n == 0) {
                at_end = true;
                break;
            }
            filled += *n;
        }
        if (filled > 0) {
            digest_.update(std::string_view(out.data(), filled));
            received_ += filled;
            // The length test also keeps the division below from dividing by zero when an empty
            // body is announced.
            if (length_ && *length_ > 0 && !cancel_.load() && progress_)
                progress_(static_cast<float>(received_) / static_cast<float>(*length_));
        }
        if (cancel_.load()) return std::unexpected(install::cancelled());
        // The last bytes are handed out first, and the digest is checked on the call after them. A
        // caller that stops before receiving 0 has therefore not had the checksum verified.
        if (at_end && filled == 0) {
            ended_ = true;
            if (expected_)
                if (auto ok = verify_sha256(util::to_hex(digest_.finish()), *expected_, name_); !ok)
                    return std::unexpected(std::move(ok.error()));
            return 0;
        }
        return filled;
    }

private:
    net::Response reply_;
    fs::path name_;
    std::optional<std::string> expected_;
    const std::atomic<bool>& cancel_;
    DownloadProgress progress_;
    std::optional<std::uint64_t> length_;
    util::Sha256 digest_;
    std::uint64_t received_ = 0;
    bool ended_ = false;
};

util::Result<std::shared_ptr<BuildBody>> open_body(const GitlabClient& client, const std::string& url,
                                                   const fs::path& name, const std::optional<std::string>& expected_sha256,
                                                   const std::atomic<bool>& cancel, DownloadProgress progress)
{
    auto reply = client.get(url);
    if (!reply) return std::unexpected(std::move(reply.error()));
    // An empty optional is how get reports a 404; here that is a failure, as there is nothing to
    // download.
    if (!*reply) return util::failf("GET {}: 404 Not Found", url);
    return std::make_shared<BuildBody>(std::move(**reply), name, expected_sha256, cancel, std::move(progress));
}

// The rest of the body into `destination`, flushed to the disk; nothing is left of a failure.
util::Status save(BuildBody& body, const fs::path& destination, const std::atomic<bool>& cancel)
{
    // Writes from wherever the body stands: bytes already taken through read are not in the file,
    // though they do count in the digest.
    auto fd = create_file(destination);
    if (!fd) return std::unexpected(std::move(fd.error()));
    util::Status result;
    std::vector<char> buffer(chunk_size);
    for (;;) {
        auto n = body.read(buffer);
        if (!n) {
            result = std::unexpected(std::move(n.error()));
            break;
        }
        // A 0 comes only after the digest check, so leaving the loop here means the content was
        // accepted.
        if (*n == 0) break;
        if (auto written = write_all(*fd, std::string_view(buffer.data(), *n)); !written) {
            result = std::move(written);
            break;
        }
    }
    // Flushing is pointless after a failure, but the close below must run either way to release
    // the descriptor. Its error counts only when nothing failed before it, since a late write
    // error can first show up there.
    if (result && ::fsync(*fd) != 0) result = util::fail_errno(errno);
    if (::close(*fd) != 0 && result)
        result = util::fail_errno(errno);
    if (!result) ::unlink(destination.c_str()); // the first failure is what counts
    // Cancelling takes precedence over whatever error it provoked, so callers can tell it from a
    // real failure.
    if (!result && cancel.load()) return std::unexpected(install::cancelled());
    if (!result && result.error().is_disk_full())
        return std::unexpected(std::move(result.error().context(
            "The disk is full, so the download couldn't be saved. Free some disk space and try again")));
    return result;
}

} // namespace

util::Status download_build(const GitlabClient& client, const std::string& url, const fs::path& destination,
                            const std::optional<std::string>& expected_sha256, const std::atomic<bool>& cancel,
                            const DownloadProgress& progress)
{
    // The destination doubles as the name in the checksum message, which shows only its last
    // component.
    auto body = open_body(client, url, destination, expected_sha256, cancel, progress);
    if (!body) return std::unexpected(std::move(body.error()));
    return save(**body, destination, cancel);
}

util::Result<install::ArrivingBuild> open_build(const GitlabClient& client, const std::string& url,
                                                const fs::path& file_name,
                                                const std::optional<std::string>& expected_sha256,
                                                const std::atomic<bool>& cancel, DownloadProgress progress)
{
    auto body = open_body(client, url, file_name, expected_sha256, cancel, std::move(progress));
    if (!body) return std::unexpected(std::move(body.error()));
    std::shared_ptr<BuildBody> shared = std::move(*body);
    install::ArrivingBuild build;
    build.length = shared->length();
    // Both functions hold the same body, so they share its position and digest, and it lives until
    // the last of them is gone.
    build.read = [shared](std::span<char> out) { return shared->read(out); };
    build.save = [shared, &cancel](const fs::path& file) { return save(*shared, file, cancel); };
    return build;
}

util::Status verify_sha256(std::string_view actual, std::string_view expected, const fs::path& path)
{
    // The listed digest may carry surrounding blanks. Trimming it first keeps them out of both the
    // comparison and the message.
    const std::string_view want = util::trim(expected);
    if (want.size() == actual.size() && util::ascii_iequals(actual, want)) return {};
    return util::failf("{} failed its checksum check (expected SHA-256 {}, got {}), so it wasn't installed. The "
                       "download may be corrupt; try again.",
                       util::to_valid_utf8(path.filename().native()), want, actual);
}

} // namespace gitlab
