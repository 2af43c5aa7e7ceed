#pragma once
// Every program the launcher starts goes through Command: the child never inherits the
// launcher's secrets (GITLAB_TOKEN, OVRA_TOKEN, OVRA_DEV_USER).

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "util/error.hpp"

namespace platform {

// A started child process. Dropping it neither waits for nor kills the child; call wait() or
// detach() (which reaps it on a background thread so no zombie is left).
class Child {
public:
    Child() = default;
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(Child&& other) noexcept : pid_(other.pid_), stdout_fd_(other.stdout_fd_), stderr_fd_(other.stderr_fd_)
    {
        other.pid_ = -1;
        other.stdout_fd_ = -1;
        other.stderr_fd_ = -1;
    }
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    // Waits for the child; the exit status, or 128 + signal number when a signal ended it.
    util::Result<int> wait();
    // None while the child still runs.
    std::optional<int> try_wait();
    void detach();

    // The read end of the child's standard output, when the command asked for a pipe.
    int stdout_fd() const { return stdout_fd_; }
    void set_stdout_fd(int fd) { stdout_fd_ = fd; }
    // Reads the whole standard output pipe to its end.
    std::string read_stdout();
    // The read end of the child's standard error, when the command asked for a pipe. Whoever
    // takes it closes it.
    int take_stderr_fd()
    {
        int fd = stderr_fd_;
        stderr_fd_ = -1;
        return fd;
    }
    void set_stderr_fd(int fd) { stderr_fd_ = fd; }
    // Hands the standard output pipe over likewise.
    int take_stdout_fd()
    {
        int fd = stdout_fd_;
        stdout_fd_ = -1;
        return fd;
    }

private:
    pid_t pid_ = -1;
    int stdout_fd_ = -1;
    int stderr_fd_ = -1;
};

struct Output {
    int status = 0;
    std::string out;
};

class Command {
public:
    // A program name (looked up on PATH) or a path.
    explicit Command(std::string program);

    Command& arg(std::string value);
    Command& args(const std::vector<std::string>& values);
    Command& env(const std::string& name, const std::string& value);
    Command& env_remove(const std::string& name);
    Command& current_dir(std::filesystem::path dir);
    // The child starts its own process group (so it and its children can be signalled together).
    Command& new_process_group();
    Command& stdout_pipe();
    Command& stdout_null();
    Command& stderr_null();
    Command& stderr_pipe();
    Command& stdin_null();

    const std::string& program() const { return program_; }
    const std::vector<std::string>& arguments() const { return args_; }
    // The environment the child will get, as NAME=value entries.
    std::vector<std::string> environment() const;

    util::Result<Child> spawn() const;
    // Starts, reads standard output to its end and waits.
    util::Result<Output> output() const;

private:
    std::string program_;
    std::vector<std::string> args_;
    std::vector<std::pair<std::string, std::optional<std::string>>> env_changes_;
    std::optional<std::filesystem::path> cwd_;
    bool new_group_ = false;
    bool stdout_pipe_ = false;
    bool stdout_null_ = false;
    bool stderr_null_ = false;
    bool stderr_pipe_ = false;
    bool stdin_null_ = false;
};

// The variables no child may inherit, removed in this order.
inline constexpr const char* removed_variables[] = {"GITLAB_TOKEN", "OVRA_TOKEN", "OVRA_DEV_USER"};

// A command for the program with the removed variables taken out of its environment.
Command command(std::string program);

// Hands a URL, file or folder to the desktop's opener (xdg-open) as one argument and returns at
// once; a missing opener or a failed start changes nothing.
void open_external(const std::string& target);
void open_external(const std::filesystem::path& target);

} // namespace platform
