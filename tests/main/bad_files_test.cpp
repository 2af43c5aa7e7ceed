// Every file the launcher reads, with something else in its place: a named pipe (which would block
// a reader for ever), a link to one, a folder, a 100 MB file and a file nobody may read. Each load
// returns at once, says what is wrong where it tells anything, and keeps the rest.

#include <gtest/gtest.h>

#include <future>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "auth/oauth.hpp"
#include "config/config.hpp"
#include "depthgen/paths.hpp"
#include "disk/sizes.hpp"
#include "gitlab/client.hpp"
#include "install/layout.hpp"
#include "records/state.hpp"
#include "ovra_session/session.hpp"
#include "patchnotes/notes.hpp"
#include "platform/platform.hpp"
#include "support/test_support.hpp"
#include "ui/toolkit/font_files.hpp"

namespace {

namespace fs = std::filesystem;

enum class Planted { Pipe, LinkToPipe, Folder, Huge, Unreadable };

const char* planted_name(Planted kind)
{
    switch (kind) {
    case Planted::Pipe: return "a named pipe";
    case Planted::LinkToPipe: return "a link to a named pipe";
    case Planted::Folder: return "a folder";
    case Planted::Huge: return "a 100 MB file";
    case Planted::Unreadable: return "an unreadable file";
    }
    return "?";
}

void plant(Planted kind, const fs::path& path)
{
    fs::create_directories(path.parent_path());
    switch (kind) {
    case Planted::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Planted::LinkToPipe: {
        const fs::path target = path.parent_path() / ("elsewhere-" + path.filename().string());
        ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
        fs::create_symlink(target, path);
        break;
    }
    case Planted::Folder: test::write_text(path / "inside", "{}"); break;
    case Planted::Huge: {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 100'000'000), 0); // sparse: nothing is written
        ::close(fd);
        break;
    }
    case Planted::Unreadable:
        test::write_text(path, "{}");
        fs::permissions(path, fs::perms::none);
        break;
    }
}

// What the reader says of it; `cap` is the size the caller reads at most.
std::string sentence(Planted kind, const std::string& name, const std::string& cap)
{
    switch (kind) {
    case Planted::Pipe:
    case Planted::LinkToPipe: return name + " is a named pipe, not a regular file";
    case Planted::Folder: return name + " is a folder, not a regular file";
    case Planted::Huge: return name + " is too big to be read (100 MB; at most " + cap + ")";
    case Planted::Unreadable: return "Permission denied (os error 13)";
    }
    return "?";
}

// Tests run as root, who may read any file: the thread that loads gives up the capabilities that
// let it, so a file of mode 000 is as unreadable to it as to its user.
void read_as_the_files_mode_says()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    for (auto& d : data) d.effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    (void)::syscall(SYS_capset, &header, data);
}

// What a load showed: the sentence it told (as an error or a warning), or that it went on as if
// there were no file.
struct Seen {
    std::string told;
    bool as_absent = false;
};

enum class Tells { Error, Warning, AsAbsent, Nothing };

struct Row {
    const char* file;       // beside the others in one folder
    std::string cap;        // empty: the file is streamed, any size is fine
    Tells tells;
    bool left_in_place = true;
    std::function<Seen(const fs::path& dir, const fs::path& file)> load;
};

