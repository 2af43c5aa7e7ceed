#include "install/unpack.hpp"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>

#include "install/files.hpp"
#include "install/names.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace install {

namespace fs = std::filesystem;

namespace {

// Large reads keep the decoder busy instead of the system-call path. The ZIP reader seeks to
// every entry and refills its buffer there, so a smaller block spares re-reading small entries.
constexpr std::size_t read_block = 1 << 20;
constexpr std::size_t zip_read_block = 64 << 10;

// What a build may unpack to: this many times its own size plus the margin the low-disk guard
// keeps free, and never more than the destination disk has free when the unpack starts. Real
// builds stay far below the ratio; a deflate bomb (up to about 1000 to 1) does not.
constexpr std::uint64_t expansion_ratio = 100;
constexpr std::uint64_t expansion_margin = 200'000'000;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b)
{
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
    return a * b;
}

// "999 B", "12.3 MB": 1000-based, as the storage page writes sizes.
std::string size_text(std::uint64_t bytes)
{
    static constexpr const char* units[] = {"B", "KB", "MB", "GB", "TB"};
    if (bytes < 1000) return fmt::format("{} B", bytes);
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < std::size(units)) {
        value /= 1000.0;
        ++unit;
    }
    return fmt::format("{:.1f} {}", value, units[unit]);
}

// The bytes an unpack may put on the disk, checked against what its entries declare before
// anything is written and against what is written as it goes.
class Budget {
public:
    Budget(std::uint64_t archive_bytes, std::optional<std::uint64_t> free_bytes)
        : archive_bytes_(archive_bytes), ratio_limit_(saturating_add(saturating_mul(archive_bytes, expansion_ratio),
                                                                     expansion_margin)),
          free_bytes_(free_bytes)
    {
    }

