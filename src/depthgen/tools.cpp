#include "depthgen/tools.hpp"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "depthgen/lines.hpp"
#include "depthgen/model.hpp"
#include "depthgen/paths.hpp"
#include "depthgen/pins.hpp"
#include "platform/process.hpp"
#include "util/fs.hpp"
#include "util/job.hpp"
#include "util/text.hpp"

namespace depthgen {

namespace fs = std::filesystem;

struct DepthTools::Shared {
    mutable std::mutex status_mutex;
    DepthStatus status;

    // The running setup command and the setup's lifetime. `cancelled` is set by Cancel and
    // Remove and read before every step, so a cancelled setup starts nothing more.
    struct Slot {
        std::optional<pid_t> child; // the process (and process group) of the running command
        bool setup_running = false;
        bool cancelled = false;
    };
    mutable std::mutex child_mutex;
    Slot slot;
    // Set with `cancelled`, for the model download, which polls it between and within its reads.
    std::atomic<bool> stop{false};

    // The measured disk use; `generation` counts Removes, so a measurement that started before
    // one never brings back a size.
    mutable std::mutex disk_mutex;
    std::optional<std::uint64_t> disk;
    std::uint64_t generation = 0;
};

namespace {

using Shared = DepthTools::Shared;

// Kills a command's whole process group (an installer's helpers too, so every pipe closes)
// and reaps the command.
void kill_and_reap(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
}

// Ends the command in the child slot, if Cancel has not already taken it.
void end_command(Shared& shared)
{
    std::optional<pid_t> child;
    {
        std::lock_guard lock(shared.child_mutex);
        child = std::exchange(shared.slot.child, std::nullopt);
    }
    if (child) kill_and_reap(*child);
}

// Replaces the status only while a setup is shown as running.
template <class F>
void update_installing(Shared& shared, F&& change)
{
    std::lock_guard lock(shared.status_mutex);
    if (auto* installing = std::get_if<DepthStatus::Installing>(&shared.status.state)) change(*installing);
}

void enter_step(Shared& shared, int step, const util::Repaint& gui)
{
    update_installing(shared, [&](DepthStatus::Installing& s) {
        s.step = step;
        s.text = kStepTexts[step - 1];
        s.last_line.clear();
    });
    gui.request_repaint();
}

bool cancelled(const Shared& shared)
{
    std::lock_guard lock(shared.child_mutex);
    return shared.slot.cancelled;
}

util::Status check_cancelled(const Shared& shared)
{
    if (cancelled(shared)) return util::fail("cancelled");
    return {};
}

// Prints the interpreter's version as "3.11".
constexpr const char* kVersionProgram = "import sys; print('%d.%d' % sys.version_info[:2])";

// Loads the pipeline once from the downloaded folder, offline, so a broken environment shows now
// rather than at the first depth run.
constexpr const char* kLoadProgram =
    "import sys; from transformers import pipeline; pipeline('depth-estimation', model=sys.argv[1])";

std::string supported_pythons()
{
    std::string list;
    for (int minor = kOldestPythonMinor; minor <= kNewestPythonMinor; ++minor) {
        if (!list.empty()) list += minor == kNewestPythonMinor ? " or " : ", ";
        list += fmt::format("3.{}", minor);
    }
    return list;
}

// The pinned packages are published for a few Python versions only: another one is refused before
// anything is downloaded.
util::Status check_python_version(const fs::path& python, std::string_view reported)
{
    const std::string_view text = util::trim(reported);
    int major = 0, minor = 0;
    const std::size_t dot = text.find('.');
    const bool parsed = dot != std::string_view::npos &&
                        std::from_chars(text.data(), text.data() + dot, major).ptr == text.data() + dot &&
                        std::from_chars(text.data() + dot + 1, text.data() + text.size(), minor).ptr ==
                            text.data() + text.size();
    if (!parsed) return util::failf("{} didn't say which Python version it is", quoted(python.string()));
    if (major == 3 && minor >= kOldestPythonMinor && minor <= kNewestPythonMinor) return {};
    return util::failf("Python {} ({}) can't run PyTorch {}, which the depth tools use: install Python {} and try again.",
                       text, python.string(), kTorchVersion, supported_pythons());
}

// The packages' own dependencies, one pin a line, for the installer's --constraint.
std::string constraints_text()
{
    std::string text;
    for (std::string_view pin : kDependencyPins) {
        text += pin;
        text += '\n';
    }
    return text;
}

// "model.safetensors: 12 of 99 MB"; a file under a megabyte shows only its name.
std::string download_line(const ModelFile& file, std::uint64_t received)
{
    if (file.size < 1'000'000) return file.name;
    return fmt::format("{}: {} of {} MB", file.name, received / 1'000'000, file.size / 1'000'000);
}

// Creates the environment folder when it is missing and marks it as the launcher's own.
void claim_venv_folder()
{
    const fs::path folder = venv_dir();
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder, ec))) return;
    if (!fs::create_directories(folder, ec) || ec) return;
    int fd = ::open(owner_marker().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

} // namespace

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

