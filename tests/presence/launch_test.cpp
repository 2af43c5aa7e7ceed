/*
 * Follows a game launch from the request to the running process. The first tests check the input
 * file's name and text and the reader of app tokens. The Launch fixture calls game_environment and
 * inspects the arguments and variables it works out, with a social client whose answers the test
 * sets. LaunchedGame adds a real script that writes down what it was started with and goes through
 * start_launch. That call finishes its work in the background, so those tests wait for the record
 * file, the launching set and the presence state.
 */
#include <gtest/gtest.h>

#include <future>

#include "support/counting_repaint.hpp"
#include "config/config.hpp"
#include "helpers.hpp"
#include "install/archive_fixtures.hpp"
#include "install/worker.hpp"
#include "json/json.hpp"
#include "main/launch.hpp"

namespace {

using namespace std::chrono_literals;
using launcher::AppToken;
using launcher::LaunchRequest;
using launcher::LaunchSocial;
using presence_test::wait_for_file;
using presence_test::wait_until;
using presence_test::write_script;
using Env = std::vector<std::pair<std::string, std::string>>;

const std::string lobby_id = "abcdefgh2345";

TEST(InputFile, NameFromTheAppId)
{
    // Characters other than ASCII letters, digits, dot, dash and underscore become one underscore
    // each, even when they take two bytes. Leading dots are removed but trailing ones stay, so
    // "..a.." gives "a.." plus ".json". If nothing is left, the name is "app". Since slashes are
    // replaced too, an app id can't point into another folder.
    const std::pair<std::string, std::string> cases[] = {
        {"my game/1", "my_game_1.json"}, {"...", "app.json"},       {".hidden", "hidden.json"},
        {"a.b-c_D9", "a.b-c_D9.json"},   {"ünï", "_n_.json"},        {"", "app.json"},
        {"..a..", "a...json"},           {"\xff", "_.json"},
    };
    for (const auto& [app, name] : cases) EXPECT_EQ(launcher::input_file_name(app), name) << app;
}

TEST(InputFile, KeysAndNumberForms)
{
    LaunchRequest defaults;
    // The comparison is exact, so the order of the keys, the indentation and the explicit nulls
    // are part of what games can rely on.
    EXPECT_EQ(launcher::input_file_text(defaults), R"({
  "v": 1,
  "controller": false,
  "padFamily": null,
  "deadzone": 0.15,
  "rumble": 1.0,
  "swapConfirm": false,
  "invertY": false,
  "glyphs": null,
  "mappings": []
})");
    LaunchRequest set;
    set.controller = true;
    set.pad_family = "nintendo";
    // 0.3f widened to a double would print as 0.30000001192..., so the expected 0.3 needs the
    // shortest form of the float itself.
    set.deadzone = 0.3f;
    // Zero is a real setting and not "unset". It is written as 0.0, since whole numbers keep their
    // decimal.
    set.rumble = 0.0f;
    set.swap_confirm = true;
    set.invert_y = true;
    set.glyphs = "playstation";
    set.mappings = {"0300,Pad A,a:b0", "0500,Pad B,a:b1"};
    EXPECT_EQ(launcher::input_file_text(set), R"({
  "v": 1,
  "controller": true,
  "padFamily": "nintendo",
  "deadzone": 0.3,
  "rumble": 0.0,
  "swapConfirm": true,
  "invertY": true,
  "glyphs": "playstation",
  "mappings": [
    "0300,Pad A,a:b0",
    "0500,Pad B,a:b1"
  ]
})");
}

TEST(AppToken, Reader)
{
    // A null udp counts as missing, unknown keys are skipped, and the absent expires_at and app
    // become 0 and an empty text.
    auto token = json::read(R"({"token":"ovra1.abc","udp":null,"extra":{"x":1}})", launcher::app_token_reader());
    ASSERT_TRUE(token) << token.error().to_string();
    EXPECT_EQ(*token, (AppToken{"ovra1.abc", 0, "", std::nullopt}));
    token = json::read(R"({"token":"t","expires_at":99,"app":"sky","udp":"1.2.3.4:5"})", launcher::app_token_reader());
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, (AppToken{"t", 99, "sky", "1.2.3.4:5"}));
    // The token is the one key that can't be left out.
    EXPECT_FALSE(json::read(R"({"udp":"x"})", launcher::app_token_reader()));
}

