#include "depthgen/job.hpp"

#include <cerrno>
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

std::string read_all(int fd)
{
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

Captured capture(platform::Child& child)
{
    Captured captured;
    const int err_fd = child.take_stderr_fd();
    const int out_fd = child.take_stdout_fd();
    std::thread reader([&captured, err_fd] { captured.err = read_all(err_fd); });
    captured.out = read_all(out_fd);
    reader.join();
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
    const Captured captured = capture(*child);
    auto status = child->wait();
    if (!status) return std::unexpected(std::move(status.error()).context("running the depth model"));
    if (*status != 0) return util::failf("the depth model failed: {}", last_lines_of(captured.err, kDepthErrorLines));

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
