/*
 * Writes TOML texts to a config file in a temporary folder, loads them through Config::load and
 * checks the resulting settings or the exact error text. The fixture directs the environment
 * variables to that folder or clears them, and single tests override one of them in a nested scope
 * to see whether variable, file or built-in default wins. The later tests call config_path and
 * install_dir to check where the files and the installed apps go when the usual folders are unset,
 * relative or not UTF-8.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "config/config.hpp"
#include "support/test_support.hpp"

namespace {

// Every variable the configuration reads, cleared for each test and pointed at a temp folder.
class ConfigTest : public ::testing::Test {
protected:
    // dir has to come first, because the file path and the HOME value are built from it.
    test::TempDir dir;
    // The two folders do not exist at the start, so creating the default file has to create them
    // as well.
    std::filesystem::path file = dir / "cfg" / "nested" / "config.toml";
    test::ScopedEnv config_env{"OVRA_LAUNCHER_CONFIG", file.string()};
    // std::nullopt means no such variable, which differs from an empty one: an empty
    // OVRA_SOCIAL_URL overrides the file, a missing one does not.
    test::ScopedEnv gitlab_url{"GITLAB_URL", std::nullopt};
    test::ScopedEnv gitlab_token{"GITLAB_TOKEN", std::nullopt};
    test::ScopedEnv social{"OVRA_SOCIAL_URL", std::nullopt};
    test::ScopedEnv xdg_config{"XDG_CONFIG_HOME", std::nullopt};
    test::ScopedEnv xdg_data{"XDG_DATA_HOME", std::nullopt};
    // Keeps the default paths inside the temporary folder and off the real home of whoever runs
    // the tests.
    test::ScopedEnv home{"HOME", (dir / "home").string()};

    // ASSERT macros can't be used in a function that returns a value, so a failed load is reported
    // with EXPECT and a default Config lets the test go on. The streamed error() is evaluated only
    // if the expectation fails.
    Config load(const std::string& text)
    {
        test::write_text(file, text);
        auto config = Config::load();
        EXPECT_TRUE(config) << config.error().to_string();
        return config ? *config : Config{};
    }

    // The counterpart of load: here a successful load is the failure, and the empty string it
    // returns then fails the caller's comparisons too.
    std::string load_error(const std::string& text)
    {
        test::write_text(file, text);
        auto config = Config::load();
        EXPECT_FALSE(config);
        return config ? std::string() : config.error().to_string();
    }
};

TEST_F(ConfigTest, MissingFileIsCreatedWithTheDefaultTextAndNeverRewritten)
{
    auto config = Config::load();
    ASSERT_TRUE(config) << config.error().to_string();
    std::string text = test::read_text(file);
    EXPECT_EQ(text, config::default_text());
    // Pins the length of the text, so a line added to or removed from the default file has to be
    // matched here.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 39);
    EXPECT_TRUE(text.ends_with("to pick between several.\n"));
    EXPECT_NE(text.find("# gitlab_url = \"https://gitlab.ovra.gg\"   # or GITLAB_URL env var\n"), std::string::npos);
    EXPECT_NE(text.find("# token = \"glpat-...\"\n"), std::string::npos);

    EXPECT_EQ(config->group, "ovra");
    EXPECT_EQ(config->launcher_project, "ovra/ovra-launcher");
    EXPECT_EQ(config->gitlab_url, config::default_gitlab_server);
    EXPECT_EQ(config->social_url, config::default_social_server);
    EXPECT_TRUE(config->app.empty());
    // The default file sets no token, yet signing in stays possible, because the built-in client
    // id yields an OAuth app.
    EXPECT_FALSE(config->token());
    ASSERT_TRUE(config->oauth_app());
    EXPECT_EQ(config->oauth_app()->client_id, config::default_oauth_client_id);
    EXPECT_EQ(config->oauth_app()->client_id.size(), 64u);

    // An existing file is left as the user wrote it.
    test::write_text(file, "# mine\ngroup = \"studio\"\n");
    ASSERT_TRUE(Config::load());
    EXPECT_EQ(test::read_text(file), "# mine\ngroup = \"studio\"\n");
    EXPECT_EQ(Config::load()->group, "studio");
}

TEST_F(ConfigTest, GitlabUrlNormalising)
{
    struct Case { const char* in; const char* out; };
    // Trailing slashes go first, then a single /api/v4 at the end: a doubled suffix loses one of
    // the two, and one in the middle of the path stays. Spaces are kept as written, unlike in
    // social_url.
    const Case cases[] = {
        {"https://git.example/api/v4/", "https://git.example"},
        {"https://git.example///", "https://git.example"},
        {"https://git.example/api/v4/api/v4", "https://git.example/api/v4"},
        {"https://git.example/api/v4/x", "https://git.example/api/v4/x"},
        {" https://git.example ", " https://git.example "},
    };
    for (const auto& c : cases) EXPECT_EQ(load(fmt::format("gitlab_url = \"{}\"\n", c.in)).gitlab_url, c.out) << c.in;

    {
        // An empty GITLAB_URL counts as not set and leaves the default in place.
        test::ScopedEnv env{"GITLAB_URL", ""};
        EXPECT_EQ(load("").gitlab_url, config::default_gitlab_server);
    }
    {
        test::ScopedEnv env{"GITLAB_URL", "https://env.example/api/v4/"};
        EXPECT_EQ(load("").gitlab_url, "https://env.example");
        // For this setting the file wins over the variable, the reverse of social_url.
        EXPECT_EQ(load("gitlab_url = \"https://file.example\"\n").gitlab_url, "https://file.example");
    }
}

TEST_F(ConfigTest, SocialUrlPrecedence)
{
    EXPECT_EQ(load("social_url = \"https://s.example//\"\n").social_url, "https://s.example");
    // A blank value ends up empty and does not fall back to the default server.
    EXPECT_EQ(load("social_url = \"   \"\n").social_url, "");
    {
        // The variable wins over the file even when it is empty, so it can clear an address that
        // the file sets.
        test::ScopedEnv env{"OVRA_SOCIAL_URL", ""};
        EXPECT_EQ(load("social_url = \"https://s.example\"\n").social_url, "");
    }
    {
        test::ScopedEnv env{"OVRA_SOCIAL_URL", "  http://localhost:8080// "};
        EXPECT_EQ(load("social_url = \"https://s.example\"\n").social_url, "http://localhost:8080");
    }
}

TEST_F(ConfigTest, TokenAndOAuthPrecedence)
{
    struct Case {
        const char* file;
        std::optional<std::string> env;
        std::optional<std::string> token;
    };
    // The file comes before the variable, and an empty token in the file still counts as the
    // file's answer: it hides glpat-env and gives no token. An empty variable gives none either.
    const Case cases[] = {
        {"token = \"glpat-file\"\n", "glpat-env", "glpat-file"},
        {"token = \"\"\n", "glpat-env", std::nullopt},
        {"", "glpat-env", "glpat-env"},
        {"", "", std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        test::ScopedEnv env{"GITLAB_TOKEN", c.env};
        EXPECT_EQ(load(c.file).token(), c.token) << c.file;
    }

    auto app = load("gitlab_url = \"https://g.example/\"\noauth_client_id = \"abc\"\noauth_client_secret = \"s3\"\n").oauth_app();
    ASSERT_TRUE(app);
    // The OAuth app gets the normalised server address, without the slash written in the file.
    EXPECT_EQ(*app, (OAuthApp{"https://g.example", "abc", "s3"}));
    // An empty id switches the OAuth app off, while an empty secret merely leaves the secret out
    // and keeps the default id.
    EXPECT_FALSE(load("oauth_client_id = \"\"\n").oauth_app());
    auto no_secret = load("oauth_client_secret = \"\"\n").oauth_app();
    ASSERT_TRUE(no_secret);
    EXPECT_EQ(no_secret->client_id, config::default_oauth_client_id);
    EXPECT_FALSE(no_secret->client_secret);
}

TEST_F(ConfigTest, AppOverridesAsTablesAndArrays)
{
    // The unknown key, the unknown table and the unknown field colour are there to show that they
    // are ignored and do not fail the load.
    auto config = load(R"(
unknown_key = 5
[whatever]
deep = { x = 1 }

[[app]]
id = "tetra"
name = "Tetra"
source = "job"
job = "build-linux"
ref = "dev"
hidden = true
colour = "red"

[[app]]
id = "extra"
project = "other/extra"
)");
    ASSERT_EQ(config.app.size(), 2u);
    AppOverride tetra;
    tetra.id = "tetra";
    tetra.name = "Tetra";
    tetra.source = Source::Job;
    tetra.job = "build-linux";
    tetra.ref = "dev";
    tetra.hidden = true;
    EXPECT_EQ(config.app[0], tetra);
    EXPECT_EQ(config.app[1].project, "other/extra");
    // A source left out stays unset and is not filled with one of the three kinds.
    EXPECT_FALSE(config.app[1].source);
    EXPECT_FALSE(config.app[1].hidden);

    // An override may also be an array whose values go by position: the fifth is the source, the
    // ninth the ref and the tenth hidden. The first array stops after nine, so hidden may be left
    // out.
    auto arrays = load(R"(app = [["a", "A", "d", "g/a", "release", "p", "x64", "j", "main"],
                                 ["b", "B", "d", "g/b", "package", "p", "x", "j", "r", true]])");
    ASSERT_EQ(arrays.app.size(), 2u);
    EXPECT_EQ(arrays.app[0].source, Source::Release);
    EXPECT_EQ(arrays.app[0].ref, "main");
    EXPECT_FALSE(arrays.app[0].hidden);
    EXPECT_TRUE(arrays.app[1].hidden);
}

TEST_F(ConfigTest, ReadingErrorsNameTheFileAndTheReason)
{
    struct Case {
        const char* text;
        const char* reason;
    };
    // Type and name checks are strict: "yes" is no boolean, and Job with a capital is no known
    // source. The last cases show that bad TOML fails the load even under a key that would be
    // ignored, since the whole text is parsed first.
    const Case cases[] = {
        {"[[app]]\nid = \"a\"\nhidden = \"yes\"\n", "invalid type: string \"yes\", expected a boolean"},
        {"[[app]]\nid = \"a\"\nsource = \"Job\"\n", "unknown variant `Job`, expected one of `package`, `release`, `job`"},
        {"[[app]]\nid = \"a\"\nsource = 3\n", "wanted string or table"},
        {"[app]\nid = \"a\"\n", "invalid type: map, expected a sequence"},
        {"[[app]]\nname = \"a\"\n", "missing field `id`"},
        {"app = [\"a\"]\n", "invalid type: string \"a\", expected struct AppOverride"},
        {"app = [[\"a\", \"b\"]]\n", "invalid length 2, expected struct AppOverride with 10 elements"},
        {"group = 5\n", "invalid type: integer `5`, expected a string"},
        {"install_dir = true\n", "invalid type: boolean `true`, expected path string"},
        {"group = \"a\"\ngroup = \"b\"\n", "duplicate key"},
        {"ignored = 99999999999999999999999\n", "integer number overflowed"},
        {"ignored = 1e999\n", "floating-point number overflowed"},
    };
    for (const auto& c : cases) {
        std::string error = load_error(c.text);
        // Only the start and the end are compared, which leaves out the position and the quoted
        // source line in between.
        EXPECT_TRUE(error.starts_with(fmt::format("parsing {}: TOML parse error at line ", file.string()))) << error;
        EXPECT_TRUE(error.ends_with(c.reason)) << error;
    }
    // The located message shows the line and marks the value.
    std::string error = load_error("group = \"x\"\nhidden_thing = 1\n[[app]]\nid = \"a\"\nhidden = \"yes\"\n");
    EXPECT_NE(error.find("TOML parse error at line 5, column 10\n  |\n5 | hidden = \"yes\"\n  |          ^^^^^\n"),
              std::string::npos)
        << error;
}

TEST_F(ConfigTest, FileSystemFailuresCarryTheSystemText)
{
    {
        // Set but empty, the variable is taken as an empty path and does not lead back to the
        // default location, so opening it fails.
        test::ScopedEnv empty{"OVRA_LAUNCHER_CONFIG", ""};
        auto config = Config::load();
        ASSERT_FALSE(config);
        EXPECT_EQ(config.error().to_string(), "No such file or directory (os error 2)");
    }
    // The byte 0xFF occurs nowhere in valid UTF-8, so the text is refused before any TOML is
    // parsed; the message therefore has no line or column.
    test::write_text(file, "group = \"\xFF\"\n");
    auto bad = Config::load();
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().to_string(), "stream did not contain valid UTF-8");
}

TEST_F(ConfigTest, DefaultPathsFollowXdgAndHome)
{
    // The fixture's own override has to go, or config_path would return that file and never reach
    // the XDG and HOME rules.
    test::ScopedEnv no_override{"OVRA_LAUNCHER_CONFIG", std::nullopt};
    EXPECT_EQ(config::config_path(), dir / "home" / ".config/ovra-launcher/config.toml");
    {
        test::ScopedEnv xdg{"XDG_CONFIG_HOME", (dir / "xdg").string()};
        EXPECT_EQ(config::config_path(), dir / "xdg" / "ovra-launcher/config.toml");
    }
    {
        // The XDG rules call for absolute paths, so a relative value is ignored and the folder
        // under HOME is used; XDG_DATA_HOME is treated alike below.
        test::ScopedEnv relative{"XDG_CONFIG_HOME", "relative/conf"};
        EXPECT_EQ(config::config_path(), dir / "home" / ".config/ovra-launcher/config.toml");
    }
    Config config;
    EXPECT_EQ(config::install_dir(config), dir / "home" / ".local/share/ovra/apps");
    {
        test::ScopedEnv relative{"XDG_DATA_HOME", "rel"};
        EXPECT_EQ(config::install_dir(config), dir / "home" / ".local/share/ovra/apps");
    }
    {
        test::ScopedEnv xdg{"XDG_DATA_HOME", (dir / "data").string()};
        EXPECT_EQ(config::install_dir(config), dir / "data" / "ovra/apps");
    }
    // A folder set in the config comes before both XDG_DATA_HOME and HOME.
    config.install_dir = "/srv/games";
    EXPECT_EQ(config::install_dir(config), std::filesystem::path("/srv/games"));
}

// Folder names are bytes: a home or XDG folder whose name is not UTF-8 is where the user's
// config is, not a reason to look elsewhere.
TEST_F(ConfigTest, FoldersWhoseNamesAreNotUtf8AreStillTheUsers)
{
    test::ScopedEnv no_override{"OVRA_LAUNCHER_CONFIG", std::nullopt};
    // 0xE9 would have to be followed by two more bytes in UTF-8, so at the end of the name it is
    // invalid. Turning the path into checked text on the way would lose or change it.
    const std::filesystem::path home = dir / "jos\xe9";
    test::ScopedEnv home_env{"HOME", home.string()};
    EXPECT_EQ(config::config_path(), home / ".config/ovra-launcher/config.toml");
    EXPECT_EQ(config::install_dir(Config{}), home / ".local/share/ovra/apps");

    // The file is made and read there.
    auto loaded = Config::load();
    ASSERT_TRUE(loaded) << loaded.error().to_string();
    test::write_text(home / ".config/ovra-launcher/config.toml", "group = \"studio\"\n");
    EXPECT_EQ(Config::load()->group, "studio");

    // The same for the XDG folders: 0xFF and 0xFE never occur in UTF-8, and 0x80 can't stand at
    // the start of a character.
    const std::filesystem::path config_home = dir / "conf\xff\xfe";
    const std::filesystem::path data_home = dir / "data\x80";
    test::ScopedEnv xdg_config{"XDG_CONFIG_HOME", config_home.string()};
    test::ScopedEnv xdg_data{"XDG_DATA_HOME", data_home.string()};
    EXPECT_EQ(config::config_path(), config_home / "ovra-launcher/config.toml");
    EXPECT_EQ(config::install_dir(Config{}), data_home / "ovra/apps");
}

// A relative install folder is taken from the working folder when the file is read, so the paths
// recorded for installs stay valid when a game is started from inside its own folder.
TEST_F(ConfigTest, RelativeInstallDirBecomesAbsoluteWhenRead)
{
    // The working folder belongs to the whole process, so it is remembered here and set back at
    // the end for the tests that follow.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "work");
    std::filesystem::current_path(dir / "work");
    struct Case {
        const char* value;
        std::filesystem::path read;
    };
    // The path is joined to the working folder and tidied as text: "./games/../apps/" becomes
    // apps/ although no games folder exists. The trailing slash stays and matters, since
    // std::filesystem::path treats "apps" and "apps/" as different.
    const Case cases[] = {
        {"games", dir / "work" / "games"},
        {"./games/../apps/", dir / "work" / "apps/"},
        {"~/games", dir / "work" / "~/games"}, // no "~" expansion
        {"/srv/games", "/srv/games"},
    };
    for (const auto& c : cases) {
        auto config = load(fmt::format("install_dir = \"{}\"\n", c.value));
        ASSERT_TRUE(config.install_dir) << c.value;
        EXPECT_EQ(*config.install_dir, c.read) << c.value;
        EXPECT_TRUE(config.install_dir->is_absolute()) << c.value;
        // The value is already absolute after loading, so install_dir returns it unchanged.
        EXPECT_EQ(config::install_dir(config), c.read) << c.value;
    }
    {
        // A relative HOME is likewise resolved against the working folder, so the default install
        // folder is absolute as well.
        test::ScopedEnv relative_home{"HOME", "home-rel"};
        EXPECT_EQ(config::install_dir(Config{}), dir / "work" / "home-rel/.local/share/ovra/apps");
    }
    std::filesystem::current_path(cwd);
}

} // namespace
