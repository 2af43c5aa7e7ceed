#pragma once
// What the depth tools' setup installs, pinned so every machine gets the same code: the package
// installer, the five packages with every package they pull in, the Python versions those run on,
// and the depth model at one revision with the size and SHA-256 of each of its files. These are
// the only places the versions are written; the setup and the depth script both read them here.

#include <array>
#include <cstdint>
#include <string_view>

namespace depthgen {

// The upgrade of the environment's own package installer.
inline constexpr std::string_view kPipRequirement = "pip==24.3.1";

// The packages, in install order. PyTorch is its CPU-only build: the default Linux build pulls
// several GB of GPU libraries, far over what the setup promises.
inline constexpr std::array<std::string_view, 5> kPackageRequirements = {
    "torch==2.5.1+cpu", "transformers==4.46.3", "pillow==11.0.0", "numpy==2.1.3", "opencv-python-headless==4.10.0.84",
};
// Where the CPU-only PyTorch builds are published; every other package comes from the default index.
inline constexpr std::string_view kTorchCpuIndex = "https://download.pytorch.org/whl/cpu";

// Everything the packages above pull in, at the versions they were pinned with, so that a later
// release of a dependency can't change what two machines get. The setup hands them to the
// installer as constraints.
inline constexpr std::array<std::string_view, 21> kDependencyPins = {
    "certifi==2024.8.30",    "charset-normalizer==3.4.0", "filelock==3.16.1",   "fsspec==2024.10.0",
    "huggingface-hub==0.26.2", "idna==3.10",              "jinja2==3.1.4",      "markupsafe==3.0.2",
    "mpmath==1.3.0",         "networkx==3.4.2",           "packaging==24.2",    "pyyaml==6.0.2",
    "regex==2024.11.6",      "requests==2.32.3",          "safetensors==0.4.5", "setuptools==75.3.0",
    "sympy==1.13.1",         "tokenizers==0.20.3",        "tqdm==4.67.1",       "typing-extensions==4.12.2",
    "urllib3==2.2.3",
};

// The Python versions 3.x the pinned set runs on: numpy 2.1 needs at least 3.10, and PyTorch 2.5
// supports up to 3.12 (its 3.13 builds are experimental).
inline constexpr int kOldestPythonMinor = 10;
inline constexpr int kNewestPythonMinor = 12;
inline constexpr std::string_view kTorchVersion = "2.5.1";

// The depth-estimation model (the Small checkpoint: Base and Large are non-commercial) and the
// revision of its repository that the setup downloads and the depth script loads.
inline constexpr std::string_view kDepthModel = "depth-anything/Depth-Anything-V2-Small-hf";
inline constexpr std::string_view kDepthModelRevision = "5426e4f0f36572d16453bbda7a8389317b1bef99";
// The model's files are fetched from here as "{host}/{model}/resolve/{revision}/{file}".
inline constexpr std::string_view kDepthModelHost = "https://huggingface.co";

struct PinnedFile {
    std::string_view name;
    std::uint64_t size = 0;
    std::string_view sha256; // lower-case hexadecimal
};

// The files the depth script loads, the small ones first so a wrong revision shows before 99 MB.
inline constexpr std::array<PinnedFile, 3> kDepthModelFiles = {{
    {"config.json", 950, "c56698d3643dde1f83ea2212759e6b31a22b8f827246a36dd007ee8a22b3ff75"},
    {"preprocessor_config.json", 775, "d41175c0d889477ca8fc67191e540faef14baf6275157b3fdecf78469e6bbf84"},
    {"model.safetensors", 99'173'660, "3152477ce0d8d6978d76b995120de97cb5b928701fd0f817769f59e249a16b70"},
}};

} // namespace depthgen
