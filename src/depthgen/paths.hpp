#pragma once
// Where the depth tools live and whether they are ready: the cache folder, the Python
// environment, the model cache and the ready marker; the Python interpreter the setup starts
// from; and the disk use of the environment and the model cache.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace depthgen {

// HOME (else the user database's home; "." when neither gives one) joined with ".cache/ovra-launcher".
std::filesystem::path cache_dir();
// OVRA_DEPTH_VENV when set, else the cache folder's "depth-venv".
std::filesystem::path venv_dir();
// The environment folder is the launcher's own default one, not a folder OVRA_DEPTH_VENV names.
bool venv_is_default();
// HF_HOME when set, else the cache folder's "huggingface".
std::filesystem::path hf_home();
// The model cache is the launcher's own default one, not a folder HF_HOME names.
bool hf_home_is_default();

// The environment's ".ready" and its one content.
std::filesystem::path ready_marker();
inline constexpr std::string_view kReadyContent = "2";
// Written by the setup into an environment folder it created itself: Remove deletes a folder
// OVRA_DEPTH_VENV names only when it holds this file.
std::filesystem::path owner_marker();
inline constexpr std::string_view kOwnerMarkerName = ".ovra-launcher-made";

// The environment's "constraints.txt": the pins of the packages' own dependencies.
std::filesystem::path constraints_file();

// The environment's "bin/python" and "bin/pip".
std::filesystem::path venv_python();
std::filesystem::path venv_pip();

// The ready marker reads, trimmed of white space, exactly "2".
bool tools_ready();

// For each PATH folder in order its "python3" then its "python.exe", then /opt/homebrew/bin/python3,
// /usr/local/bin/python3 and /usr/bin/python3: the first existing regular file (links followed)
// whose path does not contain "WindowsApps".
std::optional<std::filesystem::path> find_python();

// The lengths of all regular files below the folder; links are neither followed nor counted and
// whatever can't be read counts 0.
std::uint64_t dir_size(const std::filesystem::path& folder);
// The environment plus the model cache.
std::uint64_t measure_tools();

} // namespace depthgen
