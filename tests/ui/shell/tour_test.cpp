// The whole program against both fakes: the test build's walk through every page and dialog the
// window can open (OVRA_LAUNCHER_TOUR), with the sample group and the sample social world. Units
// pass while the whole fails when two libraries disagree about a type; this is where that shows.
// The test tree's program runs under the address and undefined behaviour sanitizers, so an
// overrun ends the walk instead of passing by luck.

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "platform/process.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/shell/sample_launcher.hpp"

namespace {

using namespace std::chrono_literals;

// The stops in the order the walk takes them.
const std::vector<std::string> every_stop = {
    "Home", "Store", "game page", "Stats", "Storage", "HQ", "friends dock", "friends list and party panel",
    "people search", "a friend's profile", "own profile", "profile editor", "settings menu", "help",
    "controllers window", "big picture", "done"};

// Reads a child's output pipe as it comes.
class PipeText {
public:
    explicit PipeText(int fd) : fd_(fd) {}
    ~PipeText()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    PipeText(const PipeText&) = delete;
    PipeText& operator=(const PipeText&) = delete;

    // Whatever arrived within `wait`; false once the pipe is closed.
    bool read_for(std::chrono::milliseconds wait)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return true;
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        text_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    const std::string& text() const { return text_; }

private:
    int fd_;
    std::string text_;
};

std::vector<std::string> visited(const std::string& out)
{
    std::vector<std::string> stops;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("tour: ", 0) == 0) stops.push_back(line.substr(6));
    return stops;
}

class Tour : public test::DisplayTest {};

// Asks the program to end (SIGTERM) and waits for it while reading what it still writes, so a
// full pipe never holds it; one that has not ended within a minute is killed. Its exit status,
// or nothing when it had to be killed.
std::optional<int> end_child(platform::Child& child, std::initializer_list<PipeText*> pipes)
{
    ::kill(child.pid(), SIGTERM);
    for (int i = 0; i < 600; ++i) {
        if (auto done = child.try_wait()) return *done;
        bool open = false;
        for (PipeText* pipe : pipes) open = pipe->read_for(std::chrono::milliseconds(50)) || open;
        // Its pipes close a moment before it can be waited for: wait all the same.
        if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(child.pid(), SIGKILL);
    (void)child.wait();
    return std::nullopt;
}

TEST_F(Tour, TheProgramWalksEveryPageAgainstBothFakesAndStillAnswers)
{
    if (IsSkipped()) return;
    const std::string exe = test::launcher_exe().string();
    std::cout << "the tour runs " << exe << "\n";

    fakes::FakeGitlab gitlab;
    gitlab.load_sample(OVRA_FAKE_SAMPLE_DIR);
    gitlab.require_token("demo-token");
    fakes::FakeSocial social(0, true);
    social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
    social.require_token("demo-token");
    social.set_gitlab(gitlab.url(), "demo-token");

    test::TempDir dir;
    test::write_text(dir / "config.toml", "gitlab_url = \"" + gitlab.url() + "\"\ngroup = \"ovra\"\n"
                                          "token = \"demo-token\"\ninstall_dir = \"" + (dir / "games").string() +
                                          "\"\nsocial_url = \"" + social.url() + "\"\n");
    platform::Command cmd(exe);
    cmd.env("DISPLAY", test::virtual_display())
        .env("HOME", dir.path().string())
        .env("OVRA_LAUNCHER_CONFIG", (dir / "config.toml").string())
        .env("OVRA_LAUNCHER_DATA", (dir / "data").string())
        .env("OVRA_SOCIAL_URL", social.url())
        .env("OVRA_LAUNCHER_TOUR", "1500")
        .env("ASAN_OPTIONS", "detect_leaks=0")
        .env("UBSAN_OPTIONS", "print_stacktrace=1")
        .stdout_pipe()
        .stderr_pipe();
    auto child = cmd.spawn();
    ASSERT_TRUE(child) << child.error().to_string();
    PipeText out(child->take_stdout_fd());
    PipeText err(child->take_stderr_fd());

    // Each stop shows for 1.5 s; a stop that waits for the servers waits 20 s at most.
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + 200s;
    std::string arrivals; // each stop with the seconds since the start when it was seen
    std::size_t seen = 0;
    bool open = true;
    while (std::chrono::steady_clock::now() < deadline && open &&
           out.text().find("tour: done\n") == std::string::npos) {
        open = out.read_for(100ms);
        (void)err.read_for(0ms);
        const auto stops = visited(out.text());
        for (; seen < stops.size(); ++seen) {
            const std::chrono::duration<double> at = std::chrono::steady_clock::now() - start;
            arrivals += fmt::format("{}{} ({:.1f} s)", arrivals.empty() ? "" : ", ", stops[seen], at.count());
        }
    }
    // Still there and still answering: a few more frames, then it ends cleanly when asked.
    for (int i = 0; i < 10; ++i) {
        (void)out.read_for(100ms);
        (void)err.read_for(0ms);
    }
    const bool alive = !child->try_wait().has_value();
    int status = -1;
    if (alive) {
        status = end_child(*child, {&out, &err}).value_or(-1);
    } else {
        auto done = child->wait();
        status = done ? *done : -1;
    }
    // What the sanitizers said on the way out, up to the pipe's end.
    for (int reads = 0; reads < 50; ++reads)
        if (!err.read_for(100ms)) break;

    const auto stops = visited(out.text());
    std::cout << "the tour visited: " << arrivals << "\n";
    RecordProperty("visited", arrivals);
    EXPECT_EQ(stops, every_stop) << "standard error:\n" << err.text();
    EXPECT_TRUE(alive) << "the program ended during the tour (status " << status << "); standard error:\n"
                       << err.text();
    EXPECT_EQ(status, 0) << "standard error:\n" << err.text();
}

// The frames the window drew, from its frame log: when each started (microseconds) and its digest.
struct LoggedFrame {
    long long start = 0;
    std::string digest;
};

std::vector<LoggedFrame> logged_frames(const std::filesystem::path& log)
{
    std::vector<LoggedFrame> frames;
    std::ifstream in(log);
    // A line a frame; fields past the fourth (the process's CPU time) are not read here.
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long long end = 0, cpu = 0, start = 0;
        std::string digest;
        if (fields >> end >> cpu >> digest >> start) frames.push_back({start, digest});
    }
    return frames;
}

