// The depth script's own logic on real numpy, OpenCV and Pillow (Debian's, which scripts/setup
// installs): the script runs as the launcher runs it, through the depth job with the system's
// python3 as the environment's interpreter, and only the model is a stand-in: the stand-in
// `transformers` and `torch` modules hand the script the depth estimate the test chose for a
// picture of that size, in the shapes the real pipeline gives, and note how it asked for the model.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "depthgen/fixture.hpp"
#include "depthgen/layers.hpp"
#include "depthgen/model.hpp"
#include "depthgen/paths.hpp"

namespace {

namespace fs = std::filesystem;
using depthtest::png;
using depthtest::striped;

constexpr const char* kSystemPython = "/usr/bin/python3";

constexpr const char* kStubTorch = R"py(
class _Mps:
    @staticmethod
    def is_available():
        return False


class backends:
    mps = _Mps()
)py";

constexpr const char* kStubTransformers = R"py(
import json
import os

import numpy as np


class _Tensor:
    def __init__(self, values):
        self._values = values

    def detach(self):
        return self

    def cpu(self):
        return self

    def numpy(self):
        return self._values


def pipeline(task, model=None, device=None, **options):
    offline = [os.environ.get("HF_HUB_OFFLINE"), os.environ.get("TRANSFORMERS_OFFLINE")]
    with open(os.environ["STUB_MODEL_LOG"], "a", encoding="utf-8") as log:
        log.write(json.dumps({"task": task, "model": model, "device": device, "options": sorted(options),
                              "offline": offline}) + "\n")

    def estimate(image):
        with open(os.environ["STUB_MODEL_LOG"], "a", encoding="utf-8") as log:
            log.write(f"image {image.mode} {image.size[0]}x{image.size[1]}\n")
        estimate = os.path.join(os.environ["STUB_DEPTH"], f"{image.size[0]}x{image.size[1]}.npy")
        return {"predicted_depth": _Tensor(np.load(estimate))}

    return estimate
)py";

// A depth estimate as the model gives it: larger is nearer.
struct Estimate {
    std::vector<std::size_t> shape;
    std::vector<float> values;
};

// Rows of one value per block of `rows` rows, in a leading batch axis as the pipeline gives it.
Estimate planes(std::size_t width, std::size_t height, std::size_t rows, const std::vector<float>& levels)
{
    Estimate e{{1, height, width}, {}};
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) e.values.push_back(levels[std::min(y / rows, levels.size() - 1)]);
    return e;
}

float& at(Estimate& e, std::size_t x, std::size_t y) { return e.values[y * e.shape.back() + x]; }

// numpy's .npy format, version 1.0, little-endian float32.
std::string npy(const Estimate& e)
{
    std::string shape;
    for (std::size_t d : e.shape) shape += std::to_string(d) + ", ";
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + shape + "), }";
    header.append(64 - (10 + header.size() + 1) % 64, ' ');
    header += '\n';
    std::string out = "\x93NUMPY\x01";
    out += '\0';
    out += static_cast<char>(header.size() & 0xff);
    out += static_cast<char>(header.size() >> 8);
    out += header;
    const std::size_t at = out.size();
    out.resize(at + e.values.size() * sizeof(float));
    std::memcpy(out.data() + at, e.values.data(), e.values.size() * sizeof(float));
    return out;
}

// Ready tools whose interpreter is the system's python3 with the stand-in model on its path.
struct ScriptWorld : depthtest::World {
    fs::path stub = dir / "stub";
    fs::path model_log = dir / "model.log";
    fs::path estimates = dir / "estimates";
    test::ScopedEnv log_env{"STUB_MODEL_LOG", model_log.string()};
    test::ScopedEnv depth_env{"STUB_DEPTH", estimates.string()};

