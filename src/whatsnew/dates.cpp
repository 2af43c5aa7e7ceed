#include "whatsnew/dates.hpp"

#include <fmt/format.h>

#include "util/text.hpp"
#include "util/time.hpp"

namespace whatsnew {

std::optional<std::string> parse_date(std::string_view text)
{
    if (text.size() < 10) return std::nullopt;
    std::string_view head = text.substr(0, 10);
    // Ten bytes that end inside a character are no date.
    const bool cut = text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) == 0x80;
    if (cut || !util::is_valid_utf8(head)) return std::nullopt;
    // What follows a third "-" inside the ten bytes is not part of the date.
    if (auto first = head.find('-'); first != std::string_view::npos)
        if (auto second = head.find('-', first + 1); second != std::string_view::npos)
            head = head.substr(0, head.find('-', second + 1));
    const auto date = util::read_date(head, util::SignedNumbers::Allowed);
    if (!date) return std::nullopt;
    return fmt::format("{} {} {}", date->day, util::month_abbrev(date->month), date->year);
}

} // namespace whatsnew
