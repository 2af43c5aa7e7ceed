/*
 * Checks what child processes receive and report: their arguments, their environment without the
 * secret variables, their exit status and their output. The fixture puts fake programs first in
 * PATH; each start leaves a record with the arguments and variables it saw, which the tests read
 * back. A test that waits for its child can read the records at once, while open_external hands
 * back nothing to wait on, so its records are polled for.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace {

struct Record {
    std::string program;
    std::vector<std::string> args;
    std::vector<std::string> env;
};

// The fake programs of tests/bin leave one .rec file per start in the log folder.
std::vector<Record> read_records(const std::filesystem::path& log)
{
    std::vector<Record> out;
    // With an error code a missing log folder gives an empty loop instead of an exception, so it
    // reads as no records.
    std::error_code ec;
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(log, ec))
        if (entry.path().extension() == ".rec") all += test::read_text(entry.path());
    std::istringstream in(all);
    std::string line;
    Record current;
    while (std::getline(in, line)) {
        if (line == "--end--") {
            out.push_back(std::move(current));
            // A moved-from record has unspecified contents; resetting it keeps arguments and
            // variables of one start out of the next.
            current = {};
        } else if (line.starts_with("program ")) {
            current.program = line.substr(8);
        } else if (line.starts_with("arg ")) {
            current.args.push_back(line.substr(4));
        } else if (line.starts_with("env ")) {
            current.env.push_back(line.substr(4));
        }
    }
    return out;
}

bool has_var(const Record& r, const std::string& name)
{
    // The equals sign makes the match exact: OVRA_TOKEN does not match a variable called
    // OVRA_TOKEN_X.
    for (const auto& e : r.env)
        if (e.starts_with(name + "=")) return true;
    return false;
}

// Members are built from top to bottom, so dir must stay above log, and log above fake_log, which
// passes its path on to the children.
class ChildProcesses : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path log = dir / "fake.log";
    test::ScopedEnv path{"PATH", test::fake_bin_dir().string() + ":/usr/bin:/bin"};
    test::ScopedEnv fake_log{"OVRA_FAKE_LOG", log.string()};
    test::ScopedEnv gitlab{"GITLAB_TOKEN", "glpat-secret"};
    test::ScopedEnv ovra{"OVRA_TOKEN", "app-secret"};
    test::ScopedEnv dev{"OVRA_DEV_USER", "ann"};
    test::ScopedEnv keep{"OVRA_KEEP_ME", "yes"};

    std::vector<Record> wait_for_records(std::size_t n)
    {
        // Gives up after 500 rounds of 10 ms, about five seconds, and returns what is there, so
        // the caller's size check fails with the real count.
        for (int i = 0; i < 500; ++i) {
            auto records = read_records(log);
            if (records.size() >= n) return records;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return read_records(log);
    }
};

TEST_F(ChildProcesses, CommandScrubsTheSecretsAndKeepsTheRest)
{
    auto child = platform::command("notify-send").arg("--app-name=Ovra Launcher").arg("hello").spawn();
    ASSERT_TRUE(child) << child.error().to_string();
    // The child has ended before the log is read, so no polling is needed here.
    ASSERT_EQ(child->wait().value(), 0);
    auto records = read_records(log);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].program, "notify-send");
    EXPECT_EQ(records[0].args, (std::vector<std::string>{"--app-name=Ovra Launcher", "hello"}));
    for (const char* name : platform::removed_variables) EXPECT_FALSE(has_var(records[0], name)) << name;
    EXPECT_TRUE(has_var(records[0], "OVRA_KEEP_ME"));
    EXPECT_TRUE(has_var(records[0], "OVRA_FAKE_LOG"));
}

TEST_F(ChildProcesses, OpenerPassesTheTargetAsOneArgument)
{
    // Spaces, quotes, a pipe and a command substitution must arrive unchanged; a shell in between
    // would split or run them.
    const std::string target = "https://example.invalid/a b?c=1&d=$(rm -rf ~);'x'|y";
    platform::open_external(target);
    platform::open_external(std::filesystem::path("/tmp/some folder/with spaces"));
    auto records = wait_for_records(2);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        EXPECT_EQ(r.program, "xdg-open");
        EXPECT_FALSE(has_var(r, "GITLAB_TOKEN"));
        EXPECT_FALSE(has_var(r, "OVRA_TOKEN"));
        EXPECT_FALSE(has_var(r, "OVRA_DEV_USER"));
    }
    // The two starts are not ordered; compare as a set.
    std::vector<std::string> seen{records[0].args.at(0), records[1].args.at(0)};
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(records[0].args.size(), 1u);
    EXPECT_EQ(records[1].args.size(), 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"/tmp/some folder/with spaces", target}));
}

TEST_F(ChildProcesses, MissingOpenerChangesNothing)
{
    // Hides the fixture's PATH, so not even the fake xdg-open is found. open_external reports
    // nothing, and the test only needs it to return normally; spawn does report the failure.
    test::ScopedEnv empty_path{"PATH", (dir / "nothing-here").string()};
    platform::open_external(std::string("https://example.invalid/"));
    auto missing = platform::command("no-such-program-anywhere").spawn();
    EXPECT_FALSE(missing);
}

TEST_F(ChildProcesses, OutputAndExitStatus)
{
    // The child's own shell expands both variables, so the empty left side of "|yes" shows that
    // the token did not reach it. Exit status 3 is part of a successful result, not an error.
    auto out = platform::command("sh").arg("-c").arg("printf '%s' \"$GITLAB_TOKEN|$OVRA_KEEP_ME\"; exit 3").output();
    ASSERT_TRUE(out) << out.error().to_string();
    EXPECT_EQ(out->status, 3);
    EXPECT_EQ(out->out, "|yes");
}

} // namespace