    ScriptWorld()
    {
        installed_tools(depthgen::venv_dir());
        const fs::path python = depthgen::venv_python();
        test::write_text(python, "#!/bin/sh\nPYTHONPATH='" + stub.string() + "' exec " + kSystemPython + " \"$@\"\n");
        fs::permissions(python, fs::perms::owner_all);
        fs::create_directories(estimates);
        fs::create_directories(stub / "torch");
        fs::create_directories(stub / "transformers");
        test::write_text(stub / "torch" / "__init__.py", kStubTorch);
        test::write_text(stub / "transformers" / "__init__.py", kStubTransformers);
    }

    // What the model estimates for any picture of this size.
    void estimate(const util::RgbaImage& picture, const Estimate& e) const
    {
        test::write_text(estimates / fmt::format("{}x{}.npy", picture.width, picture.height), npy(e));
    }
};

// A decoded picture's pixel.
struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p)
{
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}

// A layer's own colours come through its floating-point fill a step or two off; its coverage must be
// exact. A transparent pixel's colour, or one of kCovered, is the fill's and not checked.
bool near(const Pixel& got, const Pixel& want)
{
    if (want.a == 0 || want.r < 0) return got.a == want.a;
    return std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2 &&
           got.a == want.a;
}

Pixel pixel(const util::RgbaImage& image, int x, int y)
{
    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                           static_cast<std::size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

util::RgbaImage decoded(const std::string& bytes)
{
    auto image = util::decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(image) << (image ? "" : image.error().to_string());
    return image ? std::move(*image) : util::RgbaImage{};
}

// Each depth pixel's gray value, by row (the rows of these pictures are even).
std::vector<int> depth_rows(const util::RgbaImage& depth)
{
    std::vector<int> rows;
    for (int y = 0; y < depth.height; ++y) rows.push_back(pixel(depth, 0, y).r);
    return rows;
}

const std::uint32_t kRed = 0xff0000ffu, kGreen = 0x00ff00ffu, kBlue = 0x0000ffffu, kWhite = 0xffffffffu;
const Pixel kCovered{-1, -1, -1, 255}, kOpaqueRed{255, 0, 0, 255}, kOpaqueGreen{0, 255, 0, 255}, kOpaqueBlue{0, 0, 255, 255},
    kOpaqueWhite{255, 255, 255, 255};

TEST(DepthScriptRun, LoadsTheDownloadedModelOfflineAndNormalisesItsEstimate)
{
    ScriptWorld w;
    const util::RgbaImage picture = striped(64, 96, 32, {kRed, kGreen, kBlue});
    w.estimate(picture, planes(64, 96, 32, {1.0f, 2.0f, 3.0f}));
    auto made = depthgen::make_depth_layers(art::ArtKind::Cover, png(picture));
    ASSERT_TRUE(made) << made.error().to_string();
    ASSERT_EQ(made->files.size(), 1u);
    EXPECT_EQ(made->files[0].name, "cover-depth.png");
    EXPECT_FALSE(made->layers);
    // The picture's size, far = black, near = white, the middle rounded half to even.
    const util::RgbaImage depth = decoded(made->files[0].bytes);
    EXPECT_EQ(depth.width, 64);
    EXPECT_EQ(depth.height, 96);
    std::vector<int> want(32, 0);
    want.insert(want.end(), 32, 128);
    want.insert(want.end(), 32, 255);
    EXPECT_EQ(depth_rows(depth), want);
    // The pinned folder the setup checked, on this machine's processor, with the hub out of reach.
    EXPECT_EQ(test::read_text(w.model_log),
              "{\"task\": \"depth-estimation\", \"model\": \"" + depthgen::model_dir().string() +
                  "\", \"device\": \"cpu\", \"options\": [], \"offline\": [\"1\", \"1\"]}\n"
                  "image RGB 64x96\n");
    EXPECT_TRUE(w.temp_entries().empty());
}

TEST(DepthScriptRun, CutsTheLayersIntoBandsAndStrips)
{
    struct Case {
        std::string name;
        util::RgbaImage picture;
        Estimate estimate;
        std::vector<int> depth_rows;        // the depth PNG's gray value of its first rows; empty: not checked
        std::string manifest;               // exact; empty: only the bands below are checked
        std::vector<art::Band> bands;
        int layer_width, layer_height;
        // Pixels of the strips: strip, x, y and what it must be.
        std::vector<std::tuple<std::size_t, int, int, Pixel>> pixels;
    };
    auto rows = [](std::vector<std::pair<int, int>> runs) {
        std::vector<int> out;
        for (auto [count, value] : runs) out.insert(out.end(), static_cast<std::size_t>(count), value);
        return out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Estimate specks = planes(60, 96, 96, {1.0f});
    for (std::size_t y = 40; y < 44; ++y)
        for (std::size_t x = 8; x < 12; ++x) at(specks, x, y) = 2.0f, at(specks, x + 40, y) = 3.0f;
    Estimate holes = planes(48, 96, 48, {1.0f, 3.0f});
    for (std::size_t y = 0; y < 16; ++y)
        for (std::size_t x = 0; x < 48; ++x) at(holes, x, y) = nan;
    at(holes, 5, 20) = inf;
    const Case cases[] = {
        {"three planes give three layers", striped(64, 96, 32, {kRed, kGreen, kBlue}), planes(64, 96, 32, {1, 2, 3}),
         rows({{32, 0}, {32, 128}, {32, 255}}), R"({"version": 1, "bands": [[0.0, 0.25], [0.25, 0.75], [0.75, 1.0]]})",
         {{0.0f, 0.25f}, {0.25f, 0.75f}, {0.75f, 1.0f}}, 64, 96,
         {
             // The back layer is opaque everywhere, its own colour kept.
             {0, 10, 10, kOpaqueRed}, {0, 10, 90, kCovered},
             // The middle one: its own rows, and behind the nearer layer as far as that may slide.
             {1, 10, 10, Pixel{0, 255, 0, 0}}, {1, 10, 48, kOpaqueGreen}, {1, 10, 70, kCovered},
             {1, 10, 90, Pixel{0, 255, 0, 0}},
             {2, 10, 80, kOpaqueBlue}, {2, 10, 40, Pixel{0, 0, 255, 0}},
         }},
        {"four planes give four layers", striped(64, 128, 32, {kRed, kGreen, kBlue, kWhite}),
         planes(64, 128, 32, {1, 2, 3, 4}), rows({{32, 0}, {32, 85}, {32, 170}, {32, 255}}), "",
         {{0.0f, 1.0f / 6}, {1.0f / 6, 0.5f}, {0.5f, 5.0f / 6}, {5.0f / 6, 1.0f}}, 64, 128,
         {{0, 10, 10, kOpaqueRed}, {1, 10, 48, kOpaqueGreen}, {2, 10, 80, kOpaqueBlue}, {3, 10, 112, kOpaqueWhite},
          {3, 10, 10, Pixel{255, 255, 255, 0}}}},
        {"nearer planes too small for layers of their own", striped(60, 96, 96, {kRed}), specks, {},
         R"({"version": 1, "bands": [[0.0, 1.0]]})", {{0.0f, 1.0f}}, 60, 96, {{0, 10, 10, kOpaqueRed}}},
        {"an even estimate: black, and one opaque layer", striped(56, 96, 32, {kRed, kGreen, kBlue}),
         planes(56, 96, 96, {5}), rows({{96, 0}}), R"({"version": 1, "bands": [[0.0, 1.0]]})", {{0.0f, 1.0f}}, 56, 96,
         {{0, 10, 10, kOpaqueRed}, {0, 10, 48, kOpaqueGreen}, {0, 10, 90, kOpaqueBlue}}},
        {"what the model could not tell counts as far", striped(48, 96, 48, {kRed, kGreen}), holes,
         rows({{48, 0}, {48, 255}}), R"({"version": 1, "bands": [[0.0, 0.5], [0.5, 1.0]]})",
         {{0.0f, 0.5f}, {0.5f, 1.0f}}, 48, 96, {{0, 10, 10, kOpaqueRed}, {1, 10, 60, kOpaqueGreen}}},
        {"nothing but NaN", striped(40, 96, 96, {kRed}), planes(40, 96, 96, {nan}), rows({{96, 0}}),
         R"({"version": 1, "bands": [[0.0, 1.0]]})", {{0.0f, 1.0f}}, 40, 96, {{0, 10, 10, kOpaqueRed}}},
        {"a 1 x 1 picture", striped(1, 1, 1, {kBlue}), Estimate{{1, 1}, {7.0f}}, rows({{1, 0}}),
         R"({"version": 1, "bands": [[0.0, 1.0]]})", {{0.0f, 1.0f}}, 1, 1, {{0, 0, 0, kOpaqueBlue}}},
        {"a very wide strip keeps one row of layers", striped(9000, 2, 1, {kRed, kGreen}), planes(9000, 2, 1, {1, 3}),
         rows({{1, 0}, {1, 255}}), "", {{0.0f, 1.0f}}, 1600, 1, {}},
        // The estimate at a quarter of the picture's size, enlarged to it.
        {"a wide hero: layers 1600 px wide, the depth map at the picture's size", striped(3200, 64, 32, {kRed, kGreen}),
         planes(800, 16, 8, {1, 3}), rows({{28, 0}}), "", {}, 1600, 32, {{0, 10, 4, kOpaqueRed}}},
    };
    // Every picture has a size of its own, so one world serves them all and the runs go at once
    // (each is mostly the interpreter loading OpenCV).
    ScriptWorld w;
    std::vector<std::optional<util::Result<art::DepthArt>>> results(std::size(cases));
    {
        std::vector<std::jthread> runs;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            w.estimate(cases[i].picture, cases[i].estimate);
            runs.emplace_back([&, i] { results[i] = depthgen::make_depth_layers(art::ArtKind::Hero, png(cases[i].picture)); });
        }
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const auto& made = *results[i];
        ASSERT_TRUE(made) << c.name << ": " << made.error().to_string();
        const util::RgbaImage depth = decoded(made->files[0].bytes);
        EXPECT_EQ(depth.width, c.picture.width) << c.name;
        EXPECT_EQ(depth.height, c.picture.height) << c.name;
        if (!c.depth_rows.empty()) {
            std::vector<int> got = depth_rows(depth);
            if (got.size() > c.depth_rows.size()) got.resize(c.depth_rows.size());
            EXPECT_EQ(got, c.depth_rows) << c.name;
        }

        ASSERT_TRUE(made->layers) << c.name;
        const art::HeroLayers& layers = *made->layers;
        if (!c.manifest.empty()) {
            EXPECT_EQ(made->files[2].bytes, c.manifest) << c.name;
        }
        if (!c.bands.empty()) {
            ASSERT_EQ(layers.bands.size(), c.bands.size()) << c.name;
            for (std::size_t i = 0; i < c.bands.size(); ++i) {
                EXPECT_NEAR(layers.bands[i].first, c.bands[i].first, 1e-6) << c.name << " band " << i;
                EXPECT_NEAR(layers.bands[i].second, c.bands[i].second, 1e-6) << c.name << " band " << i;
            }
        }
        // One strip per band, each at the layer size.
        ASSERT_EQ(layers.layers.size(), layers.bands.size()) << c.name;
        for (const auto& strip : layers.layers) {
            EXPECT_EQ(strip.width, c.layer_width) << c.name;
            EXPECT_EQ(strip.height, c.layer_height) << c.name;
        }
        for (const auto& [strip, x, y, want] : c.pixels) {
            ASSERT_LT(strip, layers.layers.size()) << c.name;
            const Pixel got = pixel(layers.layers[strip], x, y);
            EXPECT_TRUE(near(got, want)) << c.name << " strip " << strip << " at " << x << ", " << y << ": " << got
                                         << " instead of " << want;
        }
    }
}

} // namespace
