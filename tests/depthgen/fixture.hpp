#pragma once
// The depth tests' world: a home folder, a PATH whose first folder holds the Python stand-in,
// the stand-in's log, a small depth model served over loopback in place of the pinned one, and
// helpers to wait for the setup thread and to make PNG pictures.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <stb/stb_image_write.h>

#include "depthgen/fake_python.hpp"
#include "depthgen/model.hpp"
#include "fakes/loopback_server.hpp"
#include "support/test_support.hpp"
#include "util/crypto.hpp"
#include "util/image.hpp"

namespace depthtest {

namespace fs = std::filesystem;

// Polls until `done` holds; false after ten seconds.
inline bool wait_until(const std::function<bool()>& done)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the clock, so one that already holds returns without
    // sleeping, and one that comes true during the last sleep still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::string png(const util::RgbaImage& image)
{
    std::string out;
    // stb hands the encoded bytes to the callback, which appends them to `out` through the context
    // pointer. The last argument is the row stride: four bytes per pixel with no padding.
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
        // Colours are read as 0xRRGGBBAA. With 25 rows per block, row 60 falls in block 60 / 25 =
        // 2 and takes the third colour; after the last colour the list starts again. `rows` must
        // not be zero and `colours` must not be empty, or the division or the modulo is undefined.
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
    // Widened before shifting: a std::uint8_t would be promoted to int, where 200 << 24 doesn't
    // fit. 200 becomes 0xc8c8c8ff, and a block as tall as the picture makes it a single colour.
    const std::uint32_t v = value;
    return striped(width, height, height, {(v << 24) | (v << 16) | (v << 8) | 0xffu});
}

// The model's three files, small, served at the pinned revision the way the hub serves them; what
// goes out may differ from what the pins say (`served`), and every path asked for is kept.
class ModelServer {
public:
    // The good bytes, from which pins() and installed_tools() work. The server answers from the
    // copy in `served_`, so changing what is served leaves the pins as they were and produces a
    // mismatch.
    std::map<std::string, std::string> files = {
        {"config.json", R"({"model_type": "depth_anything"})"},
        {"preprocessor_config.json", R"({"do_resize": true})"},
        {"model.safetensors", weights(2'500'000)},
    };

    ModelServer()
    {
        server_.http().Get(R"(/([^/]+)/([^/]+)/resolve/([^/]+)/([^/]+))",
                           [this](const httplib::Request& req, httplib::Response& res) {
                               // Requests are handled on the server's threads while the test
                               // changes what is served, so the maps and the log of paths are
                               // touched under the lock.
                               std::lock_guard lock(mutex_);
                               // Noted before the checks below, so paths answered with 404 are
                               // kept as well.
                               asked_.push_back(req.path);
                               const std::string repo = std::string(req.matches[1]) + "/" + std::string(req.matches[2]);
                               auto it = served_.find(req.matches[4]);
                               if (repo != "depth-anything/Depth-Anything-V2-Small-hf" ||
                                   req.matches[3] != "5426e4f0f36572d16453bbda7a8389317b1bef99" || it == served_.end()) {
                                   res.status = 404;
                                   return;
                               }
                               // `held_` is empty when nothing is held, and the route needs at
                               // least one character for the name, so an empty value matches no
                               // file.
                               if (req.matches[4] != held_) {
                                   res.set_content(it->second, "application/octet-stream");
                                   return;
                               }
                               // Half the file, then nothing until released.
                               const std::string bytes = it->second;
                               // httplib calls the provider after this handler has returned and
                               // the lock is gone. That is why the lambda owns a copy of the bytes
                               // and asks held() again, which takes the lock itself.
                               res.set_content_provider(
                                   bytes.size(), "application/octet-stream",
                                   [this, bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                       // The first call has offset 0 and sends the first half,
                                       // 1250000 of 2500000 bytes for the weights. The next call
                                       // starts at that offset, waits here and then sends the
                                       // rest.
                                       if (offset >= bytes.size() / 2) {
                                           // Waits while any name is held, not just this file's.
                                           // Returning false makes httplib break off the response.
                                           while (held()) {
                                               if (!server_.pause_for(std::chrono::milliseconds(10))) return false;
                                           }
                                           sink.write(bytes.data() + offset, bytes.size() - offset);
                                           return true;
                                       }
                                       sink.write(bytes.data(), bytes.size() / 2);
                                       return true;
                                   });
                           });
        // Filled before the server starts, so no request can find the map empty and no lock is
        // needed yet.
        served_ = files;
        server_.start();
    }