DepthTools DepthTools::create()
{
    auto shared = std::make_shared<Shared>();
    const bool ready = tools_ready();
    if (ready) shared->status.state = DepthStatus::Installed{};
    DepthTools tools(std::move(shared));
    if (ready) spawn_measure(tools);
    return tools;
}

DepthStatus DepthTools::status() const
{
    std::lock_guard lock(shared_->status_mutex);
    return shared_->status;
}

void DepthTools::set_status(DepthStatus status, const util::Repaint& gui) const
{
    {
        std::lock_guard lock(shared_->status_mutex);
        shared_->status = std::move(status);
    }
    gui.request_repaint();
}

std::optional<std::uint64_t> DepthTools::disk_usage() const
{
    std::lock_guard lock(shared_->disk_mutex);
    return shared_->disk;
}

bool DepthTools::setup_running() const
{
    std::lock_guard lock(shared_->child_mutex);
    return shared_->slot.setup_running;
}

void DepthTools::perform(DepthToolsOp op, const util::Repaint& gui) const
{
    switch (op) {
    case DepthToolsOp::Install: return install(gui);
    case DepthToolsOp::Cancel: return cancel(gui);
    case DepthToolsOp::Remove: return remove(gui);
    }
}

void DepthTools::install(const util::Repaint& gui) const
{
    {
        const DepthStatus now = status();
        if (!now.is<DepthStatus::NotInstalled>() && !now.is<DepthStatus::Failed>()) return;
    }
    {
        // A cancelled setup may still be ending its current command: a new one waits for it.
        std::lock_guard lock(shared_->child_mutex);
        if (shared_->slot.setup_running) return;
        shared_->slot.setup_running = true;
        shared_->slot.cancelled = false;
        shared_->stop = false;
    }
    // Shown at once, so a second Install in the same frame already finds the setup running.
    set_status(DepthStatus{DepthStatus::Installing{1, kStepTexts[0], ""}}, gui);
    const DepthTools tools = *this;
    // Should the setup thread itself fail (or not start), the failure ends the setup like an error.
    auto failed = [tools, gui](const std::string& why) {
        Shared& shared = *tools.shared_;
        bool shown = false;
        if (!cancelled(shared)) {
            std::lock_guard lock(shared.status_mutex);
            if (shared.status.is<DepthStatus::Installing>()) {
                shared.status.state = DepthStatus::Failed{why};
                shown = true;
            }
        }
        {
            std::lock_guard lock(shared.child_mutex);
            shared.slot.setup_running = false;
        }
        if (shown) gui.request_repaint();
    };
    util::start_job("depth tools setup", [tools, gui] { setup_thread(tools, gui); },
                    util::JobOptions{.on_failure = std::move(failed)});
}

void DepthTools::cancel(const util::Repaint& gui) const
{
    std::optional<pid_t> child;
    {
        std::lock_guard lock(shared_->child_mutex);
        if (shared_->slot.setup_running) {
            shared_->slot.cancelled = true;
            shared_->stop = true;
        }
        child = std::exchange(shared_->slot.child, std::nullopt);
    }
    if (child) kill_and_reap(*child);
    set_status(DepthStatus{DepthStatus::NotInstalled{}}, gui);
}

