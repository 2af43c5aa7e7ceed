/*
 * Tests how a player program is chosen, how sound files are named and written, and how the sound
 * thread runs a player for a request. No real sound is played: shell scripts named like the
 * players go into a temporary folder, and the thread tests make that folder the whole PATH. A
 * started script leaves a file in the log folder, and the test polls for it, because the player is
 * another process with its own timing. In the thread tests the scripts and the environment must be
 * set up before the sound thread starts. Dropping the thread handle joins the thread, so what is
 * read afterwards is final.
 */
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "sound/player.hpp"

namespace {

namespace fs = std::filesystem;
using sound::SoundId;

// A stand-in player: each start leaves one record file holding its name, its arguments and its
// environment, one per line.
void fake_player(const fs::path& dir, const std::string& name)
{
    // The script calls env and mv by absolute path because PATH may hold nothing but the folder of
    // fake players. It writes to a .tmp name and renames it to .rec when complete, so a polling
    // reader never sees half a record. The process id in the name keeps several starts of one
    // player apart.
    fs::create_directories(dir);
    test::write_text(dir / name, "#!/bin/sh\n"
                                 "out=\"$OVRA_FAKE_LOG/${0##*/}-$$\"\n"
                                 "{ printf 'program %s\\n' \"${0##*/}\"; for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done;"
                                 " /usr/bin/env | while read -r l; do printf 'env %s\\n' \"$l\"; done; } > \"$out.tmp\"\n"
                                 "/bin/mv \"$out.tmp\" \"$out.rec\"\n");
    fs::permissions(dir / name, fs::perms::owner_all);
}

// Returns the contents of the finished records, or an empty list while the log folder does not
// exist. Directory order is unspecified, so the texts are sorted; an index therefore says nothing
// about which player started first.
std::vector<std::string> records(const fs::path& log)
{
    std::vector<std::string> out;
    if (!fs::exists(log)) return out;
    for (const auto& entry : fs::directory_iterator(log))
        if (entry.path().extension() == ".rec") out.push_back(test::read_text(entry.path()));
    std::sort(out.begin(), out.end());
    return out;
}

// Waits (polling, at most 10 s) until the log holds `count` records.
std::vector<std::string> wait_for_records(const fs::path& log, std::size_t count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (records(log).size() < count && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // On a timeout this returns what is there, so callers check the size before they index into
    // the result.
    return records(log);
}

// Gives the rest of each line that begins with the prefix, in record order: "arg -q" with the
// prefix "arg " gives "-q". The prefixes end in a space so that only the value is left.
std::vector<std::string> lines_starting(const std::string& record, std::string_view prefix)
{
    std::vector<std::string> out;
    std::istringstream in(record);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    return out;
}

TEST(SoundPlayer, ThePlayerIsTheFirstNameFoundOnPath)
{
    test::TempDir dir;
    fake_player(dir / "a", "aplay");
    fake_player(dir / "b", "paplay");
    fake_player(dir / "c", "pw-play");
    fs::create_directories(dir / "d" / "paplay"); // a folder does not count
    fs::create_directories(dir / "e");
    test::write_text(dir / "e" / "aplay", "not even executable");
    const std::string a = (dir / "a").string(), b = (dir / "b").string(), c = (dir / "c").string(),
                      d = (dir / "d").string(), e = (dir / "e").string();
    struct Case {
        // nullopt stands for a PATH that is not set at all, as opposed to one that is set but
        // empty.
        std::optional<std::string> path;
        std::optional<std::string> player;
    };
    // In the third case the folder called paplay in d is passed over and the search goes on to
    // aplay in a; with d alone nothing is found.
    const Case cases[] = {
        {a + ":" + b + ":" + c, "pw-play"}, // the order of the names wins over the order of PATH
        {a + ":" + b, "paplay"},
        {d + ":" + a, "aplay"},
        {d, std::nullopt},
        {e, "aplay"}, // a regular file, executable or not
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.path.value_or("(unset)"));
        EXPECT_EQ(sound::choose_player(t.path), t.player);
    }
}

TEST(SoundPlayer, VolumeLevels)
{
    // The level is the volume times ten, rounded with halves going up, and held within 0 to 10:
    // 0.04 gives 0.4 and so 0, 0.05 gives 0.5 and so 1, 0.25 gives 2.5 and so 3. NaN counts as
    // silence.
    const std::pair<float, int> cases[] = {{0.04f, 0}, {0.05f, 1}, {0.25f, 3}, {0.6f, 6},  {1.0f, 10},
                                           {1.7f, 10}, {-0.3f, 0}, {std::nanf(""), 0}};
    for (auto [volume, level] : cases) EXPECT_EQ(sound::volume_level(volume), level) << volume;
    EXPECT_EQ(sound::sound_file_name(SoundId::Confirm, 6), "confirm-6.wav");
    EXPECT_EQ(sound::sound_file_name(SoundId::Move, 1), "move-1.wav");
}

TEST(SoundPlayer, AFileIsMadeOnceAtItsLevelAndKept)
{
    test::TempDir dir;
    const fs::path path = dir / "sounds" / "move-6.wav";
    sound::make_sound_file(path, SoundId::Move, 6);
    std::vector<float> expected = sound::synthesize(SoundId::Move);
    // The level is squared to get the gain: level 6 scales the samples by 0.6 * 0.6 = 0.36. The
    // bytes are compared exactly, so the factor has to be computed in float here too.
    for (float& s : expected) s *= 0.6f * 0.6f;
    EXPECT_EQ(test::read_text(path), sound::write_wav(expected));
    // 44 bytes of header plus 2205 samples of 2 bytes each.
    EXPECT_EQ(fs::file_size(path), 4454u);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sounds"), fs::directory_iterator()), 1);

    // A file already there is never rewritten.
    test::write_text(path, "someone else's sound");
    sound::make_sound_file(path, SoundId::Move, 6);
    EXPECT_EQ(test::read_text(path), "someone else's sound");

    // Level 10 is written unscaled.
    sound::make_sound_file(dir / "sounds" / "move-10.wav", SoundId::Move, 10);
    EXPECT_EQ(test::read_text(dir / "sounds" / "move-10.wav"), sound::write_wav(sound::synthesize(SoundId::Move)));
}

// Gives each thread test its own folders for players, records and sound data. The paths are built
// from dir, so dir must stay declared before them. The data folder is not created here, which lets
// tests check whether the sound code made anything in it.
class SoundThreadTest : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path bin = dir / "bin";
    fs::path log = dir / "log";
    fs::path data = dir / "data";
    // Empty until players() fills them, since the values depend on the folders. A repeated emplace
    // destroys the old value before it builds the new one.
    std::optional<test::ScopedEnv> path_env, log_env;
    // Both tokens are put into the test's own environment so that a player inheriting it
    // unfiltered would show them in its record.
    test::ScopedEnv token{"GITLAB_TOKEN", "secret-gitlab"};
    test::ScopedEnv ovra_token{"OVRA_TOKEN", "secret-ovra"};

