#pragma once
// Font files on this machine, found through fontconfig. Both lookups and reads do disk work:
// at start-up, or on the fonts' worker thread.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/toolkit/fonts.hpp"
#include "util/fs.hpp"

namespace toolkit::detail {

struct FoundFile {
    std::string path;
    int index = 0;
};

// The regular face of a family installed on this machine (not a substitute).
std::optional<FoundFile> find_family(std::string_view family);
// A scalable face that has a glyph for the code point, sans-serif faces first.
std::optional<FoundFile> find_covering(char32_t code_point);
// The whole file, mapped once per process and shared by every context and rebuild; nothing when
// missing, empty or too large.
std::optional<util::MappedFile> read_font_file(const std::string& path, std::size_t max_bytes);
// A face of the family by that name, read into memory.
std::optional<FontFace> system_face(std::string name, std::string_view family);

} // namespace toolkit::detail
