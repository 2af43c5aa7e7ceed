/*
 * Checks which folders are derived from HOME and the XDG variables, by setting each variable for
 * one table row and comparing the answer. An empty or unset HOME falls back to the home folder in
 * the user database, which the test looks up for itself. The XDG variables have no such fallback:
 * an empty, unset or relative value gives no folder.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "platform/folders.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;

fs::path database_home()
{
    // getpwuid gives null when the user has no entry; that and an empty home field both become an
    // empty path.
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir && pw->pw_dir[0] ? fs::path(pw->pw_dir) : fs::path();
}

// Paths are bytes: a folder whose name is not UTF-8 is still the user's folder.
TEST(Folders, HomeAndXdgFoldersAreTakenAsTheirBytes)
{
    struct Case {
        const char* what;
        std::optional<std::string> value;
        std::optional<fs::path> home; // none: the user database's
    };
    const Case homes[] = {
        {"UTF-8", "/home/jos\xc3\xa9", fs::path("/home/jos\xc3\xa9")},
        {"Latin-1 byte", "/home/jos\xe9", fs::path("/home/jos\xe9")},
        {"stray continuation byte", "/home/\x80\xff", fs::path("/home/\x80\xff")},
        {"empty", "", std::nullopt},
        {"unset", std::nullopt, std::nullopt},
    };
    for (const Case& c : homes) {
        test::ScopedEnv home("HOME", c.value);
        // A row without a path expects whatever this machine's user database says, so the table
        // names no real home folder.
        const std::optional<fs::path> expected = c.home ? c.home : std::optional<fs::path>(database_home());
        EXPECT_EQ(platform::home_dir(), expected) << c.what;
    }

    const Case xdgs[] = {
        {"Latin-1 byte", "/data/caf\xe9", fs::path("/data/caf\xe9")},
        {"invalid bytes", "/\xff\xfe/conf", fs::path("/\xff\xfe/conf")},
        {"relative, not UTF-8", "caf\xe9/conf", std::nullopt},
        {"relative", "conf", std::nullopt},
        {"empty", "", std::nullopt},
        {"unset", std::nullopt, std::nullopt},
    };
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        for (const Case& c : xdgs) {
            test::ScopedEnv xdg(variable, c.value);
            EXPECT_EQ(platform::xdg_dir(variable), c.home) << variable << ": " << c.what;
        }
    }
}

} // namespace
