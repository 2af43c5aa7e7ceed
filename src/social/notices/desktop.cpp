#include "social/notices/desktop.hpp"

#include <cstdio>
#include <utility>

#include "platform/process.hpp"
#include "util/job.hpp"

namespace notices {

void run_desktop_notice(const std::string& title, const std::string& body)
{
    // "--" keeps a title that begins with "-" from being read as an option.
    auto child = platform::command("notify-send")
                     .arg("--app-name=Ovra Launcher")
                     .arg("--")
                     .arg(title)
                     .arg(body)
                     .stdin_null()
                     .stdout_null()
                     .stderr_null()
                     .spawn();
    if (child) (void)child->wait();
}

void send_desktop_notice(std::string title, std::string body)
{
    // A notice is a courtesy: nothing it does may end the launcher, nor hold up its exit.
    util::start_job(
        "showing a desktop notice",
        [title = std::move(title), body = std::move(body)] {
            try {
                run_desktop_notice(title, body);
            } catch (...) {
            }
        },
        util::JobOptions{.joined_at_exit = false});
}

} // namespace notices
