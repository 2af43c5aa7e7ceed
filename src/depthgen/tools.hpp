#pragma once
// DepthTools: the shared handle of the depth tools' private Python environment. The setup
// builds the environment, installs the pinned packages and downloads the model on a thread of
// its own; Cancel stops it, Remove deletes what the launcher made. Copies of the handle share
// one state in three parts (status, the running setup command, disk use), each behind its own
// mutex, never two held at once and each held only to copy a value in or out.
//
// The UI thread performs the three requests (perform); the setup, its output readers and the
// disk measurement run on worker threads.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "util/error.hpp"
#include "util/repaint.hpp"

namespace platform {
class Command;
}

namespace depthgen {

struct DepthStatus {
    struct NotInstalled {
        bool operator==(const NotInstalled&) const = default;
    };
    struct Installing {
        int step = 1;          // 1, 2 or 3
        std::string text;      // the step's text
        std::string last_line; // the command's latest output line, at most 120 characters
        bool operator==(const Installing&) const = default;
    };
    struct Installed {
        bool operator==(const Installed&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    std::variant<NotInstalled, Installing, Installed, Failed> state;

    template <class S>
    bool is() const
    {
        return std::holds_alternative<S>(state);
    }
    bool operator==(const DepthStatus&) const = default;
};

// The step texts, by step number 1–3.
inline constexpr const char* kStepTexts[] = {"Setting up Python", "Downloading PyTorch and friends (about 1 GB)",
                                             "Downloading the depth model"};

inline constexpr std::size_t kMaxOutputLine = 120; // characters of the last output line
inline constexpr std::size_t kErrorTailLines = 6;  // lines of a failed command's error output

enum class DepthToolsOp : std::uint8_t { Install = 0, Cancel = 1, Remove = 2 };

class DepthTools {
public:
    // Installed when the ready marker is valid (and then the disk use is measured at once),
    // else not installed.
    static DepthTools create();

    DepthStatus status() const;
    void set_status(DepthStatus status, const util::Repaint& gui) const;
    std::optional<std::uint64_t> disk_usage() const;

    // Install: starts the setup when the status is not installed or failed and no earlier
    // setup thread is still winding down. Cancel: stops the setup (kills its running command,
    // and it starts no further step). Remove: cancels, then deletes the environment and the
    // default model cache. On the UI thread.
    void perform(DepthToolsOp op, const util::Repaint& gui) const;

    // A setup thread runs (also one that was cancelled and has not ended yet).
    bool setup_running() const;

    struct Shared;

private:
    explicit DepthTools(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;

    friend void spawn_measure(const DepthTools& tools);
    friend void setup_thread(const DepthTools& tools, const util::Repaint& gui);
    friend util::Status depth_tools_setup(const DepthTools& tools, const util::Repaint& gui);
    friend util::Status run_setup_step(const DepthTools& tools, const platform::Command& command,
                                       const util::Repaint& gui, std::string* last_line);
    void install(const util::Repaint& gui) const;
    void cancel(const util::Repaint& gui) const;
    void remove(const util::Repaint& gui) const;
};

// Measures the environment and the model cache on a thread of its own into the disk use.
void spawn_measure(const DepthTools& tools);
// The setup thread's body: the setup, then its outcome unless Cancel or Remove came meanwhile.
void setup_thread(const DepthTools& tools, const util::Repaint& gui);
// The setup steps in order; the first error ends them.
util::Status depth_tools_setup(const DepthTools& tools, const util::Repaint& gui);
// Runs one setup command: its output lines reach the status (or, given `last_line`, only its last
// non-empty line goes there), its error output's last lines the error.
util::Status run_setup_step(const DepthTools& tools, const platform::Command& command, const util::Repaint& gui,
                            std::string* last_line = nullptr);

// The text a setup command that ends badly gives after the program's quoted path.
std::string quoted(const std::string& text);

} // namespace depthgen
