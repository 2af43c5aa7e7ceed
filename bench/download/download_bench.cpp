// ovra-bench-download [work folder]: serves a 1 GiB build from the fake GitLab on 127.0.0.1, then
// downloads it with the launcher's download (streamed, hashed while it writes, checked against
// the listed SHA-256) and with `curl -o f URL && sha256sum f`, best of three runs each, and prints
// both times, their ratio and the launcher's peak memory. Each download runs in a child process
// of its own, so the server's copy of the build never counts towards the peak.
//
// ovra-bench-download --fetch URL SHA256 FILE REPORT is the child: one download_build, then its
// peak resident memory (VmHWM of its own address space, in KiB) written to REPORT.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "fakes/fake_gitlab.hpp"
#include "gitlab/builds.hpp"
#include "gitlab/download.hpp"
#include "util/crypto.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t total_bytes = 1ull << 30;
constexpr int runs = 3;

// Incompressible, deterministic bytes: what a packed game build looks like on the wire.
std::string build_bytes()
{
    std::string out(total_bytes, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(out.data() + i, &state, 8);
    }
    return out;
}

struct Run {
    double seconds = 0;
    int status = -1;
};

Run run_child(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Run r;
    auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return r;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The high-water mark of this process's own memory. (The child's rusage would also count the
// parent's pages: posix_spawn shares the parent's address space until exec.)
long peak_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

int fetch(const std::string& url, const std::string& sha, const std::string& file, const std::string& report)
{
    const auto scheme_end = url.find("://");
    const auto api = url.find("/api/v4/", scheme_end == std::string::npos ? 0 : scheme_end + 3);
    gitlab::GitlabClient client(url.substr(0, api), gitlab::fixed_token("bench"));
    std::atomic<bool> cancel{false};
    auto done = gitlab::download_build(client, url, file, sha, cancel, [](float) {});
    if (!done) {
        fmt::print(stderr, "download failed: {}\n", done.error().to_string());
        return 1;
    }
    std::ofstream(report) << peak_kib() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--fetch") return fetch(argv[2], argv[3], argv[4], argv[5]);
    if (argc > 2) {
        fmt::print(stderr, "usage: ovra-bench-download [work folder]\n");
        return 2;
    }

    fs::path work = argc == 2 ? fs::path(argv[1]) : fs::temp_directory_path() / fmt::format("ovra-bench-download-{}", ::getpid());
    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) {
        fmt::print(stderr, "can't create {}: {}\n", work.string(), ec.message());
        return 1;
    }

    fmt::print("making a 1 GiB build and serving it from the fake GitLab on 127.0.0.1 ...\n");
    std::fflush(stdout);
    fakes::FakeGitlab fake;
    fake.add_project(fake.make_project("ovra/bench"));
    fake.add_package_file("ovra/bench", "bench", "1.0", "bench-linux-x64.tar.gz", build_bytes());

    // The build as the launcher finds it: through the package listing, with its listed digest.
    gitlab::GitlabClient client(fake.url(), gitlab::fixed_token("bench"));
    gitlab::BuildSource source;
    source.project = "ovra/bench";
    source.package = "bench";
    auto builds = gitlab::builds(client, source);
    if (!builds || builds->size() != 1 || !builds->front().sha256) {
        fmt::print(stderr, "the fake GitLab did not list the build: {}\n",
                   builds ? "no build" : builds.error().to_string());
        return 1;
    }
    const gitlab::Build& build = builds->front();
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string launcher_file = (work / "launcher.tar.gz").string();
    const std::string curl_file = (work / "curl.tar.gz").string();
    const std::string report_file = (work / "peak.txt").string();
    // With the launcher's token, following the package file's redirect to its storage, and failing
    // on an HTTP error: a redirect's or a refusal's short body would time as a download.
    const std::string curl_script =
        "curl -fsSL -H 'PRIVATE-TOKEN: bench' -o \"$2\" \"$1\" && sha256sum \"$2\" >/dev/null";

    double best_launcher = 1e9, best_curl = 1e9;
    long max_peak_kib = 0;
    for (int i = 0; i < runs; ++i) {
        Run ours = run_child({self, "--fetch", build.url, *build.sha256, launcher_file, report_file});
        fs::remove(launcher_file, ec);
        long peak = -1;
        std::ifstream(report_file) >> peak;
        Run theirs = run_child({"sh", "-c", curl_script, "sh", build.url, curl_file});
        fs::remove(curl_file, ec);
        if (ours.status != 0 || theirs.status != 0) {
            fmt::print(stderr, "run {} failed (launcher status {}, curl status {})\n", i + 1, ours.status, theirs.status);
            return 1;
        }
        fmt::print("run {}: launcher {:.3f} s, curl + sha256sum {:.3f} s\n", i + 1, ours.seconds, theirs.seconds);
        std::fflush(stdout);
        best_launcher = std::min(best_launcher, ours.seconds);
        best_curl = std::min(best_curl, theirs.seconds);
        max_peak_kib = std::max(max_peak_kib, peak);
    }
    if (argc != 2) fs::remove_all(work, ec);

    const double peak_mib = static_cast<double>(max_peak_kib) / 1024.0;
    const double ratio = best_launcher / best_curl;
    fmt::print("launcher download + SHA-256 check: {:.3f} s (best of {})\n", best_launcher, runs);
    fmt::print("curl -o f URL && sha256sum f:      {:.3f} s (best of {})\n", best_curl, runs);
    fmt::print("ratio launcher / curl+sha256sum:   {:.2f} (target at most 1.0)\n", ratio);
    fmt::print("launcher peak memory:              {:.1f} MiB (target under 64 MiB)\n", peak_mib);
    return ratio <= 1.0 && peak_mib < 64.0 ? 0 : 3;
}
