#include "whatsnew/dates.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "util/text.hpp"
#include "util/time.hpp"

namespace whatsnew {

namespace {

// An unsigned decimal number that fills the whole text; one leading "+" is allowed.
std::optional<std::uint32_t> unsigned_number(std::string_view text)
{
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::string> parse_date(std::string_view text)
{
    if (text.size() < 10) return std::nullopt;
    const std::string_view head = text.substr(0, 10);
    // Ten bytes that end inside a character are no date.
    const bool cut = text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) == 0x80;
    if (cut || !util::is_valid_utf8(head)) return std::nullopt;

    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (parts.size() < 3) {
        std::size_t dash = head.find('-', pos);
        parts.push_back(head.substr(pos, dash == std::string_view::npos ? std::string_view::npos : dash - pos));
        if (dash == std::string_view::npos) break;
        pos = dash + 1;
    }
    if (parts.size() < 3) return std::nullopt;
    auto year = unsigned_number(parts[0]);
    auto month = unsigned_number(parts[1]);
    auto day = unsigned_number(parts[2]);
    if (!year || !month || !day || *month < 1 || *month > 12) return std::nullopt;
    return fmt::format("{} {} {}", *day, util::month_abbrev(*month), *year);
}

} // namespace whatsnew
