/*
 * Holds independent helpers without shared state: daily totals arranged into Monday-first weeks,
 * upper-casing of a leading character, matching a pad's saved line, and a child area for a page's
 * body.
 */
#include "ui/stats/lists.hpp"

#include <imgui.h>

#include "util/text.hpp"

namespace stats {

std::int64_t monday_of(std::int64_t day)
{
    // Day 0 (1970-01-01) was a Thursday; the modulo must stay non-negative before 1970.
    std::int64_t m = ((day + 3) % 7 + 7) % 7;
    // Day 10 has remainder 6, so its Monday is day 4.
    return day - m;
}

std::vector<WeekRow> heat_map_weeks(const PlayReport& report, std::int64_t monday, int weeks)
{
    std::vector<WeekRow> rows;
    if (weeks <= 0) return rows;
    rows.reserve(static_cast<std::size_t>(weeks));
    for (int k = 0; k < weeks; ++k) {
        std::int64_t start = monday - 7 * static_cast<std::int64_t>(weeks - 1 - k);
        WeekRow row{};
        for (int d = 0; d < 7; ++d) {
            std::int64_t day = start + d;
            if (day <= report.today) row[static_cast<std::size_t>(d)] = day_total(report, day);
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace stats

namespace profile {

std::string capitalize_first(std::string_view text)
{
    if (text.empty()) return {};
    std::size_t pos = 0;
    // Moves pos past the whole first code point, so a multi-byte letter is not split.
    util::decode_utf8(text, pos);
    return util::to_upper(text.substr(0, pos)) + std::string(text.substr(pos));
}

} // namespace profile

namespace controllers {

bool line_is_other_pad(std::string_view pad_id, std::string_view line)
{
    std::string_view trimmed = util::trim(line);
    // Without a comma, find gives npos and the whole line is the first field.
    std::string_view first = trimmed.substr(0, trimmed.find(','));
    return !util::ascii_iequals(first, pad_id);
}

} // namespace controllers

namespace games {

void app_page_body(const std::function<void()>& body)
{
    ImGui::Dummy(ImVec2(0, 40.5f));
    if (ImGui::BeginChild("app-page-body")) {
        if (body) body();
    }
    // ImGui requires EndChild even when BeginChild returned false.
    ImGui::EndChild();
}

} // namespace games
