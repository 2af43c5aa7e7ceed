/*
 * Rewrites a date that util::read_date can parse as month, day and year, and copies other text
 * through.
 */
#include "ui/rollback/date_text.hpp"

#include <fmt/format.h>

#include "util/time.hpp"

namespace rollback {

std::string date_text(std::string_view text)
{
    const auto date = util::read_date(text);
    if (!date) return std::string(text);
    return fmt::format("{} {}, {}", util::month_abbrev(date->month), date->day, date->year);
}

} // namespace rollback
