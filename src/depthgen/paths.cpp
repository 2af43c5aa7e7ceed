/*
 * Works out where the depth tools live, whether they are ready, which Python can start their setup
 * and how much disk they use. The other locations derive from the environment folder and the model
 * cache, each of which an environment variable can move. Nothing is remembered between calls, so a
 * changed variable or marker file shows at the next call.
 */
#include "depthgen/paths.hpp"

#include <array>

#include <sys/stat.h>

#include "platform/folders.hpp"
#include "util/env.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace depthgen {

namespace fs = std::filesystem;

fs::path cache_dir()
{
    const std::optional<fs::path> home = platform::home_dir();
    return (home ? *home : fs::path(".")) / ".cache" / "ovra-launcher";
}

fs::path venv_dir()
{
    if (auto named = util::env_text("OVRA_DEPTH_VENV")) return fs::path(*named);
    return cache_dir() / "depth-venv";
}

bool venv_is_default() { return !util::env_present("OVRA_DEPTH_VENV"); }

fs::path hf_home()
{
    if (auto named = util::env_text("HF_HOME")) return fs::path(*named);
    return cache_dir() / "huggingface";
}

bool hf_home_is_default() { return !util::env_present("HF_HOME"); }

fs::path ready_marker() { return venv_dir() / ".ready"; }
fs::path owner_marker() { return venv_dir() / kOwnerMarkerName; }
fs::path constraints_file() { return venv_dir() / "constraints.txt"; }
fs::path venv_python() { return venv_dir() / "bin" / "python"; }
fs::path venv_pip() { return venv_dir() / "bin" / "pip"; }

bool tools_ready()
{
    auto text = util::read_file(ready_marker(), 4096);
    // A marker that can't be read and one with other content both mean not ready, so changing
    // kReadyContent makes existing environments need setting up again.
    return text && util::trim(*text) == kReadyContent;
}

namespace {

bool usable_interpreter(const fs::path& candidate)
{
    // Windows keeps app aliases in this folder, and a python.exe there may open the store instead
    // of running Python.
    if (candidate.string().find("WindowsApps") != std::string::npos) return false;
    struct stat info {};
    return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::optional<fs::path> find_python()
{
    if (auto path = util::env_text("PATH")) {
        std::string_view rest = *path;
        for (;;) {
            const std::size_t colon = rest.find(':');
            // For "/a:/b" the first round takes "/a" and the second finds no colon, so substr
            // takes all of "/b" and the loop ends after trying it.
            const fs::path folder(std::string(rest.substr(0, colon)));
            for (const char* name : {"python3", "python.exe"}) {
                fs::path candidate = folder / name;
                if (usable_interpreter(candidate)) return candidate;
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* fixed : {"/opt/homebrew/bin/python3", "/usr/local/bin/python3", "/usr/bin/python3"})
        if (usable_interpreter(fixed)) return fs::path(fixed);
    return std::nullopt;
}

std::uint64_t dir_size(const fs::path& folder)
{
    std::uint64_t total = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // An error while opening or advancing ends this folder's loop, and what was added up until
    // then is still returned.
    for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code kind_ec;
        // The link itself is examined, not its target, so a link back to a parent folder can't
        // cause endless recursion.
        const fs::file_status status = it->symlink_status(kind_ec);
        if (kind_ec) continue;
        if (fs::is_regular_file(status)) {
            std::error_code size_ec;
            const std::uintmax_t size = it->file_size(size_ec);
            if (!size_ec) total += size;
        } else if (fs::is_directory(status)) {
            total += dir_size(it->path());
        }
    }
    return total;
}

// A folder that does not exist adds 0, so this also works before any setup.
std::uint64_t measure_tools() { return dir_size(venv_dir()) + dir_size(hf_home()); }

} // namespace depthgen
