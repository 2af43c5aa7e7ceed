/*
 * Fetches the depth model's files and proves that those on disk are the expected ones. A source
 * lists each file's name, size and SHA-256; downloading skips files that already match, streams
 * the others into a temporary name and renames them into place, then runs the same check that is
 * made before a run. That check is what finally judges content, since the rename happens without
 * looking at the hash. Cancelling is a shared flag, looked at between files and during each
 * transfer.
 */
#include "depthgen/model.hpp"

#include <cerrno>
#include <charconv>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "depthgen/paths.hpp"
#include "depthgen/pins.hpp"
#include "net/http.hpp"
#include "util/crypto.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

#ifdef OVRA_DEPTH_TEST_MODEL
#include "util/env.hpp"
#endif

namespace depthgen {

namespace fs = std::filesystem;

namespace {

// Files are hashed through a buffer of this size, so a model of many megabytes is never held in
// memory whole.
constexpr std::size_t kChunk = 1024 * 1024;

ModelSource pinned_source()
{
    ModelSource source{std::string(kDepthModelHost), {}};
    for (const PinnedFile& file : kDepthModelFiles)
        source.files.push_back({std::string(file.name), file.size, std::string(file.sha256)});
    return source;
}

#ifdef OVRA_DEPTH_TEST_MODEL
// Gives none when the variable is unset, or the file it names can't be read or has no lines;
// model_source then uses the pinned files.
std::optional<ModelSource> test_source()
{
    const std::optional<std::string> named = util::env_nonempty("OVRA_DEPTH_TEST_MODEL");
    if (!named) return std::nullopt;
    auto text = util::read_file(*named, 1'000'000);
    if (!text) return std::nullopt;
    const std::vector<std::string_view> lines = util::split_lines(*text);
    if (lines.empty()) return std::nullopt;
    ModelSource source{std::string(util::trim(lines[0])), {}};
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = util::trim(lines[i]);
        const std::size_t first = line.find(' ');
        const std::size_t second = line.rfind(' ');
        // The first and last spaces enclose the size, so "a.bin 12 ff" gives the name "a.bin",
        // size 12 and hash "ff". A line with fewer than two spaces is skipped, blank ones
        // included.
        if (first == std::string_view::npos || second == first) continue;
        ModelFile file{std::string(line.substr(0, first)), 0, std::string(line.substr(second + 1))};
        const std::string_view size = line.substr(first + 1, second - first - 1);
        std::from_chars(size.data(), size.data() + size.size(), file.size);
        source.files.push_back(std::move(file));
    }
    return source;
}
#endif

struct Fingerprint {
    std::uint64_t size = 0;
    std::string sha256;
};

// The file's size and SHA-256, read in one pass; none when there is no such file.
util::Result<std::optional<Fingerprint>> fingerprint(const fs::path& path)
{
    // O_NONBLOCK: a named pipe in the file's place must not wait for a writer; it counts as missing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Only a file that does not exist counts as missing; other failures, such as denied
        // permission, stay errors so the user is told the real cause.
        if (errno == ENOENT) return std::optional<Fingerprint>();
        return util::fail_errno(errno);
    }
    struct stat info {};
    // The open descriptor is examined rather than the path, so the file tested is the same one
    // that is read below. A folder or device counts as missing too.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::optional<Fingerprint>();
    }
    util::Sha256 digest;
    std::string buffer(kChunk, '\0');
    Fingerprint print;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return util::fail_errno(err);
        }
        if (n == 0) break;
        digest.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        // The size is counted from the bytes hashed, not taken from fstat, so size and digest
        // describe the same data.
        print.size += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    print.sha256 = util::to_hex(digest.finish());
    return std::optional<Fingerprint>(std::move(print));
}

// A missing file is not intact. The hash is compared without regard to case, so a source may write
// it in capitals.
bool intact(const std::optional<Fingerprint>& print, const ModelFile& file)
{
    return print && print->size == file.size && util::ascii_iequals(print->sha256, file.sha256);
}

std::string_view then_what(ModelCheck when)
{
    return when == ModelCheck::Downloaded ? "try again" : "install the 3D depth tools again";
}