    util::Status declare(std::int64_t size)
    {
        if (size > 0) declared_ = saturating_add(declared_, static_cast<std::uint64_t>(size));
        return check(declared_);
    }
    util::Status wrote(std::size_t size)
    {
        written_ = saturating_add(written_, size);
        return check(written_);
    }
    // A write failed with this error number.
    void write_failed(int err) { disk_full_ = disk_full_ || is_disk_full_errno(err); }
    // Whether the unpack stopped for want of space, by this budget or a failed write.
    bool disk_full() const { return disk_full_; }

private:
    static bool is_disk_full_errno(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

    util::Status check(std::uint64_t bytes)
    {
        if (bytes > ratio_limit_)
            return util::failf("the build unpacks to more than {}, far more than a {} download can hold; the launcher "
                               "refused it as a possible archive bomb",
                               size_text(ratio_limit_), size_text(archive_bytes_));
        if (free_bytes_ && bytes > *free_bytes_) {
            disk_full_ = true;
            return util::failf("the disk is full: the build needs more than {} unpacked, but only {} is free",
                               size_text(bytes), size_text(*free_bytes_));
        }
        return {};
    }

    std::uint64_t archive_bytes_;
    std::uint64_t ratio_limit_;
    std::optional<std::uint64_t> free_bytes_;
    std::uint64_t declared_ = 0;
    std::uint64_t written_ = 0;
    bool disk_full_ = false;
};

std::optional<std::uint64_t> free_space(int dir_fd)
{
    struct statvfs info {};
    if (::fstatvfs(dir_fd, &info) != 0) return std::nullopt;
    std::uint64_t block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return saturating_mul(block, info.f_bavail);
}

bool disk_full(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

util::Error write_error(int err, std::string_view name, std::string detail)
{
    return write_failure(err, name, std::move(detail));
}

util::Error writer_error(archive* out, std::string_view name)
{
    const char* text = archive_error_string(out);
    return write_error(archive_errno(out), name, text ? text : "");
}

// Everything written below the folder reaches the disk, and any late write error (a full or
// failing disk found at write-back) is reported, before the unpack counts as done.
util::Status flush_folder(int dir_fd)
{
    if (::syncfs(dir_fd) != 0) return std::unexpected(write_error(errno, "the unpacked build", ""));
    return {};
}

// The name as it lands on the disk must be valid UTF-8: the launcher records installed paths in
// its state file, which holds only UTF-8 text.
util::Status check_name_text(std::string_view name)
{
    if (util::is_valid_utf8(name)) return {};
    return util::failf("the build holds a file name that isn't valid UTF-8 ({}), which the launcher can't record",
                       util::to_valid_utf8(name));
}

bool is_special_file(unsigned type)
{
    return type == AE_IFCHR || type == AE_IFBLK || type == AE_IFIFO || type == AE_IFSOCK;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release()
    {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

struct ReadArchive {
    archive* a = archive_read_new();
    ~ReadArchive() { archive_read_free(a); }
};

struct DiskWriter {
    archive* a = archive_write_disk_new();
    ~DiskWriter() { archive_write_free(a); }
};

util::Error archive_error(archive* a)
{
    const char* text = archive_error_string(a);
    if (text && *text) return util::Error(text);
    int err = archive_errno(a);
    return err > 0 ? util::Error::from_errno(err) : util::Error("the archive couldn't be read");
}

const char* entry_name(archive_entry* entry)
{
    const char* name = archive_entry_pathname_utf8(entry);
    if (!name) name = archive_entry_pathname(entry);
    return name ? name : "";
}

// A link entry whose target is absolute or climbs above the destination, judged by its text.
bool link_escapes(std::string_view entry, std::string_view target)
{
    if (target.starts_with('/')) return true;
    auto parts = [](std::string_view text) {
        std::vector<std::string_view> out;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = std::min(text.find('/', start), text.size());
            auto part = text.substr(start, end - start);
            if (!part.empty() && part != ".") out.push_back(part);
            start = end + 1;
        }
        return out;
    };
    auto entry_parts = parts(entry);
    long depth = static_cast<long>(entry_parts.size()) - 1;
    for (auto part : parts(target)) {
        depth += part == ".." ? -1 : 1;
        if (depth < 0) return true;
    }
    return false;
}

enum class Kind { Zip, TarGz };

// Writes every entry of the opened archive through libarchive's disk writer. Entry paths are
// relative to the calling thread's working folder. The disk writer reports a failed write as a
// mere warning, so anything short of ARCHIVE_OK from it stops the unpack.
util::Status write_entries(archive* in, Budget& budget)
{
    DiskWriter out;
    // No ARCHIVE_EXTRACT_PERM: modes get the umask and lose their setuid, setgid and sticky bits.
    archive_write_disk_set_options(out.a, ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS |
                                              ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    auto write_failed = [&](std::string_view name) -> util::Status {
        budget.write_failed(archive_errno(out.a));
        return std::unexpected(writer_error(out.a, name));
    };

    for (;;) {
        archive_entry* entry = nullptr;
        int r = archive_read_next_header(in, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return std::unexpected(archive_error(in));
        const char* disk_name = archive_entry_pathname(entry);
        if (auto ok = check_name_text(disk_name ? disk_name : entry_name(entry)); !ok) return ok;
        const unsigned type = archive_entry_filetype(entry);
        // Device nodes, FIFOs and sockets have no place in a build, and a root launcher would make them.
        if (!archive_entry_hardlink(entry) && is_special_file(type))
            return util::failf("{} is a device, FIFO or socket, which the launcher doesn't install",
                               util::to_valid_utf8(entry_name(entry)));
        if (archive_entry_size_is_set(entry) != 0)
            if (auto ok = budget.declare(archive_entry_size(entry)); !ok) return ok;
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target) target = "";
            if (link_escapes(entry_name(entry), target))
                return util::failf("unsafe link {} -> {}", entry_name(entry), target);
        }
        if (archive_write_header(out.a, entry) != ARCHIVE_OK) {
            if (disk_full(archive_errno(out.a))) return write_failed(entry_name(entry));
            auto error = archive_error(out.a);
            return std::unexpected(std::move(error.context(entry_name(entry))));
        }
        if (archive_entry_size_is_set(entry) == 0 || archive_entry_size(entry) > 0) {
            for (;;) {
                const void* block = nullptr;
                std::size_t size = 0;
                la_int64_t offset = 0;
                r = archive_read_data_block(in, &block, &size, &offset);
                if (r == ARCHIVE_EOF) break;
                if (r < ARCHIVE_WARN) return std::unexpected(archive_error(in));
                if (auto ok = budget.wrote(size); !ok) return ok;
                if (archive_write_data_block(out.a, block, size, offset) != ARCHIVE_OK)
                    return write_failed(entry_name(entry));
            }
        }
        if (archive_write_finish_entry(out.a) != ARCHIVE_OK) return write_failed(entry_name(entry));
    }
    // Closing applies the folder modes that were held back until the folders were filled.
    if (archive_write_close(out.a) != ARCHIVE_OK) return write_failed("the unpacked build");
    return {};
}

// The archive on `fd`, read through libarchive's own file reader.
util::Status extract_entries(int fd, Kind kind, Budget& budget)
{
    ReadArchive in;
    if (kind == Kind::Zip) {
        // The seekable reader takes names and Unix modes from the central directory; the
        // streaming one would lose the execute bits the program search depends on.
        archive_read_support_format_zip_seekable(in.a);
    } else {
        archive_read_support_filter_gzip(in.a);
        archive_read_support_format_tar(in.a);
    }
    if (archive_read_open_fd(in.a, fd, kind == Kind::Zip ? zip_read_block : read_block) != ARCHIVE_OK)
        return std::unexpected(archive_error(in.a));
    return write_entries(in.a, budget);
}

// libarchive resolves entry paths against the working folder, and NOABSOLUTEPATHS forbids
// prefixing them with the destination. A thread of its own with a private working folder
// (unshare(CLONE_FS)) lets every thread of the launcher unpack at once without chdir races. The
// umask is private to that thread too, so the disk writer's brief umask(0) while it reads the
// umask cannot leak into files other threads create meanwhile. `beside` runs on the calling
// thread meanwhile (the receiving end of a build that arrives) and must not throw: the unpacking
// thread may wait for it. `ended` is told the outcome on the unpacking thread as its last act,
// however it ends.
util::Status extract_in_folder(int dir_fd, const std::function<util::Status()>& extract,
                               const std::function<void()>& beside = {},
                               const std::function<void(const util::Status&)>& ended = {})
{
    util::Status result = util::fail("the unpack didn't run");
    // Joined on every way out of this function: a thread destroyed while joinable ends the process.
    std::jthread worker;
    try {
        worker = std::jthread([&] {
            try {
                if (::unshare(CLONE_FS) != 0)
                    result = std::unexpected(util::Error::from_errno(errno, "giving the unpack its own working folder"));
                else if (::fchdir(dir_fd) != 0)
                    result = std::unexpected(util::Error::from_errno(errno, "entering the destination folder"));
                else
                    result = extract();
            } catch (const std::exception& e) {
                result = util::fail(e.what());
            } catch (...) {
                result = util::fail("the unpack failed");
            }
            if (ended) ended(result);
        });
    } catch (const std::system_error& e) {
        return util::failf("starting the unpack: {}", e.what());
    }
    if (beside) beside();
    worker.join();
    return result;
}

bool inside(const fs::path& path, const fs::path& root)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return true;
}

// The disk writer never follows a link while it writes, but it stores link targets as they
// come. Every link left in the tree must resolve inside it.
util::Status check_links(const fs::path& root)
{
    std::error_code ec;
    fs::path real_root = fs::canonical(root, ec);
    if (ec) return std::unexpected(util::error_from(ec));
    for (auto it = fs::recursive_directory_iterator(real_root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code lec;
        if (!it->is_symlink(lec)) continue;
        fs::path target = fs::read_symlink(it->path(), lec);
        fs::path resolved = fs::weakly_canonical(it->path(), lec);
        if (lec || target.is_absolute() || !inside(resolved, real_root))
            return util::failf("unsafe link {} -> {}", it->path().lexically_relative(real_root).string(),
                               target.string());
    }
    if (ec) return std::unexpected(util::error_from(ec));
    return {};
}

util::Status write_all(int fd, std::string_view name, const char* data, std::size_t size, std::int64_t offset)
{
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(write_error(errno, name, ""));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return {};
}

// The installer's payload as an archive of its own: positions count from the range's start.
struct RangeStream {
    int fd = -1;
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    std::vector<char> buffer = std::vector<char>(read_block);
};

la_ssize_t range_read(archive* a, void* data, const void** out)
{
    auto* s = static_cast<RangeStream*>(data);
    std::uint64_t want = std::min<std::uint64_t>(s->buffer.size(), s->size - s->pos);
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::pread(s->fd, s->buffer.data() + got, want - got, static_cast<off_t>(s->base + s->pos + got));
        if (n < 0) {
            if (errno == EINTR) continue;
            archive_set_error(a, errno, "reading the installer");
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    s->pos += got;
    *out = s->buffer.data();
    return static_cast<la_ssize_t>(got);
}

la_int64_t range_seek(archive* a, void* data, la_int64_t offset, int whence)
{
    auto* s = static_cast<RangeStream*>(data);
    la_int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<la_int64_t>(s->pos)
                                                                   : static_cast<la_int64_t>(s->size);
    la_int64_t target = from + offset;
    if (target < 0 || static_cast<std::uint64_t>(target) > s->size) {
        archive_set_error(a, EINVAL, "seek outside the installer's app archive");
        return ARCHIVE_FATAL;
    }
    s->pos = static_cast<std::uint64_t>(target);
    return target;
}

la_int64_t range_skip(archive*, void* data, la_int64_t request)
{
    auto* s = static_cast<RangeStream*>(data);
    if (request <= 0) return 0;
    std::uint64_t step = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), s->size - s->pos);
    s->pos += step;
    return static_cast<la_int64_t>(step);
}

// Blocks of an arriving build on their way from the receiving thread to the unpacking one: the
// receiver fills free blocks and hands them over in order, the unpacker gives each back once
// libarchive has done with it (at its next read). A few megabytes in all, whatever the size.
class BlockPipe {
public:
    struct Filled {
        std::vector<char>* block = nullptr;
        std::size_t size = 0;
    };

    BlockPipe(std::size_t count, std::size_t size) : storage_(count, std::vector<char>(size))
    {
        for (auto& block : storage_) free_.push_back(&block);
    }

    // The receiver's next block to fill; none once the unpacker reads no more.
    std::vector<char>* free_block()
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return !free_.empty() || stopped_; });
        if (stopped_) return nullptr;
        std::vector<char>* block = free_.front();
        free_.pop_front();
        return block;
    }
    void put(std::vector<char>* block, std::size_t size)
    {
        {
            std::lock_guard lock(mutex_);
            full_.push_back({block, size});
        }
        data_.notify_one();
    }
    // No more blocks come: the body's end, or (failed) the receiver's failure.
    void close(bool failed)
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            failed_ = failed;
        }
        data_.notify_one();
    }
    // Whether the unpacker, having stopped, still wants the body read to its end.
    bool rest_matters() const
    {
        std::lock_guard lock(mutex_);
        return rest_matters_;
    }

    // The unpacker's next block, the previous one given back; none at the end or after the
    // receiver's failure (failed() tells which).
    const Filled* next()
    {
        std::unique_lock lock(mutex_);
        if (current_.block) {
            free_.push_back(current_.block);
            current_ = {};
            room_.notify_one();
        }
        data_.wait(lock, [&] { return !full_.empty() || closed_; });
        if (failed_ || full_.empty()) return nullptr;
        current_ = full_.front();
        full_.pop_front();
        return &current_;
    }
    bool failed() const
    {
        std::lock_guard lock(mutex_);
        return failed_;
    }
    // The unpacker reads no more (its archive ended, or it failed).
    void stop_reading(bool rest_matters)
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            rest_matters_ = rest_matters;
        }
        room_.notify_all();
    }

