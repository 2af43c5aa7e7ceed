#include "ui/rollback/date_text.hpp"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "util/time.hpp"

namespace rollback {
namespace {

// The whole text as an unsigned decimal number; none for "", signs or other characters.
bool read_unsigned(std::string_view text, std::uint64_t& value)
{
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

} // namespace

std::string date_text(std::string_view text)
{
    const auto first = text.find('-');
    if (first == std::string_view::npos) return std::string(text);
    const auto second = text.find('-', first + 1);
    if (second == std::string_view::npos) return std::string(text);
    const std::string_view year = text.substr(0, first);
    const std::string_view month = text.substr(first + 1, second - first - 1);
    const std::string_view day = text.substr(second + 1);
    std::uint64_t m = 0;
    std::uint64_t d = 0;
    if (!read_unsigned(month, m) || m < 1 || m > 12 || !read_unsigned(day, d)) return std::string(text);
    return fmt::format("{} {}, {}", util::month_abbrev(static_cast<unsigned>(m)), d, year);
}

} // namespace rollback
