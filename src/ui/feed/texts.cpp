/*
 * Builds the words of a feed row and decides how they wrap. An event first becomes actor, verb,
 * object and detail; the first three are then cut into pieces, and once the caller has measured
 * those, their widths are shared out over lines. The steps keep no state, and the lines refer to
 * pieces by index, so the order of the pieces must not change in between.
 */
#include "ui/feed/texts.hpp"

#include <algorithm>
#include <sstream>

#include <fmt/format.h>

#include "records/jobs.hpp"
#include "playtime/texts.hpp"
#include "social/feed.hpp"
#include "ui/cosmetics/badges.hpp"
#include "ui/kit.hpp"
#include "util/overload.hpp"

namespace feed {

namespace {

using util::Overload;

// "{label}" with "{app}" filled by the app's name, "an app" without one.
std::string fill_app(std::string text, const std::optional<std::string>& app,
                     const std::vector<launcher::LibraryEntry>& apps)
{
    const std::string name = app ? ui::app_name(apps, *app) : std::string("an app");
    // The search goes on behind the inserted name, so a name that itself contains "{app}" can't
    // make the loop run forever.
    for (std::size_t at = text.find("{app}"); at != std::string::npos; at = text.find("{app}", at + name.size()))
        text.replace(at, 5, name);
    return text;
}

void add_words(std::vector<SentencePiece>& out, const std::string& text, bool strong)
{
    // Splits at whitespace and drops it, so repeated spaces leave no empty pieces and an empty
    // text adds none.
    std::istringstream words(text);
    for (std::string word; words >> word;) out.push_back(SentencePiece{word, strong});
}

} // namespace

std::string duration_text(std::int64_t seconds)
{
    const std::int64_t s = std::max<std::int64_t>(seconds, 0);
    // 3569 is the last second that rounds to 59 minutes; 3570 would round to 60 and is written "1
    // h" below. Zero and negative lengths read "1 min".
    if (s <= 3569) return fmt::format("{} min", std::max<std::int64_t>((s + 30) / 60, 1));
    // Both parts use the same rounded time, so the minutes never show 60: 7170 s gives 2 h and 0
    // min, written "2 h", and 5400 s gives "1 h 30 min".
    const std::int64_t h = (s + 30) / 3600;
    const std::int64_t m = ((s + 30) / 60) % 60;
    if (m == 0) return fmt::format("{} h", h);
    return fmt::format("{} h {} min", h, m);
}

std::optional<RowTexts> row_texts(const social::FeedEvent& event, const std::vector<launcher::LibraryEntry>& apps,
                                  std::optional<std::int64_t> me, std::int64_t now)
{
    RowTexts out;
    out.actor = me && *me == event.user.id ? std::string("You") : event.user.display_name;
    const std::string time = playtime::last_played_text(now, event.at);
    // Each handler fills the texts and returns true; only FeedOther returns false, which turns the
    // whole result into none.
    const bool shown = std::visit(
        Overload{
            [&](const social::FeedPlayed& k) {
                out.verb = "played";
                out.object = ui::app_name(apps, k.app);
                out.detail = fmt::format("{} · {}", duration_text(k.duration_secs), time);
                return true;
            },
            [&](const social::FeedHosting& k) {
                out.verb = "started hosting";
                out.object = ui::app_name(apps, k.app);
                out.detail = time;
                return true;
            },
            [&](const social::FeedBadge& k) {
                // Servers write a badge's app by its id ("Hosted 10 games in pixel-forge"); the
                // row names it as the library does.
                const social::EarnedBadge badge =
                    cosmetics::fill_app_name(k.badge, [&](std::string_view id) { return ui::app_name(apps, id); });
                out.verb = "earned";
                out.object = fill_app(badge.label, badge.app, apps);
                const std::string description = fill_app(badge.description, badge.app, apps);
                // Without a description the time stands alone, with no separator before it.
                out.detail = description.empty() ? time : fmt::format("{} · {}", description, time);
                return true;
            },
            [&](const social::FeedFriendship& k) {
                out.verb = "is now friends with";
                out.object = k.friend_user.display_name;
                out.detail = time;
                return true;
            },
            [&](const social::FeedPublished& k) {
                out.verb = "published";
                out.object = ui::app_name(apps, k.app);
                out.detail = fmt::format("Version {} · {}", k.version, time);
                return true;
            },
            [&](const social::FeedOther&) { return false; },
        },
        event.kind);
    if (!shown) return std::nullopt;
    return out;
}

std::vector<SentencePiece> sentence_pieces(const RowTexts& texts)
{
    // The actor stays one piece, so a display name with spaces is never broken across lines.
    std::vector<SentencePiece> out{SentencePiece{texts.actor, true}};
    add_words(out, texts.verb, false);
    add_words(out, texts.object, true);
    return out;
}

std::vector<std::vector<std::size_t>> break_lines(const std::vector<float>& widths, float width)
{
    constexpr float gap = 4.5f;
    // Starting with one empty line means the result has a line even for no pieces, and draw_row's
    // height counts on that.
    std::vector<std::vector<std::size_t>> lines(1);
    float line_width = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        auto& line = lines.back();
        const float with = line.empty() ? widths[i] : line_width + gap + widths[i];
        // Widths 50, 40 and 30 in 100 px: the second piece ends at 94.5 and fits, the third would
        // end at 129 and opens the second line. From then on everything is added there, even past
        // the width.
        if (line.empty() || with <= width || lines.size() == 2) {
            line.push_back(i);
            line_width = with;
        } else {
            // Adding a line may move the others in memory, so `line` must not be used after this;
            // the next round fetches it again.
            lines.push_back({i});
            line_width = widths[i];
        }
    }
    return lines;
}

} // namespace feed