// The data folder in a temporary place and a request for the app "sky".
class Launch : public ::testing::Test {
protected:
    // Declared first because the other members build their paths from it. It is also destroyed
    // last, after the environment variable has been put back.
    test::TempDir dir;
    test::ScopedEnv data{"OVRA_LAUNCHER_DATA", (dir / "data").string()};
    // One entry for each token request, in order. The first word tells whether an app token or a
    // development token was asked for.
    std::vector<std::string> token_requests;

    LaunchRequest request()
    {
        LaunchRequest r;
        r.app = "sky";
        // The game gets a folder of its own, because the folder of the program becomes its working
        // folder.
        r.program = dir / "games" / "sky" / "sky-game";
        r.version = "1.4.0";
        return r;
    }
    // A social client whose app token request answers `answer`.
    LaunchSocial social(std::expected<AppToken, std::string> answer)
    {
        LaunchSocial s;
        s.base_url = "https://server.example";
        s.send_token = true;
        // The answer is captured by value, as the parameter is gone by the time the request is
        // made. The fixture is captured by pointer so that the call can be logged.
        s.app_token = [this, answer](const std::string& app) {
            token_requests.push_back("app " + app);
            return answer;
        };
        s.dev_token = [this, answer](const std::string& user, const std::string& app) {
            token_requests.push_back("dev " + user + " " + app);
            return answer;
        };
        return s;
    }
    // The path the fixture expects in OVRA_INPUT. The file name comes from the app id.
    std::string input_path() const { return (dir / "data" / "input" / "sky.json").string(); }
};

TEST_F(Launch, EnvironmentTable)
{
    auto full = request();
    full.fullscreen = true;
    full.controller = true;
    full.pad_family = "playstation";
    full.mappings = {"line one", "line two"};
    // Mixed case on purpose: the game must get the canonical link, with the scheme in lower case
    // and the code in upper case.
    full.join = launcher::parse_join_string("OVRA://Lobby/" + lobby_id + "?code=abcd23");
    full.social = social(AppToken{"ovra1.token", 0, "sky", "10.0.0.9:4000"});

    testing::internal::CaptureStderr();
    auto spec = launcher::game_environment(full);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::string link = "ovra://lobby/" + lobby_id + "?code=ABCD23";
    // Compares a list, not a set, so the order of the variables is checked along with their
    // values. The two mapping lines are joined by a line end into a single variable.
    EXPECT_EQ(spec.env, (Env{
                            {"OVRA_APP", "sky"},
                            {"OVRA_VERSION", "1.4.0"},
                            {"OVRA_FULLSCREEN", "1"},
                            {"OVRA_CONTROLLER", "1"},
                            {"OVRA_PAD_FAMILY", "playstation"},
                            {"OVRA_INPUT", input_path()},
                            {"OVRA_API", "https://server.example"},
                            {"OVRA_TOKEN", "ovra1.token"},
                            {"OVRA_UDP", "10.0.0.9:4000"},
                            {"OVRA_LOBBY", link},
                            {"SDL_GAMECONTROLLERCONFIG", "line one\nline two"},
                        }));
    EXPECT_EQ(spec.args, (std::vector<std::string>{"--join", link}));
    EXPECT_EQ(spec.working_dir, dir / "games" / "sky");
    EXPECT_EQ(spec.program, full.program);
    // A single request, and for an app token: no development user is set, so dev_token isn't
    // called.
    EXPECT_EQ(token_requests, (std::vector<std::string>{"app sky"}));
    // The input file is already written when game_environment returns, so a game started
    // afterwards finds it.
    EXPECT_NE(test::read_text(input_path()).find("\"padFamily\": \"playstation\""), std::string::npos);

    // The least a game gets: no social server, no join, no pad, no mappings.
    auto least = launcher::game_environment(request());
    // What isn't set gets no variable at all, not an empty one. Fullscreen is the exception and is
    // always given, as 0 or 1, while the controller variable appears only when there is one.
    EXPECT_EQ(least.env, (Env{{"OVRA_APP", "sky"}, {"OVRA_VERSION", "1.4.0"}, {"OVRA_FULLSCREEN", "0"},
                              {"OVRA_INPUT", input_path()}}));
    EXPECT_TRUE(least.args.empty());
}

