#pragma once
// Small file helpers whose errors carry the system's wording.
//
// Every file the launcher reads whole goes through read_file, and every file it streams through
// open_for_reading: a named pipe, a device or a folder put where a file belongs is refused at once
// with a sentence instead of blocking the reader for ever, and a file far larger than its kind
// ever is, is refused before it is taken into memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

// What a whole-file read takes at most when its caller names no smaller cap.
inline constexpr std::uint64_t default_read_cap = 64'000'000;

// Whether the last component of the path may be a symbolic link.
enum class Links { Follow, Refuse };

// Opens a regular file for reading; anything else (named pipe, device, socket, folder) is refused
// with a sentence naming it, without waiting for a writer. The descriptor returned blocks as usual.
Result<int> open_for_reading(const std::filesystem::path& path, Links links = Links::Follow);
// The whole file as bytes; a file larger than `max_bytes` is refused. The error is the system's
// text or the refusal sentence alone, without the path (callers add their own context).
Result<std::string> read_file(const std::filesystem::path& path, std::uint64_t max_bytes = default_read_cap,
                              Links links = Links::Follow);
// A regular file mapped read-only, unmapped with its last owner. Nothing is copied: a page is
// read when it is first touched, and every process mapping the file shares the system's copy.
// Only for files that are replaced rather than rewritten in place (installed fonts): one truncated
// while mapped would fault on the pages it lost.
// A file mapped privately: the pages are the file's until written, and a write stays in this
// process (copy on write), never reaching the file.
struct MappedFile {
    std::shared_ptr<unsigned char> data; // null for an empty file
    std::size_t size = 0;
};
// Maps the whole file, refused as read_file refuses it (what is not a regular file, or is larger
// than `max_bytes`).
Result<MappedFile> map_file(const std::filesystem::path& path, std::uint64_t max_bytes);
// Reads an open descriptor to its end and closes it; more than `max_bytes` fails.
Result<std::string> read_to_end(int fd, std::uint64_t max_bytes = default_read_cap);
// Writes all of `bytes` to an open descriptor and closes it (a failed close is an error).
Status write_to_end(int fd, std::string_view bytes);
// Creates or truncates a regular file for writing; what is not one is refused as open_for_reading
// refuses it, so a named pipe in the file's place never blocks the writer.
Result<int> open_for_writing(const std::filesystem::path& path);
// Creates or truncates the file and writes all bytes.
Status write_file(const std::filesystem::path& path, std::string_view bytes);

// The text of a std::error_code in the same form as Error::from_errno.
Error error_from(const std::error_code& ec);

} // namespace util