private:
    std::vector<std::vector<char>> storage_;
    mutable std::mutex mutex_;
    std::condition_variable room_; // a free block, or the unpacker stopped
    std::condition_variable data_; // a full block, or the receiver closed
    std::deque<std::vector<char>*> free_;
    std::deque<Filled> full_;
    Filled current_;
    bool closed_ = false, failed_ = false, stopped_ = false, rest_matters_ = true;
};

// What the HTTP body is read in, as the download's progress counts it.
constexpr std::size_t arriving_block = 256 * 1024;
constexpr std::size_t arriving_blocks = 16;

la_ssize_t pipe_read(archive* a, void* data, const void** out)
{
    auto* pipe = static_cast<BlockPipe*>(data);
    const BlockPipe::Filled* filled = pipe->next();
    if (!filled) {
        if (!pipe->failed()) return 0;
        // The receiver's own failure is the one reported.
        archive_set_error(a, ECANCELED, "the download stopped");
        return -1;
    }
    *out = filled->block->data();
    return static_cast<la_ssize_t>(filled->size);
}

util::Status extract_arriving(BlockPipe& pipe, Budget& budget)
{
    ReadArchive in;
    archive_read_support_filter_gzip(in.a);
    archive_read_support_format_tar(in.a);
    if (archive_read_open(in.a, &pipe, nullptr, pipe_read, nullptr) != ARCHIVE_OK)
        return std::unexpected(archive_error(in.a));
    return write_entries(in.a, budget);
}

} // namespace