TEST_F(Launch, TokenCases)
{
    auto names = [](const launcher::LaunchSpec& spec) {
        std::vector<std::string> out;
        for (const auto& [name, value] : spec.env) out.push_back(name + "=" + value);
        return out;
    };
    auto has = [&](const launcher::LaunchSpec& spec, const std::string& entry) {
        // Kept in a variable because begin and end have to come from the same vector.
        auto n = names(spec);
        return std::find(n.begin(), n.end(), entry) != n.end();
    };
    auto has_name = [&](const launcher::LaunchSpec& spec, const std::string& name) {
        // Looks at the name alone, so a variable that was passed with an empty value is found as
        // well.
        return std::any_of(spec.env.begin(), spec.env.end(), [&](const auto& e) { return e.first == name; });
    };

    // An empty udp gives the token alone.
    auto r = request();
    // The address is present but empty here, unlike a missing one. Both must leave OVRA_UDP out.
    r.social = social(AppToken{"ovra1.t", 0, "", ""});
    auto spec = launcher::game_environment(r);
    EXPECT_TRUE(has(spec, "OVRA_TOKEN=ovra1.t"));
    EXPECT_FALSE(has_name(spec, "OVRA_UDP"));

    // A failed request is a warning; the game starts without a token.
    r.social = social(std::unexpected(std::string("Offline")));
    testing::internal::CaptureStderr();
    spec = launcher::game_environment(r);
    // The whole text is compared, so the warning is exactly one line and gives the reason the
    // request returned.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no app token for sky (Offline); launching without one\n");
    EXPECT_FALSE(has_name(spec, "OVRA_TOKEN"));
    // The server address goes along with the token: without a token the game isn't told about the
    // server either.
    EXPECT_FALSE(has_name(spec, "OVRA_API"));

    // Tokens that are not app tokens are dropped without a word.
    for (const char* bad : {"ovra1", "glpat-abcdef", "OVRA1.abc"}) {
        // Each of these tokens misses the exact start "ovra1.": one has no dot, one has another
        // prefix and one is in upper case. They come with a good udp address, to show that it
        // isn't passed on without its token.
        r.social = social(AppToken{bad, 0, "", "1.2.3.4:5"});
        testing::internal::CaptureStderr();
        spec = launcher::game_environment(r);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(has_name(spec, "OVRA_TOKEN")) << bad;
        EXPECT_FALSE(has_name(spec, "OVRA_UDP")) << bad;
    }

    // A server tokens may not go to is not asked at all.
    token_requests.clear();
    r.social = social(AppToken{"ovra1.t", 0, "", ""});
    // A usable answer is ready, so the missing token can only come from this switch.
    r.social->send_token = false;
    spec = launcher::game_environment(r);
    EXPECT_TRUE(token_requests.empty());
    EXPECT_FALSE(has_name(spec, "OVRA_TOKEN"));

    // A development identity asks for a development token and the game sees version "dev".
    r.social->send_token = true;
    // A set dev_user sends the request to dev_token instead of app_token. It is the dev flag on
    // the next line that changes the version.
    r.social->dev_user = "ann";
    r.dev = true;
    spec = launcher::game_environment(r);
    EXPECT_EQ(token_requests, (std::vector<std::string>{"dev ann sky"}));
    EXPECT_TRUE(has(spec, "OVRA_VERSION=dev"));
    // The identity is used for the request only and is not handed to the game.
    EXPECT_FALSE(has_name(spec, "OVRA_DEV_USER"));

    // A plain address: --join with it as stored, no OVRA_LOBBY.
    r = request();
    // The surrounding spaces are gone in the argument, because the parser trims the text before
    // storing it.
    r.join = launcher::parse_join_string(" 192.168.1.7:7777 ");
    spec = launcher::game_environment(r);
    EXPECT_EQ(spec.args, (std::vector<std::string>{"--join", "192.168.1.7:7777"}));
    EXPECT_FALSE(has_name(spec, "OVRA_LOBBY"));
}