// The program walked to one page (OVRA_LAUNCHER_TOUR "{ms}:{stop}") with its frame log on: how
// many frames it drew in the seconds after it arrived and settled, and how close they followed
// each other. `continuous` draws every frame, as an animation that never ends would.
struct PageAtRest {
    std::vector<LoggedFrame> after_arrival;
    std::string output;
};

PageAtRest frames_at(const std::string& stop, bool continuous, std::chrono::milliseconds watch)
{
    fakes::FakeGitlab gitlab;
    gitlab.load_sample(OVRA_FAKE_SAMPLE_DIR);
    gitlab.require_token("demo-token");
    test::TempDir dir;
    platform::Command cmd = test::sample_launcher(gitlab, dir);
    cmd.env("OVRA_LAUNCHER_TOUR", "300:" + stop)
        .env("OVRA_FRAME_LOG", (dir / "frames").string())
        .env("OVRA_FRAME_CONTINUOUS", continuous ? "1" : "0")
        .stdout_pipe();
    auto child = cmd.spawn();
    PageAtRest result;
    if (!child) {
        ADD_FAILURE() << child.error().to_string();
        return result;
    }
    PipeText out(child->take_stdout_fd());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && out.text().find("tour: staying") == std::string::npos)
        if (!out.read_for(100ms)) break;
    // The frames that settle the last step of the walk (a busy machine takes its time, and the
    // replies of the start's background work may come late): drawing without pause, a second;
    // else until two seconds pass without a frame (30 s at most). A page that keeps drawing never
    // gets there and shows in the watch that follows.
    std::size_t before = logged_frames(dir / "frames").size();
    if (continuous) {
        std::this_thread::sleep_for(1s);
    } else {
        for (int quiet = 0, tries = 0; quiet < 4 && tries < 60; ++tries) {
            std::this_thread::sleep_for(500ms);
            const std::size_t now = logged_frames(dir / "frames").size();
            quiet = now == before ? quiet + 1 : 0;
            before = now;
        }
    }
    before = logged_frames(dir / "frames").size();
    std::this_thread::sleep_for(watch);
    auto frames = logged_frames(dir / "frames");
    // A loaded machine may draw only a frame or two a second in software: drawing without pause,
    // the watch goes on until ten have come (a minute at most), enough to measure their gaps.
    const auto enough = std::chrono::steady_clock::now() + 60s;
    while (continuous && frames.size() < before + 10 && std::chrono::steady_clock::now() < enough) {
        std::this_thread::sleep_for(100ms);
        frames = logged_frames(dir / "frames");
    }
    EXPECT_TRUE(end_child(*child, {&out}).has_value()) << "it did not end within a minute of being asked";
    result.output = out.text();
    result.after_arrival.assign(frames.begin() + static_cast<std::ptrdiff_t>(std::min(before, frames.size())),
                                frames.end());
    return result;
}

TEST_F(Tour, APageAtRestDrawsNothingAndFramesThatFollowEachOtherComeAtMostAtTheDisplaysRate)
{
    if (IsSkipped()) return;
    // The Stats page has nothing that moves: once it is drawn, nothing asks for another frame.
    const PageAtRest rest = frames_at("Stats", false, 2s);
    ASSERT_NE(rest.output.find("tour: staying"), std::string::npos) << rest.output;
    EXPECT_TRUE(rest.after_arrival.empty()) << rest.after_arrival.size() << " frames drawn at rest";

    // Drawing without pause, the frames start one display refresh apart at the most (Xvfb has no
    // vsync: without the cap they would come as fast as they can be drawn).
    const PageAtRest busy = frames_at("Home", true, 1s);
    ASSERT_GE(busy.after_arrival.size(), 10u) << busy.output;
    std::vector<long long> gaps;
    for (std::size_t i = 1; i < busy.after_arrival.size(); ++i)
        gaps.push_back(busy.after_arrival[i].start - busy.after_arrival[i - 1].start);
    std::cout << "frames a second while drawing without pause: " << busy.after_arrival.size() << "\n";
    EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), 1'000'000 / 240)
        << "no display refreshes faster than 240 times a second";
    // Within any one second (the watch may have lasted longer on a loaded machine).
    std::size_t most_in_a_second = 0;
    for (std::size_t i = 0; i < busy.after_arrival.size(); ++i) {
        std::size_t n = 0;
        for (std::size_t j = i; j < busy.after_arrival.size(); ++j)
            if (busy.after_arrival[j].start - busy.after_arrival[i].start < 1'000'000) ++n;
        most_in_a_second = std::max(most_in_a_second, n);
    }
    EXPECT_LE(most_in_a_second, 62u) << "at most 60 frames a second on a display of unknown rate";
}

} // namespace
