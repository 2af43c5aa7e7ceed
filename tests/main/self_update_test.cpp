/*
 * Drives the launcher's self-update with real files, from deciding which program may be replaced,
 * through saving and checking a download, to swapping the program and starting it again. Scratch
 * folders stand for the installation, and the download comes from a scripted in-memory body or a
 * fake GitLab server. A successful update passes through a temporary folder and a new copy beside
 * the program, and keeps the previous program under another name until a later start clears it.
 * Failure tests compare the error text and then look at the disk, because a failed update has to
 * leave the old program at its path. The kill tests stop the swap at chosen points and run
 * whatever is then at the path.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "main/self_update.hpp"
#include "support/test_support.hpp"
#include "util/crypto.hpp"

namespace {

namespace fs = std::filesystem;

// Both texts are compared whole with what self_update_blocker returns, so a change of wording
// there has to be made here too.
const std::string disk_image_text = "Running from the disk image. Drag Ovra Launcher to Applications to enable updates.";
const std::string not_writable_text =
    "Ovra Launcher's folder isn't writable, so it can't update itself. Move it to a folder you own.";

// Returns void because ASSERT_EQ needs that. A failed assertion leaves only this function, so the
// calling test goes on and fails later on the absent archive.
void write_zip(const fs::path& out, const std::vector<std::pair<std::string, std::string>>& executables)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    ASSERT_EQ(archive_write_open_filename(a, out.c_str()), ARCHIVE_OK);
    for (const auto& [name, data] : executables) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0755);
        // The header goes out before the data, so the size has to be in the entry by then.
        archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, e);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(e);
    }
    // Closing finishes the zip with its central directory, so the archive is complete on disk when
    // the caller reads or unpacks it.
    archive_write_close(a);
    archive_write_free(a);
}

// Gives the same hex form the launcher prints in its checksum error, which lets a test build the
// whole expected message from the two inputs.
std::string sha_hex(const std::string& data) { return util::to_hex(util::sha256(data)); }

TEST(SelfUpdate, ProgramPathRules)
{
    test::TempDir dir;
    test::write_text(dir / "opt/ovra-launcher", "x");
    test::write_text(dir / "target/release/ovra-launcher", "x");
    test::write_text(dir / "bin/target", "x");
    fs::create_symlink(dir / "opt/ovra-launcher", dir / "link");

    EXPECT_EQ(launcher::program_path(dir / "opt/ovra-launcher"), dir / "opt/ovra-launcher");
    // A symbolic link resolves to the file behind it, so the update concerns the real program and
    // not the link.
    EXPECT_EQ(launcher::program_path(dir / "link"), dir / "opt/ovra-launcher");
    // A folder named target above the program marks a development build, which gets no program
    // path and so no self-update.
    EXPECT_EQ(launcher::program_path(dir / "target/release/ovra-launcher"), std::nullopt);
    // Here target is the name of the file itself, and the answer is still no program.
    EXPECT_EQ(launcher::program_path(dir / "bin/target"), std::nullopt);
    EXPECT_EQ(launcher::program_path(dir / "missing"), std::nullopt);
    // The test program itself is no development build of the launcher.
    auto self = launcher::launcher_exe();
    ASSERT_TRUE(self);
    EXPECT_EQ(*self, fs::canonical("/proc/self/exe"));
}

TEST(SelfUpdate, Blockers)
{
    test::TempDir dir;
    test::write_text(dir / "ok/ovra-launcher", "x");
    // Neither this macOS path nor the next has to exist for the test; the verdict comes from the
    // path's text.
    EXPECT_EQ(launcher::self_update_blocker("/Volumes/Ovra Launcher/ovra-launcher"), disk_image_text);
    // With value_or an absent blocker becomes an empty string, so the search fails the expectation
    // instead of reading an empty optional.
    EXPECT_NE(launcher::self_update_blocker("/private/var/folders/x/AppTranslocation/ABC/d/ovra-launcher")
                  .value_or("")
                  .find("temporary location"),
              std::string::npos);
    EXPECT_EQ(launcher::self_update_blocker(dir / "ok/ovra-launcher"), std::nullopt);
    // Finding out whether the folder is writable must leave no probe file beside the program.
    EXPECT_FALSE(fs::exists(dir / "ok/.ovra-launcher-probe"));
    // A bare file name has an empty parent path, which must not be mistaken for a folder that
    // can't be written.
    EXPECT_EQ(launcher::self_update_blocker("ovra-launcher"), std::nullopt);

    // A folder this user cannot write; root writes through mode bits, so use /proc there.
    fs::create_directories(dir / "ro");
    fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    // For root, access reports the 0500 folder as writable, so the test moves to /proc, where
    // creating an ordinary file fails for root as well.
    fs::path folder = ::access((dir / "ro").c_str(), W_OK) == 0 ? fs::path("/proc") : dir / "ro";
    EXPECT_EQ(launcher::self_update_blocker(folder / "ovra-launcher"), not_writable_text);
    EXPECT_FALSE(fs::exists(folder / ".ovra-launcher-probe"));
}

// A body served in pieces of at most `piece` bytes, counting its reads.
struct FakeBody {
    std::string data;
    std::size_t piece = 100000;
    // When false, content_length stays unset, and save_update has no total to work out a fraction
    // from.
    bool announce = true;
    std::size_t pos = 0;
    int reads = 0;
    // The error text the second read returns instead of bytes. The first piece has been handed
    // over by then, so the failure falls in the middle of a download.
    std::optional<std::string> fail_at_second;

    // The read function keeps a pointer to this object, so the FakeBody must outlive the returned
    // body. The position lives here too: a second call of body() would go on where the first
    // stopped.
    launcher::UpdateBody body()
    {
        launcher::UpdateBody b;
        if (announce) b.content_length = data.size();
        b.read = [this](std::span<char> out) -> util::Result<std::size_t> {
            ++reads;
            if (fail_at_second && reads == 2) return util::fail(*fail_at_second);
            // The smallest of the caller's buffer, the piece size and what is left. Once
            // everything is handed out the last term is 0, and a read of 0 bytes marks the end of
            // the body.
            std::size_t n = std::min({out.size(), piece, data.size() - pos});
            std::copy_n(data.data() + pos, n, out.data());
            pos += n;
            return n;
        };
        return b;
    }
};

TEST(SelfUpdate, SaveChecksTheDigestAndReportsProgress)
{
    test::TempDir dir;
    FakeBody fake{std::string(700000, 'L')};
    std::atomic<bool> cancel{false};
    std::vector<float> fractions;
    // The expected digest is given surrounding blanks and upper-case letters; save_update has to
    // accept it all the same, so the comparison can't be a plain string match on the raw text.
    std::string expected = "  " + sha_hex(fake.data) + "\n";
    for (auto& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto saved = launcher::save_update(fake.body(), dir / "ovra-launcher.zip", expected, cancel,
                                       [&](float f) { fractions.push_back(f); });
    ASSERT_TRUE(saved) << saved.error().to_string();
    EXPECT_EQ(test::read_text(dir / "ovra-launcher.zip"), fake.data);
    // 700000 bytes in pieces of 100000 make seven reads with data, each reported once. The closing
    // read of 0 bytes adds no report.
    ASSERT_EQ(fractions.size(), 7u);
    // The first report comes after the first piece, so it is 1/7 and not 0.
    EXPECT_FLOAT_EQ(fractions.front(), 100000.0f / 700000.0f);
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f);

    // No announced length: no progress.
    FakeBody quiet{"abc"};
    quiet.announce = false;
    fractions.clear();
    ASSERT_TRUE(launcher::save_update(quiet.body(), dir / "quiet.exe", sha_hex("abc"), cancel,
                                      [&](float f) { fractions.push_back(f); }));
    EXPECT_TRUE(fractions.empty());
}

TEST(SelfUpdate, SaveFailuresDeleteTheDownload)
{
    test::TempDir dir;
    std::atomic<bool> cancel{false};
    const fs::path file = dir / "ovra-launcher.zip";

    // A wrong digest can be known only after the last byte has arrived, when the download has
    // already been saved and has to be deleted again.
    FakeBody wrong{"not the build"};
    auto mismatch = launcher::save_update(wrong.body(), file, sha_hex("the build"), cancel, {});
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(mismatch.error().to_string(),
              fmt::format("ovra-launcher.zip failed its checksum check (expected SHA-256 {}, got {}), so it wasn't "
                          "installed. The download may be corrupt; try again.",
                          sha_hex("the build"), sha_hex("not the build")));
    EXPECT_FALSE(fs::exists(file));

    // Ten pieces of 262144 bytes. The progress callback sets the flag after the first one, and
    // reads staying at 1 shows that the flag is looked at before the next read.
    FakeBody big{std::string(10 * 262144, 'x'), 262144};
    auto stopped = launcher::save_update(big.body(), file, sha_hex(big.data), cancel, [&](float) { cancel = true; });
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().to_string(), "download cancelled");
    EXPECT_EQ(big.reads, 1);
    EXPECT_FALSE(fs::exists(file));
    // The flag is shared by the cases of this test, so it must be cleared or the next download
    // would end as cancelled.
    cancel = false;

    // Of 300000 bytes the first read delivers 100000, then the second fails. The body's error
    // comes through unchanged, and the partial file is deleted.
    FakeBody broken{std::string(300000, 'x')};
    broken.fail_at_second = "connection reset";
    auto failed = launcher::save_update(broken.body(), file, sha_hex(broken.data), cancel, {});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "connection reset");
    EXPECT_FALSE(fs::exists(file));

    // The path is taken before the save starts. The download must be a newly created file, so
    // save_update stops at the creating step instead of writing over what is there.
    test::write_text(file, "someone else's file");
    FakeBody any{"x"};
    auto refused = launcher::save_update(any.body(), file, sha_hex("x"), cancel, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "creating " + file.string());
}

// A scratch installation: the program in app, and a separate temp folder for the download. The
// directory member comes first because the two paths are built from it during initialisation.
struct Program {
    test::TempDir dir;
    fs::path exe = dir / "app/ovra-launcher";
    fs::path temp = dir / "temp";
    Program()
    {
        test::write_text(exe, "old launcher");
        fs::create_directories(temp);
    }
    std::string current() const { return test::read_text(exe); }
};

TEST(SelfUpdate, ReplacesTheProgramFromAnExeOrAnArchive)
{
    std::atomic<bool> cancel{false};
    {
        Program p;
        // The upper-case extension still counts as a bare program, so the file is moved into place
        // without being unpacked.
        test::write_text(p.temp / "ovra-launcher-windows-x64.EXE", "new launcher");
        ASSERT_TRUE(launcher::replace_program(p.temp / "ovra-launcher-windows-x64.EXE", p.temp, p.exe, cancel));
        EXPECT_EQ(p.current(), "new launcher");
        // The swap keeps the previous program beside the new one; removing it is left to the next
        // start.
        EXPECT_EQ(test::read_text(p.dir / "app/.ovra-launcher-old"), "old launcher");
        // The download was written as a plain file with no mode set, so the executable bits have
        // to come from the swap.
        EXPECT_EQ(fs::status(p.exe).permissions(), static_cast<fs::perms>(0755));
        EXPECT_FALSE(fs::exists(p.dir / "app/.ovra-launcher-new"));
    }
    {
        Program p;
        // A new copy left by an earlier attempt must not block this one.
        test::write_text(p.dir / "app/.ovra-launcher-new", "leftover of a failed attempt");
        // The crash handler comes first and its name begins with the program's name, so taking the
        // first entry that starts with ovra-launcher would install the wrong file.
        write_zip(p.temp / "ovra-launcher.zip",
                  {{"bin/ovra-launcher-crash-handler", "crash"}, {"bin/ovra-launcher", "new from zip"}});
        auto done = launcher::replace_program(p.temp / "ovra-launcher.zip", p.temp, p.exe, cancel);
        ASSERT_TRUE(done) << done.error().to_string();
        EXPECT_EQ(p.current(), "new from zip");
    }
}

TEST(SelfUpdate, FailuresLeaveTheRunningProgram)
{
    std::atomic<bool> cancel{false};
    {
        Program p;
        // Neither entry has exactly the program's name, so the archive unpacks but offers nothing
        // to install.
        write_zip(p.temp / "ovra-launcher.zip", {{"bin/ovra-launcher-crash-handler", "crash"}, {"lib/tool.sh", "sh"}});
        auto none = launcher::replace_program(p.temp / "ovra-launcher.zip", p.temp, p.exe, cancel);
        ASSERT_FALSE(none);
        EXPECT_EQ(none.error().to_string(), "no ovra-launcher program in the update");
        EXPECT_EQ(p.current(), "old launcher");
    }
    {
        Program p;
        test::write_text(p.temp / "ovra-launcher.exe", "new");
        // The flag is already set when the call starts, and the swap must not happen even though a
        // bare program needs no unpacking.
        cancel = true;
        auto stopped = launcher::replace_program(p.temp / "ovra-launcher.exe", p.temp, p.exe, cancel);
        cancel = false;
        ASSERT_FALSE(stopped);
        EXPECT_EQ(stopped.error().to_string(), "download cancelled");
        EXPECT_EQ(p.current(), "old launcher");
    }
    {
        Program p;
        auto missing = launcher::replace_program(p.temp / "gone.tar.gz", p.temp, p.exe, cancel);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().message(), "opening " + (p.temp / "gone.tar.gz").string());
        EXPECT_EQ(p.current(), "old launcher");
    }
}

// A fake GitLab holding the launcher's project, and a client for it. The server member has to come
// before the client, which takes its address during initialisation.
struct UpdateServer {
    fakes::FakeGitlab gitlab;
    gitlab::GitlabClient client{gitlab.url(), gitlab::fixed_token("glpat-test")};
    std::string project = "ovra/ovra-launcher";
    UpdateServer()
    {
        gitlab.add_project(gitlab.make_project(project));
        gitlab.require_token("glpat-test");
    }
    // Stores the bytes as a package file and returns a build that points to them. The checksum is
    // the caller's and isn't compared with the bytes, so a test can announce a wrong one or none.
    gitlab::Build publish(const std::string& file_name, const std::string& bytes, std::optional<std::string> sha)
    {
        gitlab.add_package_file(project, "ovra-launcher", "2.0.0", file_name, bytes);
        return {.version = "2.0.0",
                .file_name = file_name,
                .url = client.project_url(project, "packages/generic/ovra-launcher/2.0.0/" + file_name),
                .sha256 = std::move(sha)};
    }
};

// Counts the folders a self-update makes for its download. Tests expect 0 after the call returns,
// whether it succeeded or failed.
std::size_t self_temp_folders(const fs::path& tmp)
{
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(tmp)) n += e.path().filename().string().starts_with("ovra-launcher-self-");
    return n;
}

TEST(SelfUpdate, DownloadsChecksAndReplaces)
{
    UpdateServer server;
    Program p;
    // Sends the update's temporary folder into p.temp, where self_temp_folders can look for
    // leftovers.
    test::ScopedEnv tmpdir("TMPDIR", p.temp.string());
    write_zip(p.dir / "build.zip", {{"bin/ovra-launcher", "launcher 2.0.0"}, {"bin/ovra-launcher-crash-handler", "c"}});
    const std::string bytes = test::read_text(p.dir / "build.zip");
    auto build = server.publish("ovra-launcher-linux-x64.zip", bytes, sha_hex(bytes));

    std::atomic<bool> cancel{false};
    std::vector<float> progress;
    auto done = launcher::download_launcher_update(server.client, build, p.exe, cancel,
                                                   [&](float f) { progress.push_back(f); });
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(p.current(), "launcher 2.0.0");
    EXPECT_EQ(test::read_text(p.dir / "app/.ovra-launcher-old"), "old launcher");
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(self_temp_folders(p.temp), 0u);
}

TEST(SelfUpdate, DownloadFailuresLeaveTheProgram)
{
    UpdateServer server;
    Program p;
    test::ScopedEnv tmpdir("TMPDIR", p.temp.string());
    std::atomic<bool> cancel{false};

    auto unchecked = server.publish("ovra-launcher.exe", "new", std::nullopt);
    // Drops whatever publishing logged, so the empty log below proves that a build without a
    // checksum is refused before anything is requested.
    server.gitlab.clear_log();
    auto refused = launcher::download_launcher_update(server.client, unchecked, p.exe, cancel, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "the launcher update 2.0.0 has no SHA-256 checksum, so it wasn't installed");
    EXPECT_TRUE(server.gitlab.requests().empty());

    // The announced digest belongs to other bytes than those served, so the download itself
    // succeeds and the checksum check has to stop it.
    auto corrupt = server.publish("ovra-launcher.exe", "tampered", sha_hex("new"));
    auto mismatch = launcher::download_launcher_update(server.client, corrupt, p.exe, cancel, {});
    ASSERT_FALSE(mismatch);
    EXPECT_NE(mismatch.error().to_string().find("failed its checksum check"), std::string::npos);

    auto missing = corrupt;
    missing.url = server.client.project_url(server.project, "packages/generic/ovra-launcher/9.9.9/none.exe");
    auto gone = launcher::download_launcher_update(server.client, missing, p.exe, cancel, {});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().to_string(), "GET " + missing.url + ": 404 Not Found");

    // This build would also fail its checksum, but the cancel must win: the error is the
    // cancellation and not the mismatch.
    cancel = true;
    auto stopped = launcher::download_launcher_update(server.client, corrupt, p.exe, cancel, {});
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().to_string(), "download cancelled");

    // Checked once after all four failures. A swap in any of them would have changed the program
    // or left an old copy, and an unfinished clean-up would show as a folder.
    EXPECT_EQ(p.current(), "old launcher");
    EXPECT_FALSE(fs::exists(p.dir / "app/.ovra-launcher-old"));
    EXPECT_EQ(self_temp_folders(p.temp), 0u);
}

TEST(SelfUpdate, StartUpRemovesTheOldCopy)
{
    auto self = launcher::launcher_exe();
    ASSERT_TRUE(self);
    // remove_old_copy takes no path and works beside the running program, so the file has to be
    // planted next to the test program itself.
    const fs::path old = self->parent_path() / ".ovra-launcher-old";
    test::write_text(old, "previous launcher");
    launcher::remove_old_copy();
    EXPECT_FALSE(fs::exists(old));
    launcher::remove_old_copy(); // nothing there: nothing happens
}

// What the program at the path prints when it is run.
std::string run_program(const fs::path& program)
{
    std::string out;
    // Quotes keep a path with spaces in one piece, and the shell's own errors join the output,
    // where they make the comparison fail.
    FILE* pipe = ::popen(("'" + program.string() + "' 2>&1").c_str(), "r");
    if (!pipe) return "(not started)";
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = ::pclose(pipe);
    // Appends a mark to the output, so a program that prints the right text but ends badly doesn't
    // pass as a good one.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "(failed)";
    return out;
}

// The hook receives only the point reached, so the point to stop at is kept here and must be set
// before the swap starts.
launcher::SelfSwapPoint self_kill_point = launcher::SelfSwapPoint::Written;
void stop_self_swap_for_kill(launcher::SelfSwapPoint point)
{
    if (point == self_kill_point) test::stop_here_and_wait_for_kill();
}

TEST(SelfUpdate, AKillAtAnyStepLeavesARunnableProgramAtItsPath)
{
    using launcher::SelfSwapPoint;
    // The point at which the swap is killed, and what the program at the path must print
    // afterwards.
    struct Case { SelfSwapPoint point; const char* runs; };
    // The old program still runs when the new copy is written and when the old one has been kept
    // aside; only the move of the new copy changes what runs. At no point is the path empty.
    for (auto c : {Case{SelfSwapPoint::Written, "old\n"}, Case{SelfSwapPoint::OldKept, "old\n"},
                   Case{SelfSwapPoint::NewMovedIn, "new\n"}}) {
        Program p;
        // Real shell scripts, because the test runs what it finds at the path instead of only
        // reading it.
        test::write_text(p.exe, "#!/bin/sh\necho old\n");
        fs::permissions(p.exe, static_cast<fs::perms>(0755));
        const std::string fresh = "#!/bin/sh\necho new\n";
        test::write_text(p.temp / "ovra-launcher.exe", fresh);

        self_kill_point = c.point;
        ASSERT_TRUE(test::kill_at_stop([&] {
            launcher::set_self_swap_hook(stop_self_swap_for_kill);
            std::atomic<bool> cancel{false};
            (void)launcher::replace_program(p.temp / "ovra-launcher.exe", p.temp, p.exe, cancel, sha_hex(fresh));
        })) << static_cast<int>(c.point);

        EXPECT_EQ(run_program(p.exe), c.runs) << static_cast<int>(c.point);
        // The next start clears what the kill left beside the program.
        launcher::repair_self_update(p.exe);
        // Repairing clears leftovers but must not switch versions: a swap killed before the move
        // stays on the old program, one killed after it stays on the new.
        EXPECT_EQ(run_program(p.exe), c.runs);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(p.dir / "app")) left.push_back(e.path().filename().string());
        // The program is the only entry left, so neither the new copy nor the old one remains.
        EXPECT_EQ(left, std::vector<std::string>{"ovra-launcher"}) << static_cast<int>(c.point);
    }
    { // The swap of an earlier launcher killed between its two renames left nothing at the path.
        Program p;
        // Sets up that state by hand: the program under its old name, an unfinished new copy, and
        // nothing at the path. Repair must put the old copy back and drop the unfinished one.
        fs::rename(p.exe, p.dir / "app/.ovra-launcher-old");
        test::write_text(p.dir / "app/.ovra-launcher-new", "half written");
        launcher::repair_self_update(p.exe);
        EXPECT_EQ(p.current(), "old launcher");
        EXPECT_FALSE(fs::exists(p.dir / "app/.ovra-launcher-new"));
        EXPECT_FALSE(fs::exists(p.dir / "app/.ovra-launcher-old"));
    }
}

TEST(SelfUpdate, TheDownloadIsCheckedAgainReadFromDisk)
{
    Program p;
    std::atomic<bool> cancel{false};
    // Saved with the right digest, then damaged on disk before the swap.
    test::write_text(p.temp / "ovra-launcher.exe", "new launcher, truncat");
    // The file lacks the last two characters of the text the digest was made from. Passing the
    // digest makes replace_program check the file itself, whatever an earlier check of the
    // download said.
    auto refused = launcher::replace_program(p.temp / "ovra-launcher.exe", p.temp, p.exe, cancel,
                                             sha_hex("new launcher, truncated"));
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().to_string().find("failed its checksum check"), std::string::npos);
    EXPECT_EQ(p.current(), "old launcher");
    EXPECT_FALSE(fs::exists(p.dir / "app/.ovra-launcher-new"));
}

// A small tmpfs of its own, mounted for the test (root only).
struct SmallDisk {
    test::TempDir dir;
    // Stays false when the mount is refused, for instance without root. The folder is then an
    // ordinary one with no size limit, so a test has to look at this first.
    bool mounted = false;
    explicit SmallDisk(std::size_t bytes)
    {
        mounted = ::mount("tmpfs", dir.path().c_str(), "tmpfs", 0, fmt::format("size={}", bytes).c_str()) == 0;
    }
    ~SmallDisk()
    {
        // Runs before the directory member is destroyed, so the mount is gone when the folder is
        // removed. MNT_DETACH lets it go even if a file on it is still open.
        if (mounted) ::umount2(dir.path().c_str(), MNT_DETACH);
    }
};

TEST(SelfUpdate, AFullDiskFailsWithASentenceAndKeepsTheProgram)
{
    // 2 MiB against disks of 1 MiB, so the bytes can't fit whole.
    std::string big(2u << 20, '\0');
    // Fills the buffer with varied bytes that are the same on every run: byte 1 is 2654435761 >>
    // 13 = 324027, whose low eight bits are 0xBB.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 13);
    { // The program's folder is full: the new copy can't be written whole.
        SmallDisk disk(1u << 20);
        if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
        const fs::path exe = disk.dir / "ovra-launcher";
        test::write_text(exe, "old launcher");
        // The download lies outside the small disk and its digest is right, so only writing the
        // new copy beside the program can fail.
        test::TempDir temp;
        test::write_text(temp / "ovra-launcher.exe", big);
        std::atomic<bool> cancel{false};
        auto failed = launcher::replace_program(temp / "ovra-launcher.exe", temp.path(), exe, cancel, sha_hex(big));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message(),
                  "The disk is full, so the launcher update couldn't be saved. Free some disk space and try again");
        EXPECT_EQ(test::read_text(exe), "old launcher");
        EXPECT_FALSE(fs::exists(disk.dir / ".ovra-launcher-new"));
        EXPECT_FALSE(fs::exists(disk.dir / ".ovra-launcher-old"));
    }
    { // The temporary folder is full: the download fails and the program stays.
        // Needs no check of the mount: where mounting is refused, the skip above has already ended
        // the test.
        SmallDisk disk(1u << 20);
        UpdateServer server;
        Program p;
        // Set after the Program is made, so the installation stays on the ordinary disk and only
        // the download goes to the small one.
        test::ScopedEnv tmpdir("TMPDIR", disk.dir.path().string());
        auto build = server.publish("ovra-launcher.exe", big, sha_hex(big));
        std::atomic<bool> cancel{false};
        auto failed = launcher::download_launcher_update(server.client, build, p.exe, cancel, {});
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message(),
                  "The disk is full, so the launcher update couldn't be saved. Free some disk space and try again");
        EXPECT_EQ(p.current(), "old launcher");
        EXPECT_EQ(self_temp_folders(disk.dir.path()), 0u);
    }
}

TEST(SelfUpdate, RelaunchStartsTheProgramWithoutArgumentsOrSecrets)
{
    test::TempDir dir;
    const fs::path script = dir / "ovra-launcher";
    const fs::path out = dir / "out";
    // Prints the argument count and two variables, with the word unset for one that doesn't exist.
    // Writing to a temporary name and renaming it keeps the waiting loop from reading a
    // half-written file; the doubled braces are fmt's escape for single ones.
    test::write_text(script, fmt::format("#!/bin/sh\necho \"$# ${{GITLAB_TOKEN-unset}} ${{KEEP-unset}}\" > '{0}.tmp' && "
                                         "mv '{0}.tmp' '{0}'\n",
                                         out.string()));
    fs::permissions(script, static_cast<fs::perms>(0755));
    test::ScopedEnv token("GITLAB_TOKEN", "secret");
    test::ScopedEnv keep("KEEP", "kept");

    // relaunch ends the process that calls it, so it runs in a child and the test program lives
    // on.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) launcher::relaunch(script);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child's exit doesn't mean the script has finished, so wait up to 1000 times 10 ms for
    // its output.
    for (int i = 0; i < 1000 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(out));
    // No arguments, the token removed from the environment, and the other variable passed on.
    EXPECT_EQ(test::read_text(out), "0 unset kept\n");
}

TEST(ProgressReader, FractionOfTheWholeUpload)
{
    std::vector<float> seen;
    std::vector<std::string> names;
    auto report = [&](const std::string& a, const std::string& b, float f) {
        names.push_back(a + "/" + b);
        seen.push_back(f);
    };
    std::size_t left = 100;
    // The second of three files, 100 bytes long. After 50 bytes the whole stands at (1 + 50/100) /
    // 3 = 0.5, and after all 100 at (1 + 1) / 3.
    launcher::ProgressReader second(report, "game", "v2", 1, 3, 100, [&](std::span<char> out) -> util::Result<std::size_t> {
        std::size_t n = std::min<std::size_t>(50, left);
        left -= n;
        (void)out;
        return n;
    });
    char buffer[64];
    ASSERT_EQ(second.read(buffer), 50u);
    EXPECT_FLOAT_EQ(seen.back(), 0.5f);
    EXPECT_EQ(names.back(), "game/v2");
    ASSERT_EQ(second.read(buffer), 50u);
    EXPECT_FLOAT_EQ(seen.back(), 2.0f / 3.0f);

    // A file of 0 bytes must not lead to a division by zero; its read is still reported, as 0.
    launcher::ProgressReader empty(report, "a", "b", 0, 1, 0, [](std::span<char>) -> util::Result<std::size_t> { return 0; });
    ASSERT_EQ(empty.read(buffer), 0u);
    EXPECT_FLOAT_EQ(seen.back(), 0.0f);

    // Kept so the check at the end can show that a failed read passes its error on and reports no
    // progress.
    const auto reports = seen.size();
    launcher::ProgressReader failing(report, "a", "b", 0, 1, 10,
                                     [](std::span<char>) -> util::Result<std::size_t> { return util::fail("disk error"); });
    auto err = failing.read(buffer);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().to_string(), "disk error");
    EXPECT_EQ(seen.size(), reports);
}

} // namespace
