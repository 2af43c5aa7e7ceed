#include "depthgen/job.hpp"

#include <cerrno>
#include <csignal>
#include <thread>

#include <unistd.h>

#include "depthgen/lines.hpp"
#include "depthgen/model.hpp"
#include "depthgen/paths.hpp"
#include "depthgen/script.hpp"
#include "depthgen/temp.hpp"
#include "platform/process.hpp"

namespace depthgen {

namespace {

// Both pipes to their ends at once, so a chatty script can never fill one while we wait on the other.
struct Captured {
    std::string out;
    std::string err;
};

// Closes the pipe however the reading ends.
std::string read_all(int fd)
{
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{fd};
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The standard error is read on a thread of its own, joined on every way out (a thread destroyed
// while joinable ends the process). When the output cannot be read to its end the model is
// killed, so its standard error closes and that thread ends; the caller still reaps it.
util::Result<Captured> capture(platform::Child& child)
{
    Captured captured;
    const int err_fd = child.take_stderr_fd();
    const int out_fd = child.take_stdout_fd();
    try {
        std::jthread reader;
        try {
            reader = std::jthread([&captured, err_fd] {
                try {
                    captured.err = read_all(err_fd);
                } catch (...) {
                    captured.err.clear();
                }
            });
        } catch (...) {
            ::close(err_fd);
            ::close(out_fd);
            throw;
        }
        try {
            captured.out = read_all(out_fd);
        } catch (...) {
            ::kill(child.pid(), SIGKILL);
            throw;
        }
    } catch (const std::exception& e) {
        ::kill(child.pid(), SIGKILL);
        return util::failf("reading the depth model's output: {}", e.what());
    }
    return captured;
}

util::Result<std::string> read_output(const std::filesystem::path& path)
{
    return read_own_file(path);
}

} // namespace

util::Result<DepthOutput> depth_job(std::string_view image, bool layers)
{
    if (!tools_ready()) return util::fail("the 3D depth tools aren't installed (or need updating)");
    // The model is loaded only as it was pinned; files that changed since the setup make the tools
    // need setting up again.
    if (auto checked = check_model(model_dir(), model_source().files, ModelCheck::BeforeRun); !checked) {
        std::error_code ignored;
        std::filesystem::remove(ready_marker(), ignored);
        return std::unexpected(std::move(checked.error()));
    }
    auto folder = TempFolder::create();
    if (!folder) return std::unexpected(std::move(folder.error()));
    const TempFolder& dir = *folder;

    if (auto s = write_new_file(dir / kScriptName, depth_script()); !s) return std::unexpected(std::move(s.error()));
    if (auto s = write_new_file(dir / "image", image); !s) return std::unexpected(std::move(s.error()));

    platform::Command command = platform::command(venv_python().string());
    command.arg((dir / kScriptName).string()).arg((dir / "image").string()).arg((dir / "depth.png").string());
    if (layers) command.arg("--layers").arg((dir / "layers.png").string()).arg((dir / "layers.json").string());
    command.env("HF_HOME", hf_home().string()).env(std::string(kModelDirVariable), model_dir().string());
    command.stdin_null().stdout_pipe().stderr_pipe();

    auto child = command.spawn();
    if (!child) return std::unexpected(std::move(child.error()).context("running the depth model"));
    const auto captured = capture(*child);
    auto status = child->wait();
    if (!captured) return std::unexpected(captured.error());
    if (!status) return std::unexpected(std::move(status.error()).context("running the depth model"));
    if (*status != 0) return util::failf("the depth model failed: {}", last_lines_of(captured->err, kDepthErrorLines));

    DepthOutput output;
    auto depth = read_output(dir / "depth.png");
    if (!depth) return std::unexpected(std::move(depth.error()));
    output.depth_png = std::move(*depth);
    if (layers) {
        auto strips = read_output(dir / "layers.png");
        if (!strips) return std::unexpected(std::move(strips.error()));
        auto manifest = read_output(dir / "layers.json");
        if (!manifest) return std::unexpected(std::move(manifest.error()));
        output.layers_png = std::move(*strips);
        output.manifest = std::move(*manifest);
    }
    return output;
}

} // namespace depthgen
