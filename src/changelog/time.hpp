#pragma once
// GitLab's ISO 8601 times as Unix seconds, for ordering commits, packages and releases. Only the
// offset written in the text is applied; no time-zone data is needed.

#include <cstdint>
#include <optional>
#include <string_view>

namespace changelog {

// "2026-11-10T22:41:10.000Z", "…+05:30", "…+0530", "…+05", or no zone (UTC); none otherwise.
std::optional<std::int64_t> parse_time(std::string_view text);

} // namespace changelog
