#pragma once
// Downloading a chosen build: streamed through 256 KiB buffers, hashed as it is received (one pass
// over the bytes, constant memory whatever the size), checked against the SHA-256 GitLab lists.
// Saved to disk, a download that fails in any way leaves no file behind.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gitlab/client.hpp"
#include "install/worker.hpp"
#include "util/error.hpp"

namespace gitlab {

// Told the fraction received after each 256 KiB chunk, only when the reply announced its length
// and the download is not being cancelled. The install worker turns it into its progress event.
using DownloadProgress = std::function<void(float fraction)>;

// Fetches `url` (through GitlabClient::get: https or loopback http, the token only under the API
// base) into `destination`, replacing a file of that name. With `expected_sha256` the file must
// match it. A set `cancel` flag ends it with "download cancelled" (install::is_cancelled) before
// the first chunk or after any chunk. A body shorter than announced fails.
util::Status download_build(const GitlabClient& client, const std::string& url,
                            const std::filesystem::path& destination,
                            const std::optional<std::string>& expected_sha256, const std::atomic<bool>& cancel,
                            const DownloadProgress& progress);

// The same download handed over once its reply has come, to be read as it arrives (an unpack
// that reads front to back) or saved as download_build saves it. Each read is hashed as it is
// handed out and reported as progress; its end comes only after the digest matched, the checksum
// sentence naming `file_name`. The flag and the reporter must outlive the build.
util::Result<install::ArrivingBuild> open_build(const GitlabClient& client, const std::string& url,
                                                const std::filesystem::path& file_name,
                                                const std::optional<std::string>& expected_sha256,
                                                const std::atomic<bool>& cancel, DownloadProgress progress);

// `actual` (lower-case hexadecimal) against the listed digest, trimmed, in either letter case.
// Fails with "{file} failed its checksum check (expected SHA-256 {}, got {}), so it wasn't
// installed. The download may be corrupt; try again."
util::Status verify_sha256(std::string_view actual, std::string_view expected, const std::filesystem::path& path);

} // namespace gitlab
