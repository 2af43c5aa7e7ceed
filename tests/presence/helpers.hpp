#pragma once
// Helpers of the presence tests: scripts on PATH, waiting for other threads and processes
// without fixed sleeps, and programs that run in the background while a test reads their output.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "support/test_support.hpp"

namespace presence_test {

inline void write_script(const std::filesystem::path& path, const std::string& body)
{
    test::write_text(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// Polls every 10 ms until `done` holds or `limit` has passed.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline bool exists(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// The file's text once it exists (a game writes its record and moves it into place whole).
inline std::string wait_for_file(const std::filesystem::path& path)
{
    if (!wait_until([&] { return presence_test::exists(path); })) return "";
    return test::read_text(path);
}

// A process alive and not a zombie (a container's first process may never reap orphans).
inline bool process_alive(pid_t pid)
{
    if (::kill(pid, 0) != 0) return false;
    std::error_code ec;
    const auto stat = "/proc/" + std::to_string(pid) + "/stat";
    if (!std::filesystem::exists(stat, ec)) return false;
    const std::string text = test::read_text(stat);
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

// A program started in the background whose standard output the test reads line by line.
// The destructor ends it (SIGTERM, then SIGKILL) and reaps it.
class Background {
public:
    explicit Background(platform::Command command)
    {
        auto child = command.stdout_pipe().stdin_null().spawn();
        if (child) {
            child_ = std::move(*child);
            ::fcntl(child_.stdout_fd(), F_SETFL, O_NONBLOCK);
        }
    }
    ~Background()
    {
        if (child_.pid() <= 0) return;
        ::kill(child_.pid(), SIGTERM);
        if (!wait_until([&] { return child_.try_wait().has_value(); }, std::chrono::seconds(2))) {
            ::kill(child_.pid(), SIGKILL);
            (void)child_.wait();
        }
    }
    bool started() const { return child_.pid() > 0; }

    // The first complete line (without its end) that `match` accepts, reading for at most
    // `limit`; every line read on the way is kept in seen().
    std::optional<std::string> line_where(const std::function<bool(const std::string&)>& match,
                                          std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (auto nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                seen_.push_back(line);
                if (match(line)) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                     std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd fd{child_.stdout_fd(), POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::read(child_.stdout_fd(), chunk, sizeof chunk);
            if (n == 0) return std::nullopt; // the program ended
            if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    const std::vector<std::string>& seen() const { return seen_; }

private:
    platform::Child child_;
    std::string buffer_;
    std::vector<std::string> seen_;
};

} // namespace presence_test