    // Makes bin the only folder on PATH, so a player installed on the machine cannot be picked. An
    // empty list is allowed and leaves PATH without any player. Tests call this before they start
    // the thread, so the environment does not change under a running one.
    void players(std::initializer_list<const char*> names)
    {
        fs::create_directories(bin);
        for (const char* name : names) fake_player(bin, name);
        path_env.emplace("PATH", bin.string());
        log_env.emplace("OVRA_FAKE_LOG", log.string());
        fs::create_directories(log);
    }

    // pw-play as a script that leaves its process id in the log as "pid", then runs `rest`.
    void pid_player(const std::string& rest)
    {
        // Only the folders and the environment are wanted here; the script itself is written
        // below.
        players({});
        // The rename makes the pid file appear with its content complete, so player_pid() cannot
        // read an empty one.
        test::write_text(bin / "pw-play", "#!/bin/sh\n"
                                          "echo $$ > \"$OVRA_FAKE_LOG/pid.tmp\"\n"
                                          "/bin/mv \"$OVRA_FAKE_LOG/pid.tmp\" \"$OVRA_FAKE_LOG/pid\"\n" +
                                              rest + "\n");
        fs::permissions(bin / "pw-play", fs::perms::owner_all);
    }

    // The id the player left, once it has (at most 10 s).
    pid_t player_pid()
    {
        // Returns -1 when no id shows up in time. Callers must assert that the result is positive
        // before using it, because kill() with -1 addresses every process the user may signal.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(log / "pid") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fs::exists(log / "pid") ? static_cast<pid_t>(std::stol(test::read_text(log / "pid"))) : -1;
    }
};