void DepthTools::remove(const util::Repaint& gui) const
{
    cancel(gui);
    std::error_code ec;
    // A folder OVRA_DEPTH_VENV or HF_HOME merely names may hold the user's own files: the
    // environment goes only when the launcher made it, the model cache only when it is ours.
    if (venv_is_default() || fs::is_regular_file(fs::symlink_status(owner_marker(), ec))) {
        fs::remove_all(venv_dir(), ec);
    } else {
        // The folder stays, but the tools no longer count as installed after a restart.
        fs::remove(ready_marker(), ec);
    }
    if (hf_home_is_default()) fs::remove_all(hf_home(), ec);
    {
        std::lock_guard lock(shared_->disk_mutex);
        shared_->disk.reset();
        ++shared_->generation;
    }
    set_status(DepthStatus{DepthStatus::NotInstalled{}}, gui);
}

void spawn_measure(const DepthTools& tools)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(tools.shared_->disk_mutex);
        generation = tools.shared_->generation;
    }
    util::start_job("measuring the depth tools", [tools, generation] {
        const std::uint64_t size = measure_tools();
        std::lock_guard lock(tools.shared_->disk_mutex);
        if (tools.shared_->generation == generation) tools.shared_->disk = size;
    });
}

void setup_thread(const DepthTools& tools, const util::Repaint& gui)
{
    Shared& shared = *tools.shared_;
    const util::Status done = depth_tools_setup(tools, gui);
    const bool was_cancelled = cancelled(shared);
    bool installed = false;
    if (!was_cancelled) {
        // Looked at and written in one hold: Cancel or Remove may have come meanwhile.
        std::lock_guard lock(shared.status_mutex);
        if (shared.status.is<DepthStatus::Installing>()) {
            if (done) {
                shared.status.state = DepthStatus::Installed{};
                installed = true;
            } else {
                shared.status.state = DepthStatus::Failed{done.error().to_string()};
            }
        }
    }
    {
        std::lock_guard lock(shared.child_mutex);
        shared.slot.setup_running = false;
    }
    if (installed) spawn_measure(tools);
    gui.request_repaint();
}

util::Status depth_tools_setup(const DepthTools& tools, const util::Repaint& gui)
{
    Shared& shared = *tools.shared_;
    std::error_code ignored;
    fs::remove(ready_marker(), ignored);

    enter_step(shared, 1, gui);
    const std::optional<fs::path> python = find_python();
    if (!python) return util::fail("Python 3 isn't installed. Install it (e.g. `brew install python`) and try again.");

    if (auto c = check_cancelled(shared); !c) return c;
    std::string version;
    if (auto r = run_setup_step(tools, platform::command(python->string()).arg("-c").arg(kVersionProgram), gui,
                                &version);
        !r)
        return r;
    if (auto r = check_python_version(*python, version); !r) return r;
    update_installing(shared, [&](DepthStatus::Installing& s) {
        s.last_line = fmt::format("Python {} (PyTorch {} runs on Python {})", util::trim(version), kTorchVersion,
                                  supported_pythons());
    });
    gui.request_repaint();

    if (auto c = check_cancelled(shared); !c) return c;
    claim_venv_folder();
    if (auto r = run_setup_step(tools, platform::command(python->string()).arg("-m").arg("venv").arg(venv_dir().string()),
                                gui);
        !r)
        return r;
    if (auto r = run_setup_step(tools, platform::command(venv_pip().string()).arg("install").arg("--upgrade").arg(
                                           std::string(kPipRequirement)),
                                gui);
        !r)
        return r;

    if (auto c = check_cancelled(shared); !c) return c;
    enter_step(shared, 2, gui);
    const fs::path constraints = constraints_file();
    if (auto w = util::write_file(constraints, constraints_text()); !w)
        return std::unexpected(std::move(w.error()).context("writing " + constraints.string()));
    platform::Command packages = platform::command(venv_pip().string());
    packages.arg("install").arg("--progress-bar").arg("off");
    packages.arg("--extra-index-url").arg(std::string(kTorchCpuIndex)).arg("--constraint").arg(constraints.string());
    for (std::string_view requirement : kPackageRequirements) packages.arg(std::string(requirement));
    if (auto r = run_setup_step(tools, packages, gui); !r) return r;

    if (auto c = check_cancelled(shared); !c) return c;
    enter_step(shared, 3, gui);
    std::string shown;
    auto progress = [&](const ModelFile& file, std::uint64_t received) {
        std::string line = download_line(file, received);
        if (line == shown) return;
        shown = line;
        update_installing(shared, [&](DepthStatus::Installing& s) { s.last_line = std::move(line); });
        gui.request_repaint();
    };
    if (auto r = download_model(model_source(), model_dir(), shared.stop, progress); !r) return r;
    if (auto r = run_setup_step(tools,
                                platform::command(venv_python().string())
                                    .arg("-c")
                                    .arg(kLoadProgram)
                                    .arg(model_dir().string())
                                    .env("HF_HOME", hf_home().string())
                                    .env("HF_HUB_OFFLINE", "1")
                                    .env("TRANSFORMERS_OFFLINE", "1"),
                                gui);
        !r)
        return r;

    // Written under the child slot's lock, so a Cancel either comes first and stops it or finds
    // the setup already complete.
    std::lock_guard lock(shared.child_mutex);
    if (shared.slot.cancelled) return util::fail("cancelled");
    return util::write_file(ready_marker(), kReadyContent);
}

