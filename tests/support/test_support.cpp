/*
 * Gives the tests real system resources to work against: scratch folders, changed environment
 * variables, child processes and small private mounts. The guards acquire in the constructor and
 * undo in the destructor, so a test that leaves early still cleans up. Program runs collect output
 * through pipes until both close or the deadline passes, then reap the child. The kill helpers
 * work as a pair across a fork: the child reports its stop over a pipe kept in a file-wide
 * variable, and the parent answers with SIGKILL.
 */
#include "support/test_support.hpp"
#include "support/host.hpp"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the six X's in place, so it needs this string's own
    // writable buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "ovra-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // Resolves symlinks in the temporary folder's path, so that it compares equal to resolved
    // paths seen by the code under test.
    path_ = std::filesystem::canonical(tmpl);
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable again before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator opens a folder only when it is incremented, so the rights added here come
        // in time for the descent. is_directory follows links, hence the symlink check: without it
        // a link would change the rights of a folder outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name))
{
    // Copied before the change, because setenv may invalidate the pointer getenv returned. A
    // variable set to an empty string counts as set and comes back empty, not unset.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

void write_text(const std::filesystem::path& path, const std::string& text)
{
    // A bare file name has no parent, and create_directories must not be given an empty path.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    // For an empty file this insertion sets the fail bit on s, yet str() still gives the empty
    // string, so empty files read normally.
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path fake_bin_dir() { return OVRA_TEST_BIN_DIR; }
std::filesystem::path launcher_exe() { return OVRA_LAUNCHER_EXE; }

unsigned mode_of(const std::filesystem::path& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // Keeps only the permission bits: a regular file's 0100644 becomes 0644. A result of 0 can
    // mean a failed stat as well as a file with no rights.
    return st.st_mode & 0777;
}

bool in_test_network()
{
    const char* netns = std::getenv("OVRA_TEST_NETNS");
    return netns && std::string_view(netns) == "1";
}

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, int timeout_s)
{
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);
    for (const auto& entry : env) {
        auto eq = entry.find('=');
        std::string name = entry.substr(0, eq);
        // Comparing with the "=" included keeps longer names apart: an entry for DISPLAY removes
        // "DISPLAY=:0" but leaves "DISPLAY_X=1". An entry without "=" is only removed, never added
        // back.
        std::erase_if(envs, [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; });
        if (eq != std::string::npos) envs.push_back(entry);
    }
    std::vector<char*> envp;
    // Pointers are taken only once envs has stopped growing; a later push_back could move the
    // strings and leave them dangling.
    for (auto& s : envs) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_s{program.string()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the program. The copies dup2 puts on 1 and
    // 2 don't carry the flag and survive.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    // posix_spawn returns its error instead of setting errno, and does not search PATH, so the
    // program must be given as a path.
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    RunResult result;
    if (rc != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        result.err = "spawn failed";
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    // Both pipes are drained together, so a program that fills one never blocks while we wait on
    // the other. The loop ends at end of file on both, not at the program's exit: a descendant
    // still holding an output keeps it going until the deadline.
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so the closed pipe drops out while the other
                // is still read.
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::optional<std::string> private_mounts()
{
    // Runs on the first call only; later calls return the same outcome, a failure included.
    static std::optional<std::string> why_not = []() -> std::optional<std::string> {
        // unshare refuses a new mount namespace to a process whose threads share its folders.
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        // A new namespace's mounts can still be in a sharing group with the old one's; marking the
        // whole tree private stops later mounts from spreading there.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("making the mounts private: ") + std::strerror(errno);
        return std::nullopt;
    }();
    return why_not;
}

PrivateTmpfs::PrivateTmpfs(std::filesystem::path folder, std::size_t bytes) : folder_(std::move(folder))
{
    if (auto why = private_mounts()) {
        why_not_ = *why;
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        why_not_ = std::string("mounting a tmpfs: ") + std::strerror(errno);
}

PrivateTmpfs::~PrivateTmpfs()
{
    // Unmounts only what this guard mounted. The detach succeeds even while a file in it is still
    // open.
    if (why_not_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
}

void PrivateTmpfs::fill()
{
    const std::filesystem::path filler = folder_ / ".filler";
    // Append mode lets a second fill() continue after the bytes already there instead of
    // overwriting them.
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + filler.string());
    // Page by page, so that no partial page is left free.
    const std::string page(4096, 'x');
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    ::close(fd);
}

// fill() has closed the file, so removing its name releases the space at once.
void PrivateTmpfs::free() { ::unlink((folder_ / ".filler").c_str()); }

namespace {
// Set only in the forked child; in the parent it stays -1.
int stop_pipe = -1;
}

bool kill_at_stop(const std::function<void()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0) return false;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    // The child works on a copy of the test's memory: what the body changes there is lost, and
    // only outside effects such as files reach the parent.
    if (pid == 0) {
        ::close(fds[0]);
        stop_pipe = fds[1];
        body();
        ::_exit(3); // the body ended without reaching its stop
    }
    ::close(fds[1]);
    pollfd pfd{fds[0], POLLIN, 0};
    char c = 0;
    // A child that ends early closes the last write end, which wakes poll too, but read then gives
    // 0 and reached stays false. This relies on the parent having closed its own write end.
    const bool reached = ::poll(&pfd, 1, 60000) == 1 && ::read(fds[0], &c, 1) == 1;
    ::close(fds[0]);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return reached && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

void stop_here_and_wait_for_kill()
{
    char c = 'k';
    (void)!::write(stop_pipe, &c, 1);
    // pause returns after a handled signal, so only a loop keeps the child here until SIGKILL.
    for (;;) ::pause();
}

} // namespace test
