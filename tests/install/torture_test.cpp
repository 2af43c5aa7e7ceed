// Hostile builds and a full disk against the real install road: the install worker with real
// archive files, updating an installed version. Whatever goes wrong, the worker reports the error
// (so the launcher keeps its record of the old version) and the old version stays complete.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "archive_fixtures.hpp"
#include "install/nsis.hpp"
#include "install/unpack.hpp"
#include "install/worker.hpp"
#include "util/text.hpp"

namespace {

namespace fs = std::filesystem;
using fixture::Entry;
using fixture::Format;

const std::vector<Entry> old_build{Entry::exe("bin/game", "v1"), Entry::file("data/a.txt", "alpha")};
const std::map<std::string, std::string> old_tree{
    {"game", "d"}, {"game/bin", "d"}, {"game/bin/game", "v1"}, {"game/data", "d"}, {"game/data/a.txt", "alpha"}};

struct Installer {
    test::TempDir dir;
    test::ScopedEnv tmpdir{"TMPDIR", (dir / "tmp").string()};
    fs::path apps = dir / "apps";
    fs::path builds = dir / "builds";
    Installer()
    {
        fs::create_directories(dir / "tmp");
        fs::create_directories(apps);
        fs::create_directories(builds);
    }

    fs::path make(const std::string& name, Format format, const std::vector<Entry>& entries) const
    {
        fs::path file = builds / name;
        fixture::write_archive(file, format, entries);
        return file;
    }

    // One install job with the file as its download; the worker's final report.
    util::Result<fs::path> install(const fs::path& file) const
    {
        std::atomic<bool> cancel{false};
        std::optional<util::Result<fs::path>> result;
        install::run_install_job(
            {apps, "game", file.filename().string()},
            [&](const fs::path& to) -> util::Status {
                fs::copy_file(file, to);
                return {};
            },
            cancel, {{}, [&](util::Result<fs::path> r) { result = std::move(r); }});
        if (!result) return util::fail("the job sent no result");
        return std::move(*result);
    }

    void install_old() const
    {
        auto done = install(make("old.tar.gz", Format::TarGz, old_build));
        ASSERT_TRUE(done) << done.error().to_string();
        ASSERT_EQ(fixture::tree(apps), old_tree);
    }

    std::size_t temp_entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir / "tmp"), fs::directory_iterator()));
    }
};

// Everything below the folder that is not a plain file, folder or link.
std::vector<std::string> special_files(const fs::path& root)
{
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) out.push_back(it->path().string());
    }
    return out;
}

std::string error_text(const util::Result<fs::path>& result)
{
    return result ? "installed " + result->string() : result.error().to_string();
}

std::vector<Entry> many_small_files(std::size_t count, std::vector<Entry> entries)
{
    for (std::size_t i = 0; i < count; ++i)
        entries.push_back(Entry::file(fmt::format("data/f{:05}.bin", i), std::string(100, static_cast<char>('a' + i % 26))));
    return entries;
}

// ---- a full disk ------------------------------------------------------------------------------

// Runs `body` in a child process with a mount namespace of its own, in which a tmpfs of the given
// size is mounted at `mount_point`; the mount goes away with the child and never shows outside it.
// Gives the child's exit code, or the reason nothing could be mounted.
struct ChildOutcome {
    int code = -1;
    std::string skip;
};

ChildOutcome in_private_tmpfs(const fs::path& mount_point, const char* options, const std::function<int()>& body)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {-1, "pipe failed"};
    pid_t pid = ::fork();
    if (pid < 0) return {-1, "fork failed"};
    if (pid == 0) {
        ::close(pipe_fds[0]);
        auto skip = [&](const char* what) {
            std::string text = fmt::format("{}: {}", what, std::strerror(errno));
            (void)!::write(pipe_fds[1], text.data(), text.size());
            ::_exit(77);
        };
        if (::unshare(CLONE_NEWNS) != 0) skip("unshare(CLONE_NEWNS)");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) skip("making the mounts private");
        if (::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
            skip("mounting a tmpfs");
        ::close(pipe_fds[1]);
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 2;
        }
        ::umount2(mount_point.c_str(), MNT_DETACH);
        ::_exit(code);
    }
    ::close(pipe_fds[1]);
    std::string reason;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) reason.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return {77, reason};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), {}};
}