    std::string url() const { return server_.url(); }
    // The file goes out as these bytes from now on.
    void serve(const std::string& name, std::string bytes)
    {
        std::lock_guard lock(mutex_);
        served_[name] = std::move(bytes);
    }
    void stop_serving(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        served_.erase(name);
    }
    // The file stops halfway until release().
    void hold(const std::string& name)
    {
        std::lock_guard lock(mutex_);
        held_ = name;
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        held_.clear();
    }
    std::vector<std::string> asked() const
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    // The pins of the files: the table a test build takes from OVRA_DEPTH_TEST_MODEL.
    std::string pins() const
    {
        // The first line is the server's address, then comes one line per file with name, size and
        // SHA-256, such as "model.safetensors 2500000 " and the hash. The sums are taken over
        // `files`, never over what serve() put in place.
        std::string text = url() + "\n";
        for (const auto& name : {"config.json", "preprocessor_config.json", "model.safetensors"}) {
            const std::string& bytes = files.at(name);
            text += std::string(name) + " " + std::to_string(bytes.size()) + " " + util::to_hex(util::sha256(bytes)) + "\n";
        }
        return text;
    }

    static std::string weights(std::size_t size)
    {
        std::string bytes(size, '\0');
        // The same bytes each time, so the hash is stable; byte 7 is (917 + 1) & 0xff = 150.
        // Without the i / 7 term the pattern would repeat every 256 bytes.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        return bytes;
    }

private:
    bool held() const
    {
        std::lock_guard lock(mutex_);
        return !held_.empty();
    }

    fakes::LoopbackServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> served_;
    std::string held_;
    std::vector<std::string> asked_;
};

// Members are initialised in the order they are declared, and later ones use earlier ones: `dir`
// comes before the paths, the paths before the variables made from them, and `model` before the
// constructor body asks for its pins. Keep that order when adding members.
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
    test::ScopedEnv version_env{"FAKE_PY_VERSION", std::nullopt};
    test::ScopedEnv venv_gate_env{"FAKE_VENV_GATE", std::nullopt};
    ModelServer model;
    fs::path model_pins = dir / "model-pins";
    test::ScopedEnv model_env{"OVRA_DEPTH_TEST_MODEL", model_pins.string()};

    World()
    {
        // The pins contain the server's address, so they can only be written once `model` is
        // running.
        test::write_text(model_pins, model.pins());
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
        // Only text ended by a line feed counts as a line: "a\nb" gives just "a".
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }

    // What a finished setup leaves: the environment's python and pip stand-ins, the model's files
    // and ".ready".
    void installed_tools(const fs::path& venv, const fs::path& models = depthgen::model_dir()) const
    {
        fs::create_directories(venv / "bin");
        // The default for `models` is evaluated at each call, so it follows the environment the
        // world has set. Overwriting lets a test call this again on the same folder.
        fs::copy_file(bin / "python3", venv / "bin" / "python", fs::copy_options::overwrite_existing);
        fs::create_directories(models);
        for (const auto& [name, bytes] : model.files) test::write_text(models / name, bytes);
        test::write_text(venv / ".ready", "2");
    }

    void canned(const std::string& name, const std::string& bytes) const { test::write_text(dir / "canned" / name, bytes); }

    std::vector<fs::path> temp_entries() const
    {
        // Lists the direct children of TMPDIR in no particular order; an empty result shows that a
        // job cleaned up after itself.
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir / "tmp")) out.push_back(e.path());
        return out;
    }
};

} // namespace depthtest