util::Status unpack_archive(const fs::path& file, const fs::path& dest)
{
    std::string name = lowered_path(file);
    auto opened = open_regular_file(file);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Fd fd(*opened);

    Kind kind;
    if (name.ends_with(".zip"))
        kind = Kind::Zip;
    else if (name.ends_with(".tar.gz") || name.ends_with(".tgz"))
        kind = Kind::TarGz;
    else
        return util::failf("don't know how to unpack {}", file.string());

    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) return std::unexpected(util::error_from(ec));
    Fd dir(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return std::unexpected(util::Error::from_errno(errno, fmt::format("opening {}", dest.string())));

    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return std::unexpected(util::Error::from_errno(errno, fmt::format("opening {}", file.string())));
    Budget budget(static_cast<std::uint64_t>(st.st_size), free_space(dir.get()));
    auto extract = [&] { return extract_entries(fd.get(), kind, budget); };
    if (auto extracted = extract_in_folder(dir.get(), extract); !extracted) return extracted;
    if (auto flushed = flush_folder(dir.get()); !flushed) return flushed;
    return check_links(dest);
}

bool unpacks_while_arriving(const fs::path& name)
{
    const std::string lowered = lowered_path(name);
    return lowered.ends_with(".tar.gz") || lowered.ends_with(".tgz");
}

