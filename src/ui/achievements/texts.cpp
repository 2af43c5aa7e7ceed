/*
 * Turns achievement records into what the pages show: a sorted copy of the list, the size of a
 * folded grid and the texts for progress and rarity. The functions keep no state and work from
 * their arguments alone. fraction decides what counts as in progress, and display_order relies on
 * it both to group and to sort.
 */
#include "ui/achievements/texts.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "records/jobs.hpp"
#include "social/achievements.hpp"

namespace achievements {

std::optional<double> fraction(const social::Achievement& a)
{
    if (a.unlocked || !a.target || *a.target <= 0) return std::nullopt;
    const std::int64_t p = std::clamp<std::int64_t>(a.progress, 0, *a.target);
    return static_cast<double>(p) / static_cast<double>(*a.target);
}

std::vector<social::Achievement> display_order(const social::AppAchievements& list)
{
    auto group = [](const social::Achievement& a) {
        if (a.unlocked) return 0;
        // Progress of 0 or less clamps to a fraction of 0 and stays with the untouched ones; a
        // hidden achievement with some progress ranks here, not last.
        if (auto f = fraction(a); f && *f > 0) return 1;
        return a.hidden ? 3 : 2;
    };
    std::vector<social::Achievement> out = list.achievements;
    std::stable_sort(out.begin(), out.end(), [&](const social::Achievement& x, const social::Achievement& y) {
        const int gx = group(x), gy = group(y);
        if (gx != gy) return gx < gy;
        if (gx == 0) {
            if (x.unlocked_at.has_value() != y.unlocked_at.has_value()) return x.unlocked_at.has_value();
            if (x.unlocked_at && *x.unlocked_at != *y.unlocked_at) return *x.unlocked_at > *y.unlocked_at;
            return false;
        }
        // Group 1 implies that fraction gave a value, so neither dereference meets nullopt.
        if (gx == 1) return *fraction(x) > *fraction(y);
        return false;
    });
    return out;
}

int grid_columns(float width)
{
    // A width of 480 is the first to give two columns: 488 / 244 = 2.
    return std::clamp(static_cast<int>(std::floor((width + 8) / 244)), 1, 3);
}

namespace {
std::size_t fold_limit(int columns) { return std::max<std::size_t>(4, 2 * static_cast<std::size_t>(columns)); }
} // namespace

// With 3 columns the limit is 6: 7 tiles are all shown, 8 fold to 6.
bool has_fold_button(std::size_t count, int columns) { return count > fold_limit(columns) + 1; }

std::size_t shown_count(std::size_t count, int columns, bool expanded)
{
    if (expanded || !has_fold_button(count, columns)) return count;
    return fold_limit(columns);
}

std::string group_digits(std::int64_t n)
{
    // Negating as unsigned keeps the lowest int64 value defined, where -n would overflow.
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::string digits = fmt::format("{}", magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::optional<std::string> progress_text(const social::Achievement& a)
{
    if (a.unlocked || !a.target || *a.target <= 0) return std::nullopt;
    return fmt::format("{} / {}", group_digits(std::clamp<std::int64_t>(a.progress, 0, *a.target)),
                       group_digits(*a.target));
}

std::string percent_text(double p)
{
    // The negated comparison also catches NaN.
    if (!(p > 0)) return "0%";
    if (p < 0.1) return "<0.1%";
    if (p < 10) {
        std::string text = fmt::format("{:.1f}", p);
        // 9.97 is formatted as "10.0" and so becomes "10%".
        if (text.ends_with(".0")) text.resize(text.size() - 2);
        return text + "%";
    }
    return fmt::format("{}%", static_cast<long long>(std::round(p)));
}

std::string unlock_rate_text(const social::Achievement& a)
{
    if (a.percent > 0) return fmt::format("Unlocked by {} of players", percent_text(a.percent));
    return a.unlocked ? "You're the first to unlock this" : "No one has unlocked this yet";
}

} // namespace achievements
