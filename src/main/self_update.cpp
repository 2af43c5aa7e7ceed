#include "main/self_update.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

#include <fcntl.h>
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

constexpr std::size_t chunk_size = 256 * 1024;

// Held while the program file is replaced, so two workers never swap it at once.
std::mutex self_update_lock;

fs::path sibling(const fs::path& program, const char* name) { return program.parent_path() / name; }

util::Status write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return util::fail_errno(errno);
        }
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
    const std::uint64_t length = body.content_length.value_or(0);
    for (;;) {
        auto n = body.read(buffer);
        if (!n) return std::unexpected(std::move(n.error()));
        if (*n == 0) break;
        if (auto w = write_all(fd, buffer.data(), *n); !w) return w;
        digest.update(std::string_view(buffer.data(), *n));
        count += *n;
        if (length > 0 && !cancel.load() && progress)
            progress(static_cast<float>(count) / static_cast<float>(length));
        if (cancel.load()) return std::unexpected(install::cancelled());
    }
    auto actual = digest.finish();
    return gitlab::verify_sha256(util::to_hex(actual), sha256, file);
}

} // namespace

std::optional<fs::path> program_path(const fs::path& exe)
{
    std::error_code ec;
    auto canonical = fs::canonical(exe, ec);
    if (ec) return std::nullopt;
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
    auto exe = launcher_exe();
    if (!exe) return;
    std::error_code ec;
    fs::remove(sibling(*exe, ".ovra-launcher-old"), ec);
}

std::optional<std::string> self_update_blocker(const fs::path& program)
{
    const std::string& text = program.native();
    if (text.starts_with("/Volumes/"))
        return "Running from the disk image. Drag Ovra Launcher to Applications to enable updates.";
    if (text.find("/AppTranslocation/") != std::string::npos)
        return "macOS is running this copy from a temporary location. Move Ovra Launcher to Applications with "
               "Finder, then open it from there to enable updates.";
    if (!program.has_parent_path()) return std::nullopt;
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
    if (fd < 0) return std::unexpected(util::Error::from_errno(errno, fmt::format("creating {}", file.string())));
    auto result = stream_to(fd, body, file, sha256, cancel, progress);
    if (::close(fd) != 0 && result) result = util::fail_errno(errno);
    if (!result) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return result;
}

util::Status replace_program(const fs::path& downloaded, const fs::path& temp, const fs::path& program,
                             const std::atomic<bool>& cancel)
{
    std::lock_guard lock(self_update_lock);
    if (cancel.load()) return std::unexpected(install::cancelled());

    fs::path source = downloaded;
    if (!util::ascii_iequals(downloaded.extension().native(), ".exe")) {
        const fs::path unpacked = temp / "unpacked";
        if (auto done = install::unpack_archive(downloaded, unpacked); !done) return done;
        auto picked = install::pick_program(unpacked, "ovra-launcher", install::ProgramSearch::General);
        if (!picked) return util::fail("no ovra-launcher program in the update");
        source = *picked;
    }
    if (!program.has_parent_path()) return util::fail("program has no parent dir");

    const fs::path fresh = sibling(program, ".ovra-launcher-new");
    const fs::path old = sibling(program, ".ovra-launcher-old");
    std::error_code ec;
    fs::remove(old, ec);

    fs::remove(fresh, ec); // a leftover of an earlier attempt, possibly not ours to write through
    fs::copy_file(source, fresh, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(util::error_from(ec).context("copying the new version"));
    if (auto made = install::make_executable(fresh); !made) return made;

    fs::rename(program, old, ec);
    if (ec) return std::unexpected(util::error_from(ec).context(fmt::format("moving {} aside", program.string())));
    fs::rename(fresh, program, ec);
    if (ec) {
        auto error = util::error_from(ec).context("moving the new version into place");
        std::error_code ignored;
        fs::rename(old, program, ignored);
        fs::remove(fresh, ignored);
        return std::unexpected(std::move(error));
    }
    return {};
}

util::Status download_launcher_update(const gitlab::GitlabClient& client, const gitlab::Build& build,
                                      const fs::path& program, const std::atomic<bool>& cancel,
                                      const UpdateProgress& progress)
{
    // Downloaded code replaces the launcher itself: never without a digest to check it against.
    if (!build.sha256 || util::trim(*build.sha256).empty())
        return util::failf("the launcher update {} has no SHA-256 checksum, so it wasn't installed", build.version);
    if (auto ok = install::check_file_name(build.file_name); !ok) return ok;

    static std::atomic<unsigned long long> counter{0};
    auto temp = install::make_private_temp_dir(
        fmt::format("ovra-launcher-self-{}-{}", static_cast<long>(::getpid()), counter++));
    if (!temp) return std::unexpected(std::move(temp.error()));
    const fs::path file = *temp / build.file_name;

    auto result = [&]() -> util::Status {
        auto reply = client.get(build.url);
        if (!reply) return std::unexpected(std::move(reply.error()));
        if (!*reply) return util::failf("GET {}: 404 Not Found", build.url);
        net::Response& response = **reply;
        UpdateBody body{response.content_length(),
                        [&](std::span<char> out) { return response.read(out); }};
        if (auto saved = save_update(body, file, *build.sha256, cancel, progress); !saved) return saved;
        return replace_program(file, *temp, program, cancel);
    }();
    install::remove_quietly(*temp);
    return result;
}

void relaunch(const fs::path& program)
{
    (void)platform::command(program.string()).spawn();
    std::fflush(nullptr);
    // Other threads may still run: end at once instead of running static destructors under them.
    ::_exit(0);
}

ProgressReader::ProgressReader(Report report, std::string first, std::string second, std::size_t part,
                               std::size_t parts, std::uint64_t total, Read inner)
    : report_(std::move(report)), first_(std::move(first)), second_(std::move(second)), part_(part),
      parts_(parts == 0 ? 1 : parts), total_(total == 0 ? 1 : total), inner_(std::move(inner))
{
}

util::Result<std::size_t> ProgressReader::read(std::span<char> buffer)
{
    auto n = inner_(buffer);
    if (!n) return n;
    done_ += *n;
    const float fraction = (static_cast<float>(done_) / static_cast<float>(total_) + static_cast<float>(part_)) /
                           static_cast<float>(parts_);
    if (report_) report_(first_, second_, fraction);
    return n;
}

} // namespace launcher