util::Status unpack_arriving_archive(const BodyRead& read, std::uint64_t length, const fs::path& dest)
{
    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) return std::unexpected(util::error_from(ec));
    Fd dir(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return std::unexpected(util::Error::from_errno(errno, fmt::format("opening {}", dest.string())));

    Budget budget(length, free_space(dir.get()));
    BlockPipe pipe(arriving_blocks, arriving_block);
    util::Status received;
    auto receive = [&] {
        // However the receiving ends, the pipe is closed: the unpacker waits for that.
        try {
            std::vector<char> spare; // what is read after the unpacker has stopped
            for (;;) {
                std::vector<char>* block = pipe.free_block();
                if (!block) {
                    // A full disk is the answer whatever the rest holds; otherwise the rest is
                    // read, so that a short or corrupt download is told as such.
                    if (!pipe.rest_matters()) break;
                    if (spare.empty()) spare.resize(arriving_block);
                    block = &spare;
                }
                util::Result<std::size_t> n = read(std::span<char>(block->data(), block->size()));
                if (!n) {
                    received = std::unexpected(std::move(n.error()));
                    break;
                }
                if (*n == 0) break;
                if (block != &spare) pipe.put(block, *n);
            }
        } catch (const std::exception& e) {
            received = util::fail(e.what());
        } catch (...) {
            received = util::fail("receiving the build failed");
        }
        pipe.close(!received);
    };
    auto extract = [&] { return extract_arriving(pipe, budget); };
    auto ended = [&](const util::Status&) { pipe.stop_reading(!budget.disk_full()); };
    auto extracted = extract_in_folder(dir.get(), extract, receive, ended);
    if (!received) return received;
    if (!extracted) return extracted;
    if (auto flushed = flush_folder(dir.get()); !flushed) return flushed;
    return check_links(dest);
}

