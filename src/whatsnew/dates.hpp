#pragma once
// The display form of a release date, shown beside notes: "10 Nov 2026".

#include <optional>
#include <string>
#include <string_view>

namespace whatsnew {

// The date at the start of a GitLab timestamp or a CHANGELOG.md heading ("2026-11-10T…",
// "2026-01-05") as "{day} {Mon} {year}"; none when the first ten bytes are no such date. The day
// is not checked against the month.
std::optional<std::string> parse_date(std::string_view text);

} // namespace whatsnew
