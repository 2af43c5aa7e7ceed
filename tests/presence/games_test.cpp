/*
 * Launches small shell scripts as games and follows them from start to recorded session.
 * `launch_game` starts the process and enters it in the `PresenceState`; when the process ends,
 * its session appears in `take_finished` and the app stops counting as running. That end is
 * noticed in the background, so the tests poll with `wait_until` and use files to learn that a
 * script is ready or to let it finish. The last part checks how a game's window is brought to the
 * front, with fake `xdotool` and `wmctrl` programs found through `PATH`.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/counting_repaint.hpp"
#include "helpers.hpp"
#include "presence/games.hpp"

namespace {

using namespace std::chrono_literals;
using launcher::LaunchSpec;
using presence::PresenceRecord;
using presence_test::wait_for_file;
using presence_test::wait_until;
using presence_test::write_script;

// Networking is off, so these tests deal only with local processes. `grace` is the time a stopped
// game has between SIGTERM and being killed; tests that reach the kill pass a short one.
presence::PresenceState quiet_games_state(std::chrono::milliseconds grace = 5000ms)
{
    auto options = presence::LanOptions::off();
    options.stop_grace = grace;
    return presence::PresenceState::start(util::Repaint(), true, options);
}

// A game that records where it runs, its arguments and environment, waits for `go` to appear
// (or ends at once without it) and exits.
void write_recording_game(const std::filesystem::path& path, const std::filesystem::path& record)
{
    // The record is written to a `.tmp` file and then renamed, so a waiting test finds it either
    // missing or complete. Each argument gets its own line, which shows whether one with a space
    // stayed whole.
    write_script(path, "{ echo \"cwd $(pwd)\"; for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; env | sed 's/^/env /'; } > '" +
                           record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() +
                           "'\n[ -n \"$GO_FILE\" ] && while [ ! -e \"$GO_FILE\" ]; do sleep 0.02; done\nexit 0\n");
}

// The newline put in front lets the first line match too, and the one after `line` rules out
// longer lines that start the same way.
bool has_line(const std::string& text, const std::string& line) { return ("\n" + text).find("\n" + line + "\n") != std::string::npos; }
bool has_env(const std::string& text, const std::string& name) { return ("\n" + text).find("\nenv " + name + "=") != std::string::npos; }

TEST(Games, LaunchRecordsTheSessionAndKeepsSecretsAndStaleVariablesAway)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "work");
    write_recording_game(dir / "game", dir / "record");
    // Set in the test's own environment, which a child process would normally inherit. `KEEP_ME`
    // and `GO_FILE` have to get through, while the tokens and old `OVRA_` values must not.
    test::ScopedEnv secrets[] = {
        {"GITLAB_TOKEN", "glpat-secret"}, {"OVRA_TOKEN", "ovra1.stale"}, {"OVRA_DEV_USER", "ann"},
        {"OVRA_LOBBY", "ovra://lobby/stale"}, {"OVRA_UDP", "1.1.1.1:1"}, {"OVRA_API", "https://old"},
        {"OVRA_INPUT", "/tmp/old.json"}, {"OVRA_CONTROLLER", "1"}, {"OVRA_PAD_FAMILY", "xbox"},
        {"SDL_GAMECONTROLLERCONFIG", "old"}, {"KEEP_ME", "yes"}, {"GO_FILE", (dir / "go").string()},
    };
    auto state = quiet_games_state();
    // `OVRA_PAD_FAMILY` is in both sets: the inherited `xbox` must go and the `nintendo` given
    // here must arrive, so clearing old values must not undo the launch's own.
    const LaunchSpec spec{dir / "game", {"--join", "two words"}, {{"OVRA_APP", "sky"}, {"OVRA_FULLSCREEN", "0"},
                          {"OVRA_PAD_FAMILY", "nintendo"}}, dir / "work"};
    ASSERT_TRUE(launcher::launch_game(state, "sky", spec));
    EXPECT_TRUE(state.is_running("sky"));

    const std::string record = wait_for_file(dir / "record");
    EXPECT_TRUE(has_line(record, "cwd " + (dir / "work").string())) << record;
    EXPECT_TRUE(has_line(record, "arg --join"));
    EXPECT_TRUE(has_line(record, "arg two words"));
    EXPECT_TRUE(has_line(record, "env OVRA_APP=sky"));
    EXPECT_TRUE(has_line(record, "env OVRA_FULLSCREEN=0"));
    EXPECT_TRUE(has_line(record, "env OVRA_PAD_FAMILY=nintendo"));
    EXPECT_TRUE(has_line(record, "env KEEP_ME=yes"));
    for (const char* gone : {"GITLAB_TOKEN", "OVRA_TOKEN", "OVRA_DEV_USER", "OVRA_LOBBY", "OVRA_UDP", "OVRA_API",
                             "OVRA_INPUT", "OVRA_CONTROLLER", "SDL_GAMECONTROLLERCONFIG"})
        EXPECT_FALSE(has_env(record, gone)) << gone;

    // The game leads a process group of its own.
    auto running = state.latest_running();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->app, "sky");
    // A group id equal to the process id means the game leads its group, which lets a stop reach
    // its children too. The game still waits for `go`, so the process is there to be asked.
    EXPECT_EQ(::getpgid(running->pid), running->pid);

    test::write_text(dir / "go", "");
    ASSERT_TRUE(wait_until([&] { return !state.is_running("sky"); }));
    auto finished = state.take_finished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].app, "sky");
    EXPECT_GE(finished[0].ended_at, finished[0].started_at);
    EXPECT_GT(finished[0].started_at, 1'600'000'000);
    state.with_record([](const PresenceRecord& r) {
        EXPECT_TRUE(r.processes.empty());
        EXPECT_TRUE(r.open_sessions.empty());
        EXPECT_TRUE(r.running.empty());
    });
}

TEST(Games, AFailedStartRecordsNothing)
{
    test::TempDir dir;
    auto state = quiet_games_state();
    // The missing program is reported by the call itself, not as a game that started and ended.
    // The session counter stays at 0, so a failed start uses up no number.
    auto started = launcher::launch_game(state, "sky", LaunchSpec{dir / "missing-game", {}, {}, std::nullopt});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().to_string(), "No such file or directory (os error 2)");
    state.with_record([](const PresenceRecord& r) {
        EXPECT_TRUE(r.running.empty());
        EXPECT_TRUE(r.open_sessions.empty());
        EXPECT_EQ(r.next_session, 0u);
    });
}

TEST(Games, TwoLaunchesOfOneApp)
{
    test::TempDir dir;
    write_script(dir / "game", "while [ ! -e \"$1\" ]; do sleep 0.02; done\n");
    auto state = quiet_games_state();
    ASSERT_TRUE(launcher::launch_game(state, "sky", LaunchSpec{dir / "game", {(dir / "go1").string()}, {}, {}}));
    ASSERT_TRUE(launcher::launch_game(state, "sky", LaunchSpec{dir / "game", {(dir / "go2").string()}, {}, {}}));
    state.with_record([](PresenceRecord& r) {
        EXPECT_EQ(r.running.at("sky"), 2u);
        r.local_hosting["sky"] = {"10.0.0.1:7777", presence::Clock::now()};
    });

    test::write_text(dir / "go1", "");
    // `is_running` stays true while the second game lives, so the list of finished sessions has to
    // show that the first one ended.
    ASSERT_TRUE(wait_until([&] { return state.with_record([](const PresenceRecord& r) { return r.finished.size() == 1; }); }));
    EXPECT_TRUE(state.is_running("sky"));
    EXPECT_EQ(state.local_join("sky"), "10.0.0.1:7777");

    test::write_text(dir / "go2", "");
    ASSERT_TRUE(wait_until([&] { return !state.is_running("sky"); }));
    // The join goes with the last running copy: it was kept when the count dropped from 2 to 1 and
    // is gone at 0.
    EXPECT_EQ(state.local_join("sky"), std::nullopt);
    EXPECT_EQ(state.take_finished().size(), 2u);
}

TEST(Games, AGameThatEndsAtOnceStillGivesASession)
{
    test::TempDir dir;
    write_script(dir / "game", "exit 3\n");
    auto state = quiet_games_state();
    ASSERT_TRUE(launcher::launch_game(state, "sky", LaunchSpec{dir / "game", {}, {}, {}}));
    ASSERT_TRUE(wait_until([&] { return !state.is_running("sky"); }));
    // Read without a further wait, so the session must be in the finished list by the time
    // `is_running` turns false.
    auto finished = state.take_finished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_GE(finished[0].ended_at, finished[0].started_at);
}

TEST(Games, SessionsTakenAtCloseAreNotRecordedTwice)
{
    test::TempDir dir;
    write_script(dir / "game", "while [ ! -e \"$1\" ]; do sleep 0.02; done\n");
    auto state = quiet_games_state();
    ASSERT_TRUE(launcher::launch_game(state, "sky", LaunchSpec{dir / "game", {(dir / "go").string()}, {}, {}}));
    // Hands over the session of a game that is still running. When that game ends later, it must
    // not add a second session for the same play.
    auto all = state.take_all_sessions();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(state.is_running("sky")); // the game keeps running
    test::write_text(dir / "go", "");
    ASSERT_TRUE(wait_until([&] { return !state.is_running("sky"); }));
    EXPECT_TRUE(state.take_finished().empty());
}

// The game stops on SIGTERM but leaves a child that ignores it: the group outlives the game,
// so the stopper kills the child when the grace time is over.
TEST(Games, StopReachesTheWholeProcessGroup)
{
    test::TempDir dir;
    const auto log = dir / "log";
    // An ignored SIGTERM stays ignored across `exec`, so `sleep` ignores it as well. The main loop
    // sleeps in short steps because a shell runs its trap only after the current command has
    // finished.
    write_script(dir / "game", "trap 'echo term >> " + log.string() + "; exit 0' TERM\n"
                               "(trap '' TERM; exec sleep 60) &\n"
                               "echo $! > " + (dir / "child").string() + ".tmp\n"
                               "mv " + (dir / "child").string() + ".tmp " + (dir / "child").string() + "\n"
                               "while :; do sleep 0.02; done\n");
    auto state = quiet_games_state(300ms);
    ASSERT_TRUE(launcher::launch_game(state, "sky", LaunchSpec{dir / "game", {}, {}, {}}));
    const pid_t child = std::atoi(wait_for_file(dir / "child").c_str());
    ASSERT_GT(child, 0);

    state.stop_app("sky");
    // Both answers hold as soon as `stop_app` returns: the app is marked as stopping, and
    // `latest_running` passes over it.
    EXPECT_TRUE(state.is_stopping("sky"));
    EXPECT_EQ(state.latest_running(), std::nullopt);
    state.stop_app("sky"); // already stopping: nothing more happens

    // The app stops counting as running when the game itself exits. Its child can live on until
    // the 300 ms are over, so it needs a wait of its own.
    ASSERT_TRUE(wait_until([&] { return !state.is_running("sky"); }));
    EXPECT_EQ(state.take_finished().size(), 1u); // the watcher recorded the end
    EXPECT_TRUE(wait_until([&] { return !presence_test::process_alive(child); }));
    EXPECT_NE(test::read_text(log).find("term"), std::string::npos);
}

TEST(Games, AGameIgnoringSigtermIsKilledAfterTheGrace)
{
    test::TempDir dir;
    // `ready` is made after the trap is set. A SIGTERM that came sooner would end the script at
    // once, and the time check below would fail.
    write_script(dir / "game", "trap '' TERM\ntouch " + (dir / "ready").string() + "\nwhile :; do sleep 0.02; done\n");
    auto state = quiet_games_state(200ms);
    ASSERT_TRUE(launcher::launch_game(state, "sky", LaunchSpec{dir / "game", {}, {}, {}}));
    ASSERT_TRUE(wait_until([&] { return presence_test::exists(dir / "ready"); }));
    const auto asked = std::chrono::steady_clock::now();
    state.stop_app("sky");
    ASSERT_TRUE(wait_until([&] { return !state.is_running("sky"); }));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 200ms);
}

TEST(Games, BundlePath)
{
    struct Case {
        LaunchSpec spec;
        std::optional<std::string> bundle;
    };
    // A bundle is found only for the bare name `open` with `-W` first and a path second; words
    // after the path are ignored.
    const Case cases[] = {
        {{"open", {"-W", "/Applications/Sky.app"}, {}, {}}, "/Applications/Sky.app"},
        {{"open", {"-W", "/Applications/Sky.app", "--args", "x"}, {}, {}}, "/Applications/Sky.app"},
        {{"/usr/bin/open", {"-W", "/Applications/Sky.app"}, {}, {}}, std::nullopt},
        {{"open", {"-W"}, {}, {}}, std::nullopt},
        {{"open", {"/Applications/Sky.app"}, {}, {}}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(launcher::bundle_path(c.spec), c.bundle) << c.spec.program;
}

// `dir` comes first because other members are built from its path, and being first it is also
// destroyed last.
class FocusWindow : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path log = dir / "log";
    test::ScopedEnv log_env{"OVRA_FAKE_LOG", log.string()};
    test::ScopedEnv secret{"GITLAB_TOKEN", "glpat-secret"};

    std::vector<std::string> records() const
    {
        std::vector<std::string> out;
        if (!presence_test::exists(log)) return out;
        for (const auto& entry : std::filesystem::directory_iterator(log)) out.push_back(test::read_text(entry.path()));
        return out;
    }
    // xdotool fails; wmctrl -lp prints `listing`, wmctrl -i -a records its arguments and exits with `status`.
    void use_wmctrl(const std::string& listing, int status)
    {
        // With `xdotool` failing, the search has to fall back to `wmctrl`. Activations are
        // appended to a file, so a second one would show up as another line.
        write_script(dir / "bin" / "xdotool", "exit 1\n");
        test::write_text(dir / "listing", listing);
        write_script(dir / "bin" / "wmctrl", "if [ \"$1\" = -lp ]; then cat " + (dir / "listing").string() +
                                                 "; exit 0; fi\necho \"$@\" >> " + (dir / "activated").string() +
                                                 "\nexit " + std::to_string(status) + "\n");
    }
    std::string activated() const
    {
        return presence_test::exists(dir / "activated") ? test::read_text(dir / "activated") : "";
    }
};

TEST_F(FocusWindow, XdotoolFirst)
{
    test::ScopedEnv path{"PATH", test::fake_bin_dir().string() + ":/usr/bin:/bin"};
    EXPECT_FALSE(launcher::focus_game_window(0));
    EXPECT_TRUE(records().empty()); // process id 0 runs nothing

    EXPECT_TRUE(launcher::focus_game_window(4242));
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0].starts_with("program xdotool\narg search\narg --onlyvisible\narg --pid\narg 4242\narg windowactivate\n"))
        << recs[0];
    EXPECT_EQ(recs[0].find("GITLAB_TOKEN"), std::string::npos);
}

TEST_F(FocusWindow, WmctrlListing)
{
    test::ScopedEnv path{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"};
    // The process id is the third field. Lines with another id, too few fields or no number there
    // are passed over. The match at `0x04` has repeated spaces, a plus sign and a carriage return,
    // all of which are accepted, and it wins over `0x05` by coming first.
    use_wmctrl("0x01 0 4241 box Other\n"
               "short line\n"
               "0x02 0 notanumber box X\n"
               "0x03 0\n"
               "0x04  0   +4242 box Game\r\n"
               "0x05 0 4242 box Second\n", 0);
    EXPECT_TRUE(launcher::focus_game_window(4242));
    EXPECT_EQ(activated(), "-i -a 0x04\n");

    // The fake would report success if asked to activate a window, so false means that none was
    // picked.
    EXPECT_FALSE(launcher::focus_game_window(999));
    EXPECT_EQ(activated(), "-i -a 0x04\n"); // no line names 999
}

TEST_F(FocusWindow, FailedActivationAndMissingPrograms)
{
    {
        test::ScopedEnv path{"PATH", (dir / "bin").string() + ":/usr/bin:/bin"};
        // The window is found, but activating it ends with status 1, and that counts as failure.
        use_wmctrl("0x07 0 31 box Game\n", 1);
        EXPECT_FALSE(launcher::focus_game_window(31));
        EXPECT_EQ(activated(), "-i -a 0x07\n");
    }
    test::TempDir empty;
    // With an empty directory as `PATH`, neither program can be found, and the answer is again
    // false.
    test::ScopedEnv path{"PATH", empty.path().string()};
    EXPECT_FALSE(launcher::focus_game_window(31));
}

} // namespace