// One write may take only part of the data, so the rest is offered again until none is left. A
// write that takes nothing is reported as a full disk, which keeps the loop from spinning forever.
util::Status write_all(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return util::fail_errno(errno);
        if (n == 0) return util::fail_errno(ENOSPC);
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

net::ClientOptions download_options()
{
    net::ClientOptions options;
    options.connect_timeout = std::chrono::seconds(15);
    options.idle_timeout = std::chrono::seconds(30);
    // The hub answers a large file's address with a redirect to its storage host.
    options.max_redirects = 10;
    return options;
}

// One file into "{name}.part" beside its place, renamed into place once whole; a failure leaves
// nothing behind.
util::Status fetch_file(const net::HttpClient& http, const ModelSource& source, const ModelFile& file,
                        const fs::path& dir, const std::atomic<bool>& cancel, const ModelProgress& progress)
{
    const std::string url = model_file_url(source, file);
    const std::string context = fmt::format("downloading the depth model's {}: GET {}", file.name, url);
    const fs::path part = dir / (file.name + ".part");
    net::Request request = net::Request::get(url);
    request.cancel = &cancel;
    auto reply = http.send(std::move(request));
    // Tested before the reply's own error, so a request that fails after the user cancelled reads
    // as "cancelled" and not as a network problem.
    if (cancel.load()) return util::fail("cancelled");
    if (!reply) return std::unexpected(std::move(reply.error()).context(context));
    // Checked before the part file is created, so the body of an error page is never stored as
    // model data.
    if (reply->status() < 200 || reply->status() > 299)
        return util::failf("{}: {}", context, net::status_text(reply->status()));
    reply->watch_cancel(&cancel);

    // A part file left by an interrupted setup would make the O_EXCL open below fail, so it is
    // removed first; not finding one is the normal case.
    if (::unlink(part.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(util::Error::from_errno(errno, "writing " + part.string()));
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(util::Error::from_errno(errno, "writing " + part.string()));

    std::uint64_t received = 0;
    bool too_long = false;
    bool write_failed = false;
    net::StreamControl control;
    control.cancel = &cancel;
    control.progress = [&](std::uint64_t so_far, std::optional<std::uint64_t>) {
        if (progress) progress(file, so_far);
    };
    auto end = reply->stream(
        [&](std::string_view chunk) -> util::Status {
            // Counted before writing, so the chunk that crosses the limit is not written: with 950
            // bytes expected and 900 received, another 100 makes 1000 and is refused.
            received += chunk.size();
            // A server that sends more than the pinned file never fills the disk with it.
            if (received > file.size) {
                too_long = true;
                return util::fail("too long");
            }
            auto written = write_all(fd, chunk);
            if (!written) write_failed = true;
            return written;
        },
        control);
    util::Status result;
    // The order sets which cause is reported: an oversized file first, then cancelling, then the
    // stream's own error, where write_failed tells a disk problem from a network one.
    if (too_long) {
        result = util::failf("the depth model's {} came down with more than {} bytes, so it was removed; try again",
                             file.name, file.size);
    } else if (cancel.load() || (end && *end == net::StreamEnd::Cancelled)) {
        result = util::fail("cancelled");
    } else if (!end) {
        result = std::unexpected(std::move(end.error()).context(write_failed ? "writing " + part.string() : context));
    }
    // Closed before the rename because some write errors show only at close. The file is closed on
    // failure too, but an earlier error is kept rather than replaced.
    if (::close(fd) != 0 && result) result = std::unexpected(util::Error::from_errno(errno, "writing " + part.string()));
    // The rename replaces an older file of that name in one step, so the final name never shows a
    // half-written download.
    if (result && ::rename(part.c_str(), (dir / file.name).c_str()) != 0)
        result = std::unexpected(util::Error::from_errno(errno, "writing " + (dir / file.name).string()));
    if (!result) ::unlink(part.c_str());
    return result;
}

} // namespace

ModelSource model_source()
{
#ifdef OVRA_DEPTH_TEST_MODEL
    if (auto source = test_source()) return std::move(*source);
#endif
    return pinned_source();
}

fs::path model_dir()
{
    std::string folder(kDepthModel);
    // The search resumes two characters on, past the dashes just put in: "a/b/c" becomes "a--b/c",
    // then "a--b--c". Without slashes the name is one folder, not several nested ones.
    for (std::size_t at = folder.find('/'); at != std::string::npos; at = folder.find('/', at + 2))
        folder.replace(at, 1, "--");
    return hf_home() / folder / std::string(kDepthModelRevision);
}

std::string model_file_url(const ModelSource& source, const ModelFile& file)
{
    return fmt::format("{}/{}/resolve/{}/{}", source.host, kDepthModel, kDepthModelRevision, file.name);
}

// Stops at the first file that fails, so later ones are neither read nor removed in that call.
util::Status check_model(const fs::path& dir, std::span<const ModelFile> files, ModelCheck when)
{
    for (const ModelFile& file : files) {
        const fs::path path = dir / file.name;
        auto print = fingerprint(path);
        if (!print) return std::unexpected(std::move(print.error()).context("reading the depth model's " + file.name));
        if (!*print) return util::failf("the depth model's {} is missing; {}", file.name, then_what(when));
        if (intact(*print, file)) continue;
        std::error_code ignored;
        fs::remove(path, ignored);
        const Fingerprint& got = **print;
        // Size is compared before the hash so that a cut-off file is described by its length: a
        // config.json of 900 bytes is reported as 900 instead of 950.
        if (got.size != file.size) {
            if (when == ModelCheck::Downloaded)
                return util::failf("the depth model's {} came down with {} bytes instead of {}, so it was removed; {}",
                                   file.name, got.size, file.size, then_what(when));
            return util::failf("the depth model's {} has {} bytes instead of {}, so it was removed; {}", file.name,
                               got.size, file.size, then_what(when));
        }
        if (when == ModelCheck::Downloaded)
            return util::failf("the depth model's {} came down damaged (SHA-256 {} instead of {}), so it was removed; {}",
                               file.name, got.sha256, file.sha256, then_what(when));
        return util::failf("the depth model's {} has changed (SHA-256 {} instead of {}), so it was removed; {}",
                           file.name, got.sha256, file.sha256, then_what(when));
    }
    return {};
}

util::Status download_model(const ModelSource& source, const fs::path& dir, const std::atomic<bool>& cancel,
                            const ModelProgress& progress)
{
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(util::error_from(ec).context("creating " + dir.string()));
    auto http = net::HttpClient::create(download_options());
    if (!http) return std::unexpected(std::move(http.error()));
    for (const ModelFile& file : source.files) {
        if (cancel.load()) return util::fail("cancelled");
        // What an earlier setup fetched intact is not fetched again.
        auto print = fingerprint(dir / file.name);
        // A file that can't be read is treated like one that differs: it is fetched again, and the
        // rename puts the new copy in its place.
        if (print && intact(*print, file)) continue;
        if (auto fetched = fetch_file(*http, source, file, dir, cancel, progress); !fetched) return fetched;
    }
    // Reads every file again from disk, including those skipped above, so success means the whole
    // set matched.
    return check_model(dir, source.files, ModelCheck::Downloaded);
}

} // namespace depthgen