TEST(BadFiles, EveryFileTheLauncherReadsIsRefusedAtOnceWithASentence)
{
    const std::vector<Row> rows{
        {"state.json", "64 MB", Tells::Warning, false,
         [](const fs::path&, const fs::path& file) {
             testing::internal::CaptureStderr();
             const launcher::State state = launcher::State::load_from(file, 1'700'000'000);
             Seen seen{testing::internal::GetCapturedStderr()};
             seen.as_absent = state == launcher::State{};
             return seen;
         }},
        {"config.toml", "1 MB", Tells::Error, true,
         [](const fs::path&, const fs::path& file) {
             test::ScopedEnv path("OVRA_LAUNCHER_CONFIG", file.string());
             auto loaded = Config::load();
             return Seen{loaded ? "loaded" : loaded.error().to_string()};
         }},
        {"sizes.json", "16 MB", Tells::AsAbsent, true,
         [](const fs::path&, const fs::path& file) {
             return Seen{{}, !disk::SizeCache::load(file).measured("alpha")};
         }},
        {"auth.json", "1 MB", Tells::AsAbsent, true,
         [](const fs::path& dir, const fs::path&) { return Seen{{}, !auth::read_saved(dir, false)}; }},
        {"publish-auth.json", "1 MB", Tells::AsAbsent, true,
         [](const fs::path& dir, const fs::path&) { return Seen{{}, !auth::read_saved(dir, true)}; }},
        {"ovra-session.json", "1 MB", Tells::AsAbsent, true,
         [](const fs::path& dir, const fs::path&) { return Seen{{}, !ovra_session::read_file(dir)}; }},
        {"depth-venv/.ready", "4 KB", Tells::AsAbsent, true,
         [](const fs::path& dir, const fs::path&) {
             test::ScopedEnv venv("OVRA_DEPTH_VENV", (dir / "depth-venv").string());
             return Seen{{}, !depthgen::tools_ready()};
         }},
        {"patch-notes/alpha/1.0.json", "8 MB", Tells::AsAbsent, true,
         [](const fs::path&, const fs::path& file) { return Seen{{}, !patchnotes::read_cache_file(file)}; }},
        // A swap note that isn't a plain file of this user is no note.
        {"games/.alpha-swap", "66 KB", Tells::AsAbsent, false,
         [](const fs::path& dir, const fs::path&) {
             fs::create_directories(dir / "games" / "alpha");
             auto settled = install::settle_interrupted_swap(dir / "games", "alpha");
             return Seen{settled ? "" : settled.error().to_string(), settled && !*settled};
         }},
        {"Font.otf", "64 MB", Tells::AsAbsent, true,
         [](const fs::path&, const fs::path& file) {
             return Seen{{}, !toolkit::detail::read_font_file(file.string(), 64'000'000)};
         }},
        // Builds the user hands to the launcher: the first bytes are looked at, then they are sent.
        {"Game.AppImage", "", Tells::Nothing, true,
         [](const fs::path&, const fs::path& file) {
             (void)platform::sniff_build(file);
             return Seen{};
         }},
        {"game.zip", "", Tells::Error, true,
         [](const fs::path&, const fs::path& file) {
             // Nothing listens on port 9: a file that opens ends in a refused connection.
             gitlab::GitlabClient client("http://127.0.0.1:9");
             auto sent = client.upload_package("ovra/alpha", "alpha", "1.0", file, "game.zip", {});
             return Seen{sent ? "sent" : sent.error().to_string()};
         }},
    };

    for (const Planted kind : {Planted::Pipe, Planted::LinkToPipe, Planted::Folder, Planted::Huge, Planted::Unreadable}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(fmt::format("{} in place of {}", planted_name(kind), row.file));
            test::TempDir dir;
            const fs::path file = dir / row.file;
            plant(kind, file);
            const fs::file_type type = fs::symlink_status(file).type();

            auto job = std::async(std::launch::async, [&] {
                read_as_the_files_mode_says();
                return row.load(dir.path(), file);
            });
            if (job.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                // Free the reader that waits for a writer, so that the test can go on.
                const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                ADD_FAILURE() << "the load blocked";
            }
            const Seen seen = job.get();

            const bool any_size = row.cap.empty() && kind == Planted::Huge;
            const std::string said = sentence(kind, file.filename().string(), row.cap);
            switch (any_size ? Tells::Nothing : row.tells) {
            case Tells::Error: EXPECT_TRUE(seen.told.ends_with(said)) << seen.told; break;
            case Tells::Warning:
                EXPECT_NE(seen.told.find("couldn't be read (" + said + ")"), std::string::npos) << seen.told;
                break;
            case Tells::AsAbsent: EXPECT_TRUE(seen.as_absent) << seen.told; break;
            case Tells::Nothing: break;
            }
            if (row.left_in_place) {
                EXPECT_EQ(fs::symlink_status(file).type(), type) << "left as it was";
            }
        }
    }
}

// state.json is the one file the launcher moves aside when it can't read it: the next save must
// not destroy what it holds, whatever stands in its place.
TEST(BadFiles, AStateFileThatIsRefusedIsKeptAsideAndTheDefaultsUsed)
{
    for (const Planted kind : {Planted::Pipe, Planted::LinkToPipe, Planted::Folder, Planted::Huge}) {
        SCOPED_TRACE(planted_name(kind));
        test::TempDir dir;
        const fs::path file = dir / "state.json";
        plant(kind, file);
        const fs::file_type type = fs::symlink_status(file).type();
        testing::internal::CaptureStderr();
        launcher::State state = launcher::State::load_from(file, 1'700'000'000);
        (void)testing::internal::GetCapturedStderr();
        EXPECT_EQ(state, launcher::State{});
        EXPECT_EQ(fs::symlink_status(dir / "state.json.bad-1700000000").type(), type);

        state.favorites.insert("alpha");
        ASSERT_TRUE(state.save_to(file));
        EXPECT_EQ(launcher::State::load_from(file, 1'700'000'001).favorites, std::set<std::string>{"alpha"});
        EXPECT_EQ(fs::symlink_status(dir / "state.json.bad-1700000000").type(), type) << "the copy stays";
    }
}

} // namespace
