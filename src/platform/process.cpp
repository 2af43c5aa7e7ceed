/*
 * Starts programs with posix_spawnp and looks after the running child. Command collects arguments,
 * environment changes and redirections; spawn turns them into a process and hands back a Child
 * that owns the process id and the read ends of the pipes. From there the caller reads, waits or
 * detaches, and output does the reading and waiting in one call. In Child, -1 marks a process
 * already reaped or given away, or a pipe already closed or handed over.
 */
#include "platform/process.hpp"
#include "util/job.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

// Exit code 3 stays 3, and an end by signal 9 gives 137.
int status_code(int raw)
{
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

} // namespace

Child& Child::operator=(Child&& other) noexcept
{
    // Without this test a self-assignment would close its own pipes and then forget the process.
    if (this != &other) {
        if (stdout_fd_ >= 0) ::close(stdout_fd_);
        if (stderr_fd_ >= 0) ::close(stderr_fd_);
        pid_ = other.pid_;
        stdout_fd_ = other.stdout_fd_;
        stderr_fd_ = other.stderr_fd_;
        other.pid_ = -1;
        other.stdout_fd_ = -1;
        other.stderr_fd_ = -1;
    }
    return *this;
}

Child::~Child()
{
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    if (stderr_fd_ >= 0) ::close(stderr_fd_);
}

util::Result<int> Child::wait()
{
    if (pid_ < 0) return util::fail("no child process");
    int raw = 0;
    for (;;) {
        pid_t r = ::waitpid(pid_, &raw, 0);
        if (r == pid_) break;
        // A signal handler that interrupts the wait is no failure of the child, so the wait starts
        // again. On other errors pid_ stays set.
        if (r < 0 && errno == EINTR) continue;
        return util::fail_errno(errno);
    }
    // Once reaped, the number may be given to another process, so it must not be waited on again.
    // A second wait() therefore fails with "no child process".
    pid_ = -1;
    return status_code(raw);
}

std::optional<int> Child::try_wait()
{
    if (pid_ < 0) return std::nullopt;
    int raw = 0;
    pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    // None also covers a failed waitpid, and a status is handed out only once: after it pid_ is -1
    // and later calls return none.
    if (r != pid_) return std::nullopt;
    pid_ = -1;
    return status_code(raw);
}

void Child::detach()
{
    if (pid_ < 0) return;
    pid_t pid = pid_;
    // Ownership passes to the job, which holds the number by value because this Child may be gone
    // before the process ends.
    pid_ = -1;
    // Reaps the child whenever it ends; it may outlive the launcher, whose exit doesn't wait for it.
    util::start_job(
        "reaping process " + std::to_string(pid),
        [pid] {
            int raw = 0;
            while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
            }
        },
        util::JobOptions{.joined_at_exit = false});
}

// Blocks until every write end of the pipe is closed, so a grandchild that kept the output open
// delays the return. A read error ends it with the text so far.
std::string Child::read_stdout()
{
    std::string out;
    if (stdout_fd_ < 0) return out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(stdout_fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(stdout_fd_);
    // Keeps the destructor from closing the same number again, which might by then belong to
    // another file.
    stdout_fd_ = -1;
    return out;
}

Command::Command(std::string program) : program_(std::move(program)) {}

Command& Command::arg(std::string value)
{
    args_.push_back(std::move(value));
    return *this;
}

Command& Command::args(const std::vector<std::string>& values)
{
    args_.insert(args_.end(), values.begin(), values.end());
    return *this;
}

Command& Command::env(const std::string& name, const std::string& value)
{
    env_changes_.emplace_back(name, value);
    return *this;
}

Command& Command::env_remove(const std::string& name)
{
    // No value means removal; environment() tells the two kinds of change apart by this.
    env_changes_.emplace_back(name, std::nullopt);
    return *this;
}

Command& Command::current_dir(std::filesystem::path dir)
{
    cwd_ = std::move(dir);
    return *this;
}

Command& Command::new_process_group() { new_group_ = true; return *this; }
// Pipe and null exclude each other, and the later call wins; the same holds for standard error
// below.
Command& Command::stdout_pipe() { stdout_pipe_ = true; stdout_null_ = false; return *this; }
Command& Command::stdout_null() { stdout_null_ = true; stdout_pipe_ = false; return *this; }
Command& Command::stderr_null() { stderr_null_ = true; stderr_pipe_ = false; return *this; }
Command& Command::stderr_pipe() { stderr_pipe_ = true; stderr_null_ = false; return *this; }
Command& Command::stdin_null() { stdin_null_ = true; return *this; }

std::vector<std::string> Command::environment() const
{
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
    // Changes apply in the order they were made, so the last one for a name decides: env("A", "1")
    // and then env_remove("A") leaves no A.
    for (const auto& [name, value] : env_changes_) {
        std::string prefix = name + "=";
        // The "=" in the prefix limits this to the exact name: removing HOME leaves HOMEPAGE=x in
        // place.
        std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(prefix); });
        if (value) entries.push_back(prefix + *value);
    }
    return entries;
}

