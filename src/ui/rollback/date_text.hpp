#pragma once
// Package dates as the versions popup shows them.

#include <string>
#include <string_view>

namespace rollback {

// "2025-03-04" and "2025-3-4" become "Mar 4, 2025"; any text that is not year-month-day with a
// month from 1 to 12 and a numeric day comes back unchanged.
std::string date_text(std::string_view text);

} // namespace rollback