TEST_F(Launch, InputFileProblemsAreWarnings)
{
    // A plain file stands where the data folder should be, so nothing can be created below it.
    test::write_text(dir / "not-a-folder", "");
    // Overrides the fixture's variable until the end of this test.
    test::ScopedEnv blocked{"OVRA_LAUNCHER_DATA", (dir / "not-a-folder").string()};
    testing::internal::CaptureStderr();
    auto spec = launcher::game_environment(request());
    const std::string err = testing::internal::GetCapturedStderr();
    // The rest of the message is the system's reason, which may vary, so only the start and the
    // number of lines are checked.
    EXPECT_TRUE(err.starts_with("couldn't write sky's input.json: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // The variable is left out when the file couldn't be written, so the game isn't pointed at a
    // file that doesn't exist.
    EXPECT_FALSE(std::any_of(spec.env.begin(), spec.env.end(), [](const auto& e) { return e.first == "OVRA_INPUT"; }));
}

TEST_F(Launch, RelativeDataFolderGivesAnAbsolutePath)
{
    // The working folder belongs to the whole process. It is put back at the end, before the
    // temporary folder is removed and other tests run.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    {
        test::ScopedEnv relative{"OVRA_LAUNCHER_DATA", "rel-data"};
        auto spec = launcher::game_environment(request());
        // The fourth entry, after app, version and fullscreen. The path must be absolute because
        // the game starts in its own folder, where "rel-data" would lead somewhere else.
        EXPECT_EQ(spec.env[3], (std::pair<std::string, std::string>{"OVRA_INPUT", (dir / "rel-data/input/sky.json").string()}));
    }
    std::filesystem::current_path(cwd);
}

// A game on disk that records its arguments, environment and the input file it finds.
class LaunchedGame : public Launch {
protected:
    // Networking is off, so these tests see only the sessions that they start themselves.
    presence::PresenceState presence =
        presence::PresenceState::start(util::Repaint(), true, presence::LanOptions::off());
    std::shared_ptr<launcher::Launching> launching = std::make_shared<launcher::Launching>();
    test::CountingRepaint gui;
    std::filesystem::path record = dir / "record";

    void SetUp() override
    {
        // Writes to a .tmp file and renames it at the end, so a test that waits for the record
        // never reads half of it. The prefixes "arg " and "env " keep the two kinds of lines
        // apart. The cat also shows that the path in OVRA_INPUT can be read from the game's
        // working folder.
        write_script(request().program, "{ for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done; env | sed 's/^/env /' | sort;"
                                        " echo input:; cat \"$OVRA_INPUT\"; } > " + record.string() + ".tmp\n"
                                        "mv " + record.string() + ".tmp " + record.string() + "\n");
    }
    static bool has_line(const std::string& text, const std::string& line)
    {
        // The added line end lets the first line match too. With one on both sides only whole
        // lines count, so a longer value with the same beginning doesn't pass.
        return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
    }
};

TEST_F(LaunchedGame, TheGameSeesItsEnvironmentAndInputFile)
{
    // Set in the launcher's own environment, which a child process would normally inherit. The old
    // lobby and token must be replaced by those of this launch, and the other two must not reach
    // the game.
    test::ScopedEnv stale[] = {{"OVRA_LOBBY", "ovra://lobby/zzzzzzzzzzzz"}, {"OVRA_TOKEN", "ovra1.old"},
                               {"GITLAB_TOKEN", "glpat-secret"}, {"OVRA_DEV_USER", "ann"}};
    auto r = request();
    r.social = social(AppToken{"ovra1.fresh", 0, "sky", std::nullopt});
    const auto repaints = gui.repaint_requests();
    // True means only that the launch was accepted. The game itself starts later, which is why the
    // record is waited for.
    ASSERT_TRUE(launcher::start_launch(r, "ovra://lobby/" + lobby_id, presence, launching, gui));

    const std::string seen = wait_for_file(record);
    EXPECT_TRUE(has_line(seen, "arg --join"));
    EXPECT_TRUE(has_line(seen, "arg ovra://lobby/" + lobby_id));
    EXPECT_TRUE(has_line(seen, "env OVRA_LOBBY=ovra://lobby/" + lobby_id)) << seen;
    EXPECT_TRUE(has_line(seen, "env OVRA_TOKEN=ovra1.fresh"));
    EXPECT_TRUE(has_line(seen, "env OVRA_API=https://server.example"));
    EXPECT_TRUE(has_line(seen, "env OVRA_INPUT=" + input_path()));
    // Searches the whole record, so the name mustn't turn up in an argument or in the input file
    // either.
    EXPECT_EQ(seen.find("GITLAB_TOKEN"), std::string::npos);
    EXPECT_EQ(seen.find("OVRA_DEV_USER"), std::string::npos);
    EXPECT_EQ(seen.find("OVRA_UDP"), std::string::npos);
    EXPECT_NE(seen.find("input:\n{\n  \"v\": 1,\n  \"controller\": false,"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"deadzone\": 0.15,\n  \"rumble\": 1.0,"), std::string::npos);

    // The app leaves the launching set and its session ends at different moments, so both are
    // awaited before the finished sessions are counted.
    ASSERT_TRUE(wait_until([&] { return !launching->contains("sky") && !presence.is_running("sky"); }));
    EXPECT_EQ(presence.take_finished().size(), 1u);
    EXPECT_GT(gui.repaint_requests(), repaints);
}

TEST_F(LaunchedGame, UnusableJoinStringsAreRefused)
{
    // An option, a link of our scheme with an invalid id, a control character, and 257 characters,
    // one more than allowed.
    for (const std::string& join : std::vector<std::string>{"-connect 10.0.0.1", "ovra://lobby/NOTLOWERCASE", "a\tb", std::string(257, 'x')}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(launcher::start_launch(request(), join, presence, launching, gui));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(err.starts_with("not launching sky: unusable join string ")) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    // Control characters from elsewhere never reach the terminal as they are.
    testing::internal::CaptureStderr();
    launcher::start_launch(request(), "x\x1b[2Jy", presence, launching, gui);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "not launching sky: unusable join string x\\u{1b}[2Jy\n");
    EXPECT_FALSE(launching->contains("sky"));
    EXPECT_FALSE(presence_test::exists(record));
    // The session counter is untouched, so the refusal comes before the presence state is told
    // about a launch.
    presence.with_record([](const presence::PresenceRecord& r) { EXPECT_EQ(r.next_session, 0u); });
}

TEST_F(LaunchedGame, OneLaunchPerAppAtATime)
{
    // Holds the first launch inside its token request, so the app stays in the launching set for
    // as long as the test needs.
    std::promise<void> release;
    // A shared_future can be copied, so the lambda that captures it can be copied too.
    std::shared_future<void> released = release.get_future().share();
    auto r = request();
    r.social = social(AppToken{"ovra1.t", 0, "", ""});
    r.social->app_token = [released](const std::string&) -> std::expected<AppToken, std::string> {
        released.wait(); // a slow social server
        return AppToken{"ovra1.t", 0, "", ""};
    };
    // Has to return while the token request is still blocked. If it waited for the token, the test
    // would hang here, since the release comes only further down.
    ASSERT_TRUE(launcher::start_launch(r, std::nullopt, presence, launching, gui));
    EXPECT_TRUE(launching->contains("sky"));
    // Refused because "sky" is still in the launching set, even though no game process runs yet.
    EXPECT_FALSE(launcher::start_launch(request(), std::nullopt, presence, launching, gui));
    release.set_value();
    ASSERT_FALSE(wait_for_file(record).empty());
    ASSERT_TRUE(wait_until([&] { return !launching->contains("sky"); }));
    ASSERT_TRUE(wait_until([&] { return !presence.is_running("sky"); }));
    // One finished session: the refused second launch left no trace.
    EXPECT_EQ(presence.take_finished().size(), 1u);
}

// An install folder configured relative to the working folder: the game is installed from a real
// archive, recorded, and started from inside its own folder.
TEST_F(LaunchedGame, AGameInstalledUnderARelativeInstallDirStarts)
{
    // The relative install folder is resolved against the working folder, so the test moves into
    // the temporary one and goes back later.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    test::ScopedEnv tmpdir{"TMPDIR", (dir / "tmp").string()};
    std::filesystem::create_directories(dir / "tmp");
    const auto build = dir / "sky-linux-x64.zip";
    // The packed game writes down the folder it runs in, which is compared at the end.
    fixture::write_archive(build, fixture::Format::Zip,
                           {fixture::Entry::exe("sky-game", "#!/bin/sh\npwd > " + record.string() + ".tmp\nmv " +
                                                                record.string() + ".tmp " + record.string() + "\n")});

    auto config = Config::parse("install_dir = \"rel-games\"\n", "config.toml");
    ASSERT_TRUE(config) << config.error().to_string();
    // Tells three outcomes apart: empty when the job never reported, else an error or the path of
    // the installed program. It is read right after the call, so the job has to report before it
    // returns.
    std::optional<util::Result<std::filesystem::path>> installed;
    std::atomic<bool> cancel{false};
    install::run_install_job(
        {config::install_dir(*config), "sky", build.filename().string()},
        [&](const std::filesystem::path& file) -> util::Status {
            // Takes the place of a download: the job names the file it wants filled, and the
            // archive is copied there.
            std::filesystem::copy_file(build, file);
            return {};
        },
        cancel, {[] {}, [&](util::Result<std::filesystem::path> r) { installed = std::move(r); }});
    ASSERT_TRUE(installed && *installed) << (installed ? installed->error().to_string() : "no report");
    // The reported path is absolute although the configured folder is relative, so it still holds
    // once the game runs in another folder.
    EXPECT_EQ(**installed, dir / "rel-games" / "sky" / "sky-game");

    auto r = request();
    r.program = **installed;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(launcher::start_launch(r, std::nullopt, presence, launching, gui));
    const std::string seen = wait_for_file(record);
    // Waits for the end of the launch before the captured output is read and the working folder is
    // put back, since the background work may still depend on both.
    ASSERT_TRUE(wait_until([&] { return !launching->contains("sky") && !presence.is_running("sky"); }));
    const std::string err = testing::internal::GetCapturedStderr();
    std::filesystem::current_path(cwd);
    // The game ran in its own folder below the install folder, not in the launcher's working
    // folder.
    EXPECT_EQ(seen, (dir / "rel-games" / "sky").string() + "\n");
    EXPECT_EQ(err.find("couldn't launch"), std::string::npos) << err;
}

TEST_F(LaunchedGame, AFailedStartIsReportedAndReleasesTheApp)
{
    auto r = request();
    r.program = dir / "no-such-game";
    testing::internal::CaptureStderr();
    // Accepted although the program doesn't exist: the failure shows up only later, in the
    // background.
    ASSERT_TRUE(launcher::start_launch(r, std::nullopt, presence, launching, gui));
    // A failed start must take the app out of the set again, or it could never be launched
    // afterwards. The wait also gives the message time to be printed before it is read.
    ASSERT_TRUE(wait_until([&] { return !launching->contains("sky"); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "couldn't launch sky: No such file or directory (os error 2)\n");
    EXPECT_FALSE(presence.is_running("sky"));
}

} // namespace