// What the child saw, one file per step: the job's outcome on the first line, then the tree.
void write_report(const fs::path& file, const util::Result<fs::path>& result, const fs::path& apps)
{
    std::ofstream out(file);
    out << error_text(result) << '\n';
    for (const auto& [path, content] : fixture::tree(apps))
        out << path << '\t' << (content.size() <= 64 ? content : fmt::format("<{} bytes>", content.size())) << '\n';
}

std::pair<std::string, std::map<std::string, std::string>> read_report(const fs::path& file)
{
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    std::map<std::string, std::string> tree;
    for (std::string line; std::getline(in, line);) {
        auto tab = line.find('\t');
        tree[line.substr(0, tab)] = tab == std::string::npos ? "" : line.substr(tab + 1);
    }
    return {first, tree};
}

TEST(InstallTorture, AFullDiskFailsTheUpdateAndKeepsTheOldVersion)
{
    Installer f;
    // Ten thousand files of 100 bytes: about 1 MB of data, but every file takes a 4 KiB page on a
    // tmpfs, so the 30 MB disk fills partway through and the writes fail.
    const auto crowded = many_small_files(10'000, {Entry::exe("bin/game", "v2")});
    struct Step {
        const char* what;
        fs::path build;
    };
    fixture::write_bytes(f.builds / "game-win.exe",
                         fixture::nsis_installer(4096, [&] {
                             fs::path seven = f.builds / "payload.7z";
                             auto entries = many_small_files(10'000, {Entry::file("Game.exe", "MZ v2")});
                             fixture::write_archive(seven, Format::SevenZip, entries);
                             return fixture::read_bytes(seven);
                         }()));
    std::string appimage = fixture::tiny_elf();
    appimage.resize(40 << 20, '\0');
    fixture::write_bytes(f.builds / "Game.AppImage", appimage);
    const std::vector<Step> steps{
        {"AppImage bigger than the disk", f.builds / "Game.AppImage"},
        {"tar.gz of small files", f.make("crowded.tar.gz", Format::TarGz, crowded)},
        {"zip of small files", f.make("crowded.zip", Format::Zip, crowded)},
        {"installer of small files", f.builds / "game-win.exe"},
        {"one file bigger than the disk",
         f.make("big.tar.gz", Format::TarGz, {Entry::exe("bin/game", "v2"), Entry::file("data/big", std::string(40 << 20, '\0'))})},
    };
    const fs::path good = f.make("good.zip", Format::Zip, {Entry::exe("bin/game", "v2")});
    const fs::path old = f.make("old.tar.gz", Format::TarGz, old_build);

    auto outcome = in_private_tmpfs(f.apps, "size=30m,mode=0755", [&] {
        if (!f.install(old)) return 3;
        for (std::size_t i = 0; i < steps.size(); ++i) write_report(f.dir / fmt::format("step{}", i), f.install(steps[i].build), f.apps);
        // The failed updates left nothing behind that fills the disk: a small update still fits.
        write_report(f.dir / "good", f.install(good), f.apps);
        return 0;
    });
    if (outcome.code == 77) GTEST_SKIP() << "no private tmpfs: " << outcome.skip;
    ASSERT_EQ(outcome.code, 0);

    for (std::size_t i = 0; i < steps.size(); ++i) {
        auto [result, tree] = read_report(f.dir / fmt::format("step{}", i));
        EXPECT_TRUE(result.find("the disk is full") != std::string::npos) << steps[i].what << ": " << result;
        EXPECT_EQ(tree, old_tree) << steps[i].what;
    }
    auto [result, tree] = read_report(f.dir / "good");
    EXPECT_EQ(result, "installed " + (f.apps / "game/bin/game").string());
    EXPECT_EQ(tree, (std::map<std::string, std::string>{{"game", "d"}, {"game/bin", "d"}, {"game/bin/game", "v2"}}));
    EXPECT_EQ(f.temp_entries(), 0u);
}

// ---- archive bombs ----------------------------------------------------------------------------

// One gzip member holding the bytes, written by libarchive.
std::string gzip_member(const std::string& data)
{
    std::string out(data.size() / 100 + 4096, '\0');
    std::size_t used = 0;
    archive* a = archive_write_new();
    fixture::check(archive_write_set_format_raw(a), a, "raw");
    fixture::check(archive_write_add_filter_gzip(a), a, "gzip");
    fixture::check(archive_write_set_bytes_in_last_block(a, 1), a, "last block");
    fixture::check(archive_write_open_memory(a, out.data(), out.size(), &used), a, "open");
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, "data");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    fixture::check(archive_write_header(a, entry), a, "header");
    if (archive_write_data(a, data.data(), data.size()) < 0) fixture::check(ARCHIVE_FATAL, a, "data");
    fixture::check(archive_write_close(a), a, "close");
    archive_entry_free(entry);
    archive_write_free(a);
    out.resize(used);
    return out;
}

// A ustar header of a regular file with the given size.
std::string tar_header(const std::string& name, std::uint64_t size)
{
    std::string h(512, '\0');
    auto put = [&](std::size_t at, const std::string& text) { std::memcpy(h.data() + at, text.data(), text.size()); };
    put(0, name);
    put(100, "0000755");
    put(108, "0000000");
    put(116, "0000000");
    put(124, fmt::format("{:011o}", size));
    put(136, fmt::format("{:011o}", 1700000000));
    h[156] = '0';
    put(257, std::string("ustar\0" "00", 8));
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    put(148, fmt::format("{:06o}", sum));
    h[154] = '\0';
    return h;
}

// A .tar.gz of about 3 MB that unpacks to a 3 GiB file of zeros: gzip members, each 1 MiB of
// zeros, one after the other (a valid gzip file, as `cat a.gz b.gz` makes one).
std::string gzip_bomb()
{
    const std::uint64_t size = 3ull << 30;
    const std::string zeros = gzip_member(std::string(1 << 20, '\0'));
    std::string out = gzip_member(tar_header("bin/game", size));
    out.reserve(zeros.size() * 3073);
    for (std::uint64_t i = 0; i < (size >> 20) + 1; ++i) out += zeros; // the data, then the end blocks
    return out;
}

TEST(InstallTorture, AnArchiveThatExpandsFarBeyondItsSizeIsRefused)
{
    Installer f;
    f.install_old();
    const std::string bomb = gzip_bomb();
    ASSERT_LT(bomb.size(), 4u << 20);
    fixture::write_bytes(f.builds / "bomb.tar.gz", bomb);

    const auto started = std::chrono::steady_clock::now();
    auto result = f.install(f.builds / "bomb.tar.gz");
    ASSERT_FALSE(result);
    const std::string text = result.error().to_string();
    EXPECT_TRUE(text.starts_with("the build unpacks to more than ")) << text;
    EXPECT_TRUE(text.ends_with(" MB download can hold; the launcher refused it as a possible archive bomb")) << text;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(fixture::tree(f.apps), old_tree);
    EXPECT_EQ(f.temp_entries(), 0u);

    // The same file inside a ZIP is followed as a nested archive and refused the same way.
    fs::path outer = f.make("outer.zip", Format::Zip, {Entry::file("inner.tar.gz", bomb)});
    result = f.install(outer);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().to_string().find("possible archive bomb") != std::string::npos)
        << result.error().to_string();
    EXPECT_EQ(fixture::tree(f.apps), old_tree);
}