util::Result<Child> Command::spawn() const
{
    std::vector<std::string> env_entries = environment();
    // These pointers, like those in argv, lead into the strings of the vectors above, which must
    // stay alive and unchanged until posix_spawnp returns. Both lists end with a null pointer.
    std::vector<char*> envp;
    envp.reserve(env_entries.size() + 1);
    for (auto& e : env_entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_s;
    argv_s.reserve(args_.size() + 1);
    argv_s.push_back(program_);
    argv_s.insert(argv_s.end(), args_.begin(), args_.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals would otherwise pass on to the new program, which might then not
    // react to an interrupt or a request to end.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &empty);
    posix_spawnattr_setsigdefault(&attr, &all);
    if (new_group_) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means a new group whose id is the child's own process id.
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);

    int pipe_fds[2] = {-1, -1};
    if (stdout_pipe_) {
        // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of
        // the write end would keep the reader from seeing the end. The dup2 copy at descriptor 1
        // doesn't carry the flag, so the child keeps that one.
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            // Saved first, because the cleanup calls may change errno.
            int err = errno;
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
            return util::fail_errno(err);
        }
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    } else if (stdout_null_) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    int err_fds[2] = {-1, -1};
    if (stderr_pipe_) {
        if (::pipe2(err_fds, O_CLOEXEC) != 0) {
            int err = errno;
            // The standard output pipe may already be open at this point and has no owner yet.
            for (int fd : pipe_fds)
                if (fd >= 0) ::close(fd);
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attr);
            return util::fail_errno(err);
        }
        posix_spawn_file_actions_adddup2(&actions, err_fds[1], 2);
    } else if (stderr_null_) {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (stdin_null_) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Takes effect in the child only; the launcher's own working directory stays as it is.
    if (cwd_) posix_spawn_file_actions_addchdir_np(&actions, cwd_->c_str());

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, program_.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The launcher must drop its copies of the write ends, or read_stdout would never reach the
    // end of the pipe.
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    if (err_fds[1] >= 0) ::close(err_fds[1]);
    if (rc != 0) {
        if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
        if (err_fds[0] >= 0) ::close(err_fds[0]);
        // posix_spawnp returns the error number itself, so errno isn't used here.
        return util::fail_errno(rc);
    }
    Child child(pid);
    if (pipe_fds[0] >= 0) child.set_stdout_fd(pipe_fds[0]);
    if (err_fds[0] >= 0) child.set_stderr_fd(err_fds[0]);
    return child;
}

util::Result<Output> Command::output() const
{
    Command copy = *this;
    // Works on a copy because output() is const; asking for the pipe also overrides an earlier
    // stdout_null().
    copy.stdout_pipe();
    auto child = copy.spawn();
    if (!child) return std::unexpected(child.error());
    Output out;
    // Read before waiting: a child that writes more than the pipe holds would block and never
    // exit.
    out.out = child->read_stdout();
    auto status = child->wait();
    if (!status) return std::unexpected(status.error());
    out.status = *status;
    return out;
}

Command command(std::string program)
{
    Command cmd(std::move(program));
    for (const char* name : removed_variables) cmd.env_remove(name);
    return cmd;
}

void open_external(const std::string& target)
{
    auto child = command("xdg-open").arg(target).spawn();
    if (child) child->detach();
}

void open_external(const std::filesystem::path& target) { open_external(target.string()); }

} // namespace platform
