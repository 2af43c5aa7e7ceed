#pragma once
// Helpers every test program shares.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// Sets (or with nullopt unsets) an environment variable for the guard's lifetime.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

void write_text(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);

// Gives this test process a mount namespace of its own (once), so that what it mounts is seen by
// nobody else and goes with the process. Works only before the test starts a thread, and only for
// root; gives the reason when it can't.
std::optional<std::string> private_mounts();

// A small tmpfs mounted on an existing folder for the guard's lifetime, in the namespace of
// private_mounts(). fill() takes every free byte, as a full disk does; free() gives them back.
class PrivateTmpfs {
public:
    PrivateTmpfs(std::filesystem::path folder, std::size_t bytes);
    ~PrivateTmpfs();
    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

    // Empty when mounted, else why not.
    const std::string& why_not() const { return why_not_; }
    void fill();
    void free();

private:
    std::filesystem::path folder_;
    std::string why_not_;
};

// tests/bin: the fake programs (xdg-open, notify-send, ...) that record how they were started.
std::filesystem::path fake_bin_dir();
// The built launcher program.
std::filesystem::path launcher_exe();

struct RunResult {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};
// Runs a program with arguments and extra environment entries ("NAME=value"; "NAME" alone unsets),
// waiting at most `timeout_s` seconds before killing it.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, int timeout_s = 30);

// For tests that kill a process in the middle of its work: runs `body` in a forked child and kills
// that child with SIGKILL as soon as it calls stop_here_and_wait_for_kill(). Returns false (after
// killing it all the same) when the child ended or did not reach the stop within a minute.
bool kill_at_stop(const std::function<void()>& body);
// Called from inside a kill_at_stop body (usually from a hook at the chosen step): tells the parent
// the child got there, then waits to be killed.
[[noreturn]] void stop_here_and_wait_for_kill();

} // namespace test