// No process has the id any more, not even one that ended and was never waited for.
bool player_gone(pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; }

TEST_F(SoundThreadTest, APlayerThatEndsIsReapedWhileTheThreadGoesOn)
{
    pid_player("exit 0");
    auto thread = sound::start_sound_thread(data);
    ASSERT_TRUE(thread);
    ASSERT_TRUE(sound::send_ui_sound(thread.get(), false, 60, SoundId::Move));
    const pid_t pid = player_pid();
    ASSERT_GT(pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The handle is still held during this wait, so the player has to be reaped by the running
    // thread and not by its shutdown. An ended but unreaped process still answers signal 0 and
    // would keep the loop going until the deadline.
    while (!player_gone(pid) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(player_gone(pid));
}

TEST_F(SoundThreadTest, DroppingTheHandleWhileASoundPlaysEndsAndReapsThePlayer)
{
    struct Case {
        const char* name;
        std::string rest; // what the player does after leaving its id: plays far longer than the test
    };
    // exec replaces the shell without changing the process id, so the id in the log is that of the
    // sleep itself.
    const Case cases[] = {
        {"a player that ends when asked", "exec /bin/sleep 60"},
        // An ignored signal stays ignored across exec: only the kill after the grace ends it.
        {"a player that ignores SIGTERM", "trap '' TERM\nexec /bin/sleep 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the pid file of the previous case would be taken for the new player's.
        // pid_player() creates the folder again.
        fs::remove_all(log);
        pid_player(c.rest);
        auto thread = sound::start_sound_thread(data);
        ASSERT_TRUE(thread);
        ASSERT_TRUE(sound::send_ui_sound(thread.get(), false, 60, SoundId::Move));
        const pid_t pid = player_pid();
        ASSERT_GT(pid, 0);
        // Proves that the player is still running, since one that had already ended would make the
        // checks below pass for the wrong reason.
        ASSERT_FALSE(player_gone(pid));
        const auto dropped = std::chrono::steady_clock::now();
        thread.reset();
        // The player sleeps for 60 s, so returning within 5 s shows that the reset did not wait
        // for the sound to finish.
        EXPECT_LT(std::chrono::steady_clock::now() - dropped, std::chrono::seconds(5));
        EXPECT_TRUE(player_gone(pid));
        if (!player_gone(pid)) ::kill(pid, SIGKILL); // the case failed: leave nothing behind
    }
}

TEST_F(SoundThreadTest, AplayGetsQuietAndTheFileWithoutTheTokens)
{
    players({"aplay"});
    auto thread = sound::start_sound_thread(data);
    ASSERT_TRUE(thread);
    ASSERT_TRUE(sound::send_ui_sound(thread.get(), false, std::nullopt, SoundId::Move)); // 0.6: level 6
    auto recs = wait_for_records(log, 1);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(lines_starting(recs[0], "program "), std::vector<std::string>{"aplay"});
    const std::string file = (data / "sounds" / "move-6.wav").string();
    // aplay gets -q before the file; the other two players are given the file alone.
    EXPECT_EQ(lines_starting(recs[0], "arg "), (std::vector<std::string>{"-q", file}));
    EXPECT_EQ(fs::file_size(file), 4454u);
    for (const std::string& line : lines_starting(recs[0], "env ")) {
        EXPECT_FALSE(line.starts_with("GITLAB_TOKEN=")) << line;
        EXPECT_FALSE(line.starts_with("OVRA_TOKEN=")) << line;
    }
}

TEST_F(SoundThreadTest, PaplayWinsOverAplayAndGetsNoFlag)
{
    players({"aplay", "paplay"});
    auto thread = sound::start_sound_thread(data);
    ASSERT_TRUE(thread);
    // 100 percent is level 10, hence the -10 in the file name below.
    ASSERT_TRUE(sound::send_ui_sound(thread.get(), false, 100, SoundId::Confirm));
    auto recs = wait_for_records(log, 1);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(lines_starting(recs[0], "program "), std::vector<std::string>{"paplay"});
    EXPECT_EQ(lines_starting(recs[0], "arg "),
              std::vector<std::string>{(data / "sounds" / "confirm-10.wav").string()});
}

TEST_F(SoundThreadTest, QuietAndMutedRequestsPlayNothing)
{
    players({"pw-play"});
    auto thread = sound::start_sound_thread(data);
    ASSERT_TRUE(thread);
    // Muted or at volume 0 nothing is even sent; without a thread neither.
    EXPECT_FALSE(sound::send_ui_sound(thread.get(), true, 80, SoundId::Move));
    EXPECT_FALSE(sound::send_ui_sound(thread.get(), false, 0, SoundId::Move));
    EXPECT_FALSE(sound::send_ui_sound(nullptr, false, 80, SoundId::Move));
    // 0.04 reaches the thread and rounds to level 0: no file, no player. The next request is
    // played, and by then the quiet one has long been dealt with.
    ASSERT_TRUE(thread->send({SoundId::Back, 0.04f}));
    // 5 percent is 0.05, which rounds up to level 1, the quietest level that is played.
    ASSERT_TRUE(sound::send_ui_sound(thread.get(), false, 5, SoundId::Move));
    // The record must be there before the handle is dropped, because dropping it ends a player
    // that is still running.
    auto recs = wait_for_records(log, 1);
    thread.reset(); // joins: every request has been handled
    recs = records(log);
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(lines_starting(recs[0], "arg "), std::vector<std::string>{(data / "sounds" / "move-1.wav").string()});
    EXPECT_FALSE(fs::exists(data / "sounds" / "back-0.wav"));
}

TEST_F(SoundThreadTest, RepeatedSoundsReuseTheirFile)
{
    players({"pw-play"});
    fs::create_directories(data / "sounds");
    // Text that is no WAV data shows at the end whether the file was rewritten.
    test::write_text(data / "sounds" / "tab-6.wav", "made by an earlier run");
    auto thread = sound::start_sound_thread(data);
    ASSERT_TRUE(thread);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(sound::send_ui_sound(thread.get(), false, 60, SoundId::Tab));
    auto recs = wait_for_records(log, 3);
    EXPECT_EQ(recs.size(), 3u);
    EXPECT_EQ(test::read_text(data / "sounds" / "tab-6.wav"), "made by an earlier run");
}

TEST_F(SoundThreadTest, ASoundsPathThatIsAFileLeavesThePlayerWithAMissingFile)
{
    players({"pw-play"});
    fs::create_directories(data);
    // With a regular file in its place the sounds folder cannot be created, so no sound file can
    // be written. The player is started all the same, and the second request shows that the thread
    // outlives the failure.
    test::write_text(data / "sounds", "another program's file");
    auto thread = sound::start_sound_thread(data);
    ASSERT_TRUE(thread);
    ASSERT_TRUE(sound::send_ui_sound(thread.get(), false, 60, SoundId::Denied));
    ASSERT_TRUE(sound::send_ui_sound(thread.get(), false, 60, SoundId::Denied));
    auto recs = wait_for_records(log, 2);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(lines_starting(recs[1], "arg "), std::vector<std::string>{(data / "sounds" / "denied-6.wav").string()});
    EXPECT_EQ(test::read_text(data / "sounds"), "another program's file");
}

TEST_F(SoundThreadTest, WithoutAPlayerRequestsAreDropped)
{
    players({});
    auto thread = sound::start_sound_thread(data);
    ASSERT_TRUE(thread);
    // Sending succeeds even though no player exists; the request is dropped later, on the thread.
    ASSERT_TRUE(sound::send_ui_sound(thread.get(), false, 60, SoundId::Notify));
    thread.reset();
    EXPECT_TRUE(records(log).empty());
    // Without a player not even the sound file is made.
    EXPECT_FALSE(fs::exists(data / "sounds"));
}

} // namespace
