#pragma once
// Small file helpers whose errors carry the system's wording.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

// The whole file as bytes; the error is the system's text alone.
Result<std::string> read_file(const std::filesystem::path& path);
// Reads an open descriptor to its end and closes it.
Result<std::string> read_to_end(int fd);
// Writes all of `bytes` to an open descriptor and closes it (a failed close is an error).
Status write_to_end(int fd, std::string_view bytes);
// Creates or truncates the file and writes all bytes.
Status write_file(const std::filesystem::path& path, std::string_view bytes);

// The text of a std::error_code in the same form as Error::from_errno.
Error error_from(const std::error_code& ec);

} // namespace util