TEST(InstallTorture, HighlyCompressibleBuildsWithinTheMarginInstall)
{
    // 20 MB of zeros in a few kilobytes: over a thousand to one, yet well inside the margin.
    Installer f;
    f.install_old();
    auto result = f.install(f.make("zeros.tar.gz", Format::TarGz,
                                   {Entry::exe("bin/game", "v2"), Entry::file("data/zeros", std::string(20'000'000, '\0'))}));
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(fs::file_size(f.apps / "game/data/zeros"), 20'000'000u);
}

// ---- devices, FIFOs and names -----------------------------------------------------------------

TEST(InstallTorture, DeviceAndFifoEntriesNeverBecomeNodes)
{
    struct Case {
        const char* what;
        Entry entry;
    };
    const std::vector<Case> cases{
        {"character device 1:1", Entry::device("dev/mem", Entry::Type::CharDevice, 1, 1)},
        {"block device 8:0", Entry::device("dev/sda", Entry::Type::BlockDevice, 8, 0)},
        {"FIFO", Entry::fifo("run/pipe")},
        // With no program beside it, a FIFO named like an archive would be opened as a nested one.
        {"FIFO named like a nested archive", Entry::fifo("inner.zip")},
    };
    for (const auto& c : cases) {
        Installer f;
        f.install_old();
        std::vector<Entry> entries{c.entry};
        if (std::string(c.what).find("nested") == std::string::npos) entries.insert(entries.begin(), Entry::exe("bin/game", "v2"));
        auto build = f.make("special.tar.gz", Format::TarGz, entries);

        auto job = std::async(std::launch::async, [&] { return f.install(build); });
        ASSERT_EQ(job.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.what << ": the install hangs";
        auto result = job.get();
        ASSERT_FALSE(result) << c.what;
        EXPECT_EQ(result.error().to_string(),
                  fmt::format("{} is a device, FIFO or socket, which the launcher doesn't install", c.entry.name))
            << c.what;
        EXPECT_EQ(fixture::tree(f.apps), old_tree) << c.what;
        EXPECT_EQ(special_files(f.dir.path()), std::vector<std::string>{}) << c.what;
    }
}

// Opens the FIFO for writing once, so that a reader that blocked on it gets free again.
void release_fifo(const fs::path& fifo)
{
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

TEST(InstallTorture, OnlyRegularFilesAreOpenedAsArchives)
{
    Installer f;
    const fs::path fifo_archive = f.builds / "inner.tar.gz";
    const fs::path fifo_installer = f.builds / "setup.exe";
    ASSERT_EQ(::mkfifo(fifo_archive.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifo_installer.c_str(), 0600), 0);
    fs::create_symlink(f.builds / "old.tar.gz", f.builds / "link.tar.gz");
    f.make("old.tar.gz", Format::TarGz, old_build);

    auto run = [&](const fs::path& fifo, auto call) {
        auto job = std::async(std::launch::async, call);
        if (job.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            release_fifo(fifo);
            ADD_FAILURE() << fifo << ": blocked opening it";
        }
        return job.get();
    };
    auto unpacked = run(fifo_archive, [&] { return install::unpack_archive(fifo_archive, f.dir / "out"); });
    ASSERT_FALSE(unpacked);
    EXPECT_EQ(unpacked.error().to_string(), fifo_archive.string() + " isn't a regular file");

    auto scanned = run(fifo_installer, [&] { return install::find_nsis_app_archive(fifo_installer); });
    ASSERT_FALSE(scanned);
    EXPECT_EQ(scanned.error().to_string(), fifo_installer.string() + " isn't a regular file");

    auto linked = install::unpack_archive(f.builds / "link.tar.gz", f.dir / "out");
    ASSERT_FALSE(linked);
    EXPECT_TRUE(linked.error().to_string().starts_with("opening " + (f.builds / "link.tar.gz").string()))
        << linked.error().to_string();

    // A link named like an archive is passed over in the nested-archive search; the real archive
    // deeper down is the one followed.
    const std::string inner = [&] {
        fs::path zip = f.make("inner.zip", Format::Zip, {Entry::exe("bin/game", "v2")});
        return fixture::read_bytes(zip);
    }();
    auto result = f.install(f.make("outer.tar.gz", Format::TarGz,
                                   {Entry::symlink("first.zip", "pack/real.zip"), Entry::file("pack/real.zip", inner)}));
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(*result, f.apps / "game/bin/game");
    EXPECT_EQ(fixture::read_bytes(*result), "v2");
}

TEST(InstallTorture, NamesThatAreNotUtf8AreRefused)
{
    const std::string bad = "data/caf\xe9-\xff.txt";
    for (auto format : {Format::TarGz, Format::Zip}) {
        Installer f;
        f.install_old();
        auto result = f.install(
            f.make(format == Format::Zip ? "bad.zip" : "bad.tar.gz", format, {Entry::exe("bin/game", "v2"), Entry::file(bad, "x")}));
        ASSERT_FALSE(result) << static_cast<int>(format);
        EXPECT_EQ(result.error().to_string(), "the build holds a file name that isn't valid UTF-8 (data/caf\uFFFD-\uFFFD.txt), "
                                              "which the launcher can't record")
            << static_cast<int>(format);
        EXPECT_TRUE(util::is_valid_utf8(result.error().to_string()));
        EXPECT_EQ(fixture::tree(f.apps), old_tree) << static_cast<int>(format);
    }

    test::TempDir dir;
    auto written = install::unpack_7z_entry(dir.path(), {bad, false}, [] { return util::Result<install::DataBlock>{}; });
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().to_string().find("isn't valid UTF-8") != std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
