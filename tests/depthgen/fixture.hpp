#pragma once
// The depth tests' world: a home folder, a PATH whose first folder holds the Python stand-in,
// the stand-in's log, and helpers to wait for the setup thread and to make PNG pictures.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <stb/stb_image_write.h>

#include "depthgen/fake_python.hpp"
#include "support/test_support.hpp"
#include "util/image.hpp"

namespace depthtest {

namespace fs = std::filesystem;

// Polls until `done` holds; false after ten seconds.
inline bool wait_until(const std::function<bool()>& done)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string png(const util::RgbaImage& image)
{
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &out, image.width, image.height, 4, image.pixels.data(), image.width * 4);
    return out;
}

// Rows of one colour per block of `rows` rows, the colours in turn.
inline util::RgbaImage striped(int width, int height, int rows, const std::vector<std::uint32_t>& colours)
{
    util::RgbaImage image{width, height, {}};
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t c = colours[static_cast<std::size_t>(y / rows) % colours.size()];
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4];
            p[0] = static_cast<std::uint8_t>(c >> 24);
            p[1] = static_cast<std::uint8_t>(c >> 16);
            p[2] = static_cast<std::uint8_t>(c >> 8);
            p[3] = static_cast<std::uint8_t>(c);
        }
    }
    return image;
}

inline util::RgbaImage gray(int width, int height, std::uint8_t value)
{
    const std::uint32_t v = value;
    return striped(width, height, height, {(v << 24) | (v << 16) | (v << 8) | 0xffu});
}

struct World {
    test::TempDir dir;
    fs::path home = dir / "home";
    fs::path bin = dir / "bin";
    fs::path log = dir / "log";
    test::ScopedEnv home_env{"HOME", home.string()};
    test::ScopedEnv venv_env{"OVRA_DEPTH_VENV", std::nullopt};
    test::ScopedEnv hf_env{"HF_HOME", std::nullopt};
    test::ScopedEnv path_env{"PATH", bin.string() + ":/usr/bin:/bin"};
    test::ScopedEnv tmp_env{"TMPDIR", (dir / "tmp").string()};
    test::ScopedEnv log_env{"FAKE_PY_LOG", log.string()};
    test::ScopedEnv fail_env{"FAKE_PIP_FAIL", std::nullopt};
    test::ScopedEnv gate_env{"FAKE_PIP_GATE", std::nullopt};
    test::ScopedEnv hold_env{"FAKE_PIP_HOLD", std::nullopt};
    test::ScopedEnv out_env{"FAKE_DEPTH_OUT", (dir / "canned").string()};
    test::ScopedEnv fail_on_env{"FAKE_DEPTH_FAIL_ON", std::nullopt};
    test::ScopedEnv skip_env{"FAKE_DEPTH_SKIP", std::nullopt};
    test::ScopedEnv hold_depth_env{"FAKE_DEPTH_HOLD", std::nullopt};

    World()
    {
        fakepy::install(bin);
        fs::create_directories(home);
        fs::create_directories(dir / "tmp");
        fs::create_directories(dir / "canned");
    }

    std::vector<std::string> log_lines() const
    {
        std::vector<std::string> lines;
        if (!fs::exists(log)) return lines;
        std::string text = test::read_text(log);
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }

    // What a finished setup leaves: the environment's python and pip stand-ins and ".ready".
    void installed_tools(const fs::path& venv) const
    {
        fs::create_directories(venv / "bin");
        fs::copy_file(bin / "python3", venv / "bin" / "python", fs::copy_options::overwrite_existing);
        test::write_text(venv / ".ready", "2");
    }

    void canned(const std::string& name, const std::string& bytes) const { test::write_text(dir / "canned" / name, bytes); }

    std::vector<fs::path> temp_entries() const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir / "tmp")) out.push_back(e.path());
        return out;
    }
};

} // namespace depthtest