util::Status unpack_installer_archive(std::uint64_t offset, std::uint64_t size, const fs::path& file,
                                      const fs::path& dest)
{
    auto opened = open_regular_file(file);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Fd fd(*opened);

    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) return std::unexpected(util::error_from(ec));
    Fd dir(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return std::unexpected(util::Error::from_errno(errno, fmt::format("opening {}", dest.string())));
    Budget budget(size, free_space(dir.get()));

    RangeStream stream;
    stream.fd = fd.get();
    stream.base = offset;
    stream.size = size;

    ReadArchive in;
    archive_read_support_format_7zip(in.a);
    archive_read_set_read_callback(in.a, range_read);
    archive_read_set_seek_callback(in.a, range_seek);
    archive_read_set_skip_callback(in.a, range_skip);
    archive_read_set_callback_data(in.a, &stream);
    if (archive_read_open1(in.a) != ARCHIVE_OK)
        return std::unexpected(archive_error(in.a).context("reading the installer's app archive"));

    const char* unpacking = "unpacking the installer's app archive";
    for (;;) {
        archive_entry* entry = nullptr;
        int r = archive_read_next_header(in.a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) return std::unexpected(archive_error(in.a).context(unpacking));

        ArchiveEntry item{entry_name(entry), archive_entry_filetype(entry) == AE_IFDIR};
        if (!item.is_dir && archive_entry_size_is_set(entry) != 0)
            if (auto ok = budget.declare(archive_entry_size(entry)); !ok)
                return std::unexpected(std::move(ok.error().context(unpacking)));
        EntryData data = [&]() -> util::Result<DataBlock> {
            const void* block = nullptr;
            std::size_t n = 0;
            la_int64_t at = 0;
            int rr = archive_read_data_block(in.a, &block, &n, &at);
            if (rr == ARCHIVE_EOF) return DataBlock{};
            if (rr < ARCHIVE_WARN) return std::unexpected(archive_error(in.a));
            if (auto ok = budget.wrote(n); !ok) return std::unexpected(std::move(ok.error()));
            return DataBlock{{static_cast<const char*>(block), n}, at};
        };
        if (auto written = unpack_7z_entry(dest, item, data); !written)
            return std::unexpected(std::move(written.error().context(unpacking)));
    }
    if (auto flushed = flush_folder(dir.get()); !flushed) return std::unexpected(std::move(flushed.error()));
    return {};
}

util::Status unpack_7z_entry(const fs::path& dest, const ArchiveEntry& entry, const EntryData& data)
{
    if (auto ok = check_name_text(entry.name); !ok) return ok;
    auto parts = safe_path_parts(entry.name);
    if (!parts) return util::failf("unsafe path {}", entry.name);
    fs::path target = dest;
    for (const auto& part : *parts) target /= part;

    std::error_code ec;
    if (entry.is_dir) {
        fs::create_directories(target, ec);
        if (ec) return std::unexpected(util::error_from(ec));
        return {};
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(util::error_from(ec));
    // This writer never makes links, so O_NOFOLLOW only guards against a tree changed under us.
    Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (fd.get() < 0) {
        if (disk_full(errno)) return std::unexpected(write_error(errno, entry.name, ""));
        return util::fail_errno(errno);
    }
    for (;;) {
        auto block = data();
        if (!block) return std::unexpected(std::move(block.error()));
        if (block->bytes.empty()) break;
        if (auto w = write_all(fd.get(), entry.name, block->bytes.data(), block->bytes.size(), block->offset); !w)
            return w;
    }
    if (::close(fd.release()) != 0) return std::unexpected(write_error(errno, entry.name, ""));
    return {};
}

std::optional<std::vector<std::string>> safe_path_parts(std::string_view name)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(start, end - start);
        if (part == ".." || part.find(':') != std::string_view::npos) return std::nullopt;
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    if (parts.empty()) return std::nullopt;
    return parts;
}

} // namespace install
