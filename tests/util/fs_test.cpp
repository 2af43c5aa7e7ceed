#include <gtest/gtest.h>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_support.hpp"
#include "util/fs.hpp"

namespace {

namespace fs = std::filesystem;

// Opens the named pipe for writing once, so that a reader that blocked on it gets free again.
void release_fifo(const fs::path& fifo)
{
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

// The call's result, or a failure (after freeing the reader) when it blocks on the pipe.
template <class Call>
auto within_seconds(const fs::path& fifo, Call call)
{
    auto job = std::async(std::launch::async, call);
    if (job.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        release_fifo(fifo);
        ADD_FAILURE() << "blocked on " << fifo;
    }
    return job.get();
}

std::string error_of(const util::Result<std::string>& read) { return read ? "read " + *read : read.error().to_string(); }
std::string error_of(const util::Result<util::MappedFile>& mapped)
{
    if (!mapped) return mapped.error().to_string();
    return "read " + std::string(reinterpret_cast<const char*>(mapped->data.get()), mapped->size);
}

TEST(ReadFile, RefusesWhatIsNotARegularFileAtOnceWithASentence)
{
    test::TempDir dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, dir / "link-to-pipe");
    fs::create_directory(dir / "folder");
    test::write_text(dir / "file", "bytes");
    fs::create_symlink(dir / "file", dir / "link-to-file");

    struct Case {
        const char* name;
        util::Links links;
        std::string outcome;
    };
    const Case cases[] = {
        {"pipe", util::Links::Follow, "pipe is a named pipe, not a regular file"},
        {"link-to-pipe", util::Links::Follow, "link-to-pipe is a named pipe, not a regular file"},
        {"folder", util::Links::Follow, "folder is a folder, not a regular file"},
        {"missing", util::Links::Follow, "No such file or directory (os error 2)"},
        {"file", util::Links::Follow, "read bytes"},
        {"link-to-file", util::Links::Follow, "read bytes"},
        {"link-to-file", util::Links::Refuse, "Too many levels of symbolic links (os error 40)"},
        {"link-to-pipe", util::Links::Refuse, "Too many levels of symbolic links (os error 40)"},
    };
    for (const Case& c : cases) {
        auto read = within_seconds(fifo, [&] { return util::read_file(dir / c.name, util::default_read_cap, c.links); });
        EXPECT_EQ(error_of(read), c.outcome) << c.name;
        // A mapped file (it follows links) is refused in the same words.
        if (c.links == util::Links::Follow) {
            auto mapped = within_seconds(fifo, [&] { return util::map_file(dir / c.name, util::default_read_cap); });
            EXPECT_EQ(error_of(mapped), c.outcome) << c.name << ", mapped";
        }
    }
    // An empty file maps as nothing, without a mapping.
    test::write_text(dir / "empty", "");
    auto empty = util::map_file(dir / "empty", util::default_read_cap);
    ASSERT_TRUE(empty) << empty.error().to_string();
    EXPECT_EQ(empty->size, 0u);
    EXPECT_FALSE(empty->data);
    // /dev/null reads as nothing but is no file of ours.
    EXPECT_EQ(error_of(util::read_file("/dev/null")), "null is a device, not a regular file");
}

// A mapped file's bytes are the process's own: the font atlas takes them through a writable
// pointer, and a write through it changes neither the file nor a later mapping of it.
TEST(MapFile, AWriteThroughTheMappingStaysInTheProcess)
{
    test::TempDir dir;
    test::write_text(dir / "face.otf", "OTTO glyphs");
    auto mapped = util::map_file(dir / "face.otf", util::default_read_cap);
    ASSERT_TRUE(mapped) << mapped.error().to_string();
    mapped->data.get()[0] = 'X';
    EXPECT_EQ(error_of(mapped), "read XTTO glyphs");
    EXPECT_EQ(test::read_text(dir / "face.otf"), "OTTO glyphs");
    EXPECT_EQ(error_of(util::map_file(dir / "face.otf", util::default_read_cap)), "read OTTO glyphs");
}

TEST(ReadFile, RefusesAFileBiggerThanItsCapBeforeReadingIt)
{
    test::TempDir dir;
    const fs::path big = dir / "state.json";
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 100'000'000), 0); // sparse: no 100 MB written
        ::close(fd);
    }
    EXPECT_EQ(error_of(util::read_file(big)), "state.json is too big to be read (100 MB; at most 64 MB)");
    EXPECT_EQ(error_of(util::read_file(big, 65'535)), "state.json is too big to be read (100 MB; at most 66 KB)");

    // The cap itself still reads; one byte more does not.
    test::write_text(dir / "small", "0123456789");
    EXPECT_EQ(error_of(util::read_file(dir / "small", 10)), "read 0123456789");
    EXPECT_EQ(error_of(util::read_file(dir / "small", 9)), "small is too big to be read (10 B; at most 9 B)");
    EXPECT_EQ(error_of(util::read_file(dir / "small", 0)), "small is too big to be read (10 B; at most 0 B)");
    EXPECT_EQ(error_of(util::map_file(big, util::default_read_cap)), "state.json is too big to be read (100 MB; at most 64 MB)");
    EXPECT_EQ(error_of(util::map_file(dir / "small", 10)), "read 0123456789");
    EXPECT_EQ(error_of(util::map_file(dir / "small", 9)), "small is too big to be read (10 B; at most 9 B)");

    // A descriptor read to its end holds to the cap too (a file that grows, a pipe).
    const int fd = ::open((dir / "small").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(error_of(util::read_to_end(fd, 4)), "the file holds more than 4 B");
}

// A writer must not wait for a reader of a named pipe in the file's place either.
TEST(WriteFile, RefusesANamedPipeWithOrWithoutAReader)
{
    test::TempDir dir;
    const fs::path fifo = dir / "notes.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto written = within_seconds(fifo, [&] { return util::write_file(fifo, "text"); });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().to_string(), "notes.json is a named pipe, not a regular file");

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    written = within_seconds(fifo, [&] { return util::write_file(fifo, "text"); });
    ::close(reader);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().to_string(), "notes.json is a named pipe, not a regular file");

    ASSERT_TRUE(util::write_file(dir / "plain", "text"));
    EXPECT_EQ(test::read_text(dir / "plain"), "text");
}

} // namespace
