#pragma once
// The depth model's files: the one folder of the model cache that the setup downloads them into
// at the pinned revision and the depth script loads them from (never looking anything up on the
// model hub), and their check against the pinned sizes and SHA-256, made before the tools count
// as ready and again before every run loads them.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace depthgen {

struct ModelFile {
    std::string name;
    std::uint64_t size = 0;
    std::string sha256; // lower-case hexadecimal
};

// Where the model's files come from and what each must be.
struct ModelSource {
    std::string host; // a file is fetched as "{host}/{model}/resolve/{revision}/{name}"
    std::vector<ModelFile> files;
};

// The pinned model. A test build also takes another source from the file OVRA_DEPTH_TEST_MODEL
// names (the host on its first line, then one "name size sha256" a line), so that its tests can
// serve a small model from this machine.
ModelSource model_source();

// The model cache's folder of the pinned revision: "{model with / as --}/{revision}".
std::filesystem::path model_dir();

std::string model_file_url(const ModelSource& source, const ModelFile& file);

// What a failed check asks of the user: right after a download to try again, before a run to
// set the tools up again.
enum class ModelCheck { Downloaded, BeforeRun };

// Every file must be in `dir` with its pinned size and SHA-256. A file that differs is removed and
// the error says so in one sentence; a missing file is named likewise.
util::Status check_model(const std::filesystem::path& dir, std::span<const ModelFile> files, ModelCheck when);

// Told the bytes of the file received so far, after every chunk.
using ModelProgress = std::function<void(const ModelFile& file, std::uint64_t received)>;

// Fetches each file that is not already in `dir` intact (https, or http to this computer), then
// checks them all (ModelCheck::Downloaded). A set `cancel` ends it with "cancelled"; whatever
// was being fetched is removed, and no file ever grows past its pinned size.
util::Status download_model(const ModelSource& source, const std::filesystem::path& dir,
                            const std::atomic<bool>& cancel, const ModelProgress& progress);

} // namespace depthgen
