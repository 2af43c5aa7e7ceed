/*
 * Opens files for reading, mapping and writing while refusing pipes, folders, sockets and devices,
 * with a byte limit on what is read or mapped. Both open functions pass their descriptor through
 * one type check made on the open file itself, so the path cannot come to name something else
 * between the check and the use. Ownership of a descriptor travels with it: a helper that is
 * handed one closes it on failure, and the read and write loops close it on success too.
 */
#include "util/fs.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "util/text.hpp"

namespace util {

namespace {

// A path that ends in a slash has no filename and is shown whole. File names may hold arbitrary
// bytes, hence the conversion.
std::string shown_name(const std::filesystem::path& path)
{
    const std::filesystem::path name = path.filename();
    return to_valid_utf8(name.empty() ? path.native() : name.native());
}

// 1000-based, whole units: what a user compares with the sizes the launcher shows elsewhere.
std::string size_words(std::uint64_t bytes)
{
    if (bytes < 1000) return fmt::format("{} B", bytes);
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // Moves up from 999.5, where rounding would already show 1000: 999,600 bytes are 999.6 KB and
    // come out as "1 MB". TB is the last unit, so larger sizes only grow in number.
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    return fmt::format("{} {}", static_cast<std::uint64_t>(std::llround(value)), units[unit]);
}

std::unexpected<Error> refuse_kind(const std::filesystem::path& path, mode_t mode)
{
    const char* kind = nullptr;
    if (S_ISFIFO(mode)) kind = "a named pipe";
    else if (S_ISDIR(mode)) kind = "a folder";
    else if (S_ISSOCK(mode)) kind = "a socket";
    else if (S_ISCHR(mode) || S_ISBLK(mode)) kind = "a device";
    if (!kind) return failf("{} isn't a regular file", shown_name(path));
    return failf("{} is {}, not a regular file", shown_name(path), kind);
}

std::string too_big_sentence(const std::filesystem::path& path, std::uint64_t size, std::uint64_t max_bytes)
{
    return fmt::format("{} is too big to be read ({}; at most {})", shown_name(path), size_words(size),
                       size_words(max_bytes));
}

// Makes an open descriptor of a regular file blocking again; anything else is closed and refused.
Result<int> keep_if_regular(int fd, const std::filesystem::path& path)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return fail_errno(err);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse_kind(path, info.st_mode);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        ::close(fd);
        return fail_errno(err);
    }
    return fd;
}

// Reads to the end and closes the descriptor; `over` tells a read stopped past `max_bytes`.
Result<std::string> read_capped(int fd, std::uint64_t max_bytes, std::uint64_t reserve, bool& over)
{
    over = false;
    std::string out;
    // The size is only a hint: reading goes on to the real end, and the limit caps what is set
    // aside up front.
    out.reserve(static_cast<std::size_t>(std::min(reserve, max_bytes)));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A signal came before any data did; nothing is lost by asking again.
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail_errno(err);
        }
        if (n == 0) break;
        // Checked before appending, so `out` never outgrows the limit, while exactly `max_bytes`
        // still passes. With a limit of 100,000, a read of 65,536 fits and a further 40,000 would
        // make 105,536 and stops it.
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            // Lets callers tell this from a failed read and put their own sentence in place of the
            // short one.
            over = true;
            return fail("too big");
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

} // namespace

Result<std::string> read_to_end(int fd, std::uint64_t max_bytes)
{
    bool over = false;
    auto bytes = read_capped(fd, max_bytes, 0, over);
    if (over) return failf("the file holds more than {}", size_words(max_bytes));
    return bytes;
}

Result<int> open_for_reading(const std::filesystem::path& path, Links links)
{
    // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer for ever.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // This refuses a link only as the last part of the path; links among its folders are still
    // followed.
    if (links == Links::Refuse) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return fail_errno(errno);
    return keep_if_regular(fd, path);
}

Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes, Links links)
{
    auto fd = open_for_reading(path, links);
    if (!fd) return std::unexpected(std::move(fd.error()));
    struct stat info {};
    // If fstat fails, the size counts as 0: the early refusal is skipped, but read_capped still
    // holds the limit.
    const std::uint64_t size = ::fstat(*fd, &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (size > max_bytes) {
        ::close(*fd);
        return fail(too_big_sentence(path, size, max_bytes));
    }
    bool over = false;
    auto bytes = read_capped(*fd, max_bytes, size, over);
    // The file grew while it was read: it is refused all the same.
    if (over) return failf("{} is too big to be read (more than {})", shown_name(path), size_words(max_bytes));
    return bytes;
}

Result<MappedFile> map_file(const std::filesystem::path& path, std::uint64_t max_bytes)
{
    auto fd = open_for_reading(path);
    if (!fd) return std::unexpected(std::move(fd.error()));
    struct stat info {};
    if (::fstat(*fd, &info) != 0) {
        const int err = errno;
        ::close(*fd);
        return fail_errno(err);
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > max_bytes) {
        ::close(*fd);
        return fail(too_big_sentence(path, size, max_bytes));
    }
    if (size == 0) {
        ::close(*fd);
        // mmap rejects a length of zero, so an empty file yields an empty MappedFile with no
        // mapping behind it.
        return MappedFile{};
    }
    // A private mapping is copy-on-write: the bytes can be changed in memory without reaching the
    // file, and a read-only descriptor is enough for it.
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_PRIVATE, *fd, 0);
    const int err = errno;
    ::close(*fd); // the mapping keeps the file
    if (mapped == MAP_FAILED) return fail_errno(err);
    const auto length = static_cast<std::size_t>(size);
    // munmap needs the length, so the deleter carries it; the mapping goes with the last copy of
    // the pointer.
    std::shared_ptr<unsigned char> data(static_cast<unsigned char*>(mapped),
                                        [length](unsigned char* p) { ::munmap(p, length); });
    return MappedFile{std::move(data), length};
}

Status write_to_end(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    // write may take less than it was given, so each turn goes on from `done`: 4,096 of 10,000
    // bytes written leaves 5,904 for the next call.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail_errno(err);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result decides success too.
    if (::close(fd) != 0) return fail_errno(errno);
    return {};
}

Result<int> open_for_writing(const std::filesystem::path& path)
{
    // A named pipe without a reader fails with ENXIO instead of waiting for one; one with a
    // reader opens and is refused by its type.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        const int err = errno;
        struct stat info {};
        // There is no descriptor to ask here, so the path is looked up just to word the refusal;
        // if that finds nothing to name, the system's own text stands.
        if (err == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            return refuse_kind(path, info.st_mode);
        return fail_errno(err);
    }
    return keep_if_regular(fd, path);
}

Status write_file(const std::filesystem::path& path, std::string_view bytes)
{
    auto fd = open_for_writing(path);
    if (!fd) return std::unexpected(std::move(fd.error()));
    // Opening has already emptied the file, so a failure midway leaves only the bytes written
    // until then.
    return write_to_end(*fd, bytes);
}

Error error_from(const std::error_code& ec)
{
    // Numbers of these two categories are errno values here, which from_errno can word; in another
    // category the same number means something else, so only its message is kept.
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        return Error::from_errno(ec.value());
    return Error(ec.message());
}

} // namespace util