util::Status run_setup_step(const DepthTools& tools, const platform::Command& command, const util::Repaint& gui,
                            std::string* last_line)
{
    Shared& shared = *tools.shared_;
    platform::Command piped = command;
    piped.stdout_pipe().stderr_pipe().new_process_group();
    auto started = piped.spawn();
    if (!started) return std::unexpected(std::move(started.error()).context("starting " + quoted(command.program())));
    platform::Child child = std::move(*started);
    const pid_t pid = child.pid();
    {
        std::lock_guard lock(shared.child_mutex);
        if (shared.slot.cancelled) {
            // Cancel came between the check and the start: this command never runs on.
            kill_and_reap(pid);
            return util::fail("cancelled");
        }
        shared.slot.child = pid;
    }

    const int err_fd = child.take_stderr_fd();
    const int out_fd = child.take_stdout_fd();
    std::optional<std::string> tail;
    // The standard error is read on a thread of its own, joined on every way out of this block
    // (a thread destroyed while joinable ends the process). When the output cannot be read on,
    // the command's group is ended first, so every pipe closes and that thread ends.
    std::string broke;
    try {
        std::jthread reader([&tail, err_fd] {
            try {
                tail = last_lines(err_fd, kErrorTailLines);
            } catch (...) {
                tail.reset();
            }
        });
        try {
            read_lines(out_fd, [&](std::string_view raw) {
                const std::string_view line = util::trim(raw);
                if (line.empty()) return;
                if (last_line) {
                    *last_line = line;
                    return;
                }
                const std::string cut = first_chars(line, kMaxOutputLine);
                update_installing(shared, [&](DepthStatus::Installing& s) { s.last_line = cut; });
                gui.request_repaint();
            });
        } catch (...) {
            end_command(shared);
            throw;
        }
    } catch (const std::exception& e) {
        broke = e.what();
    }
    ::close(out_fd);
    ::close(err_fd);
    if (!broke.empty()) {
        end_command(shared);
        return util::failf("reading the output of {}: {}", quoted(command.program()), broke);
    }

    {
        std::lock_guard lock(shared.child_mutex);
        if (!shared.slot.child) {
            // Cancel took the process out of the slot, killed and reaped it.
            return util::fail("cancelled");
        }
        shared.slot.child.reset();
    }
    auto status = child.wait();
    if (!status) return std::unexpected(std::move(status.error()));
    if (*status == 0) return {};
    return util::failf("{} failed: {}", quoted(command.program()), tail.value_or(""));
}

} // namespace depthgen
