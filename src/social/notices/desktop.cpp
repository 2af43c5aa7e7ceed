/*
 * Cuts a frame's social items down to a few notices and hands single notices to notify-send. The
 * first half only makes text: desktop_pending_text keeps the leading items and folds the rest into
 * one counted notice worded by leftover_words, while badge_desktop_notice covers earned badges.
 * The second half sends: send_desktop_notice looks the program up on each call, gets its arguments
 * from notify_send_args and starts it with its standard streams on null. Nothing is remembered
 * between calls.
 */
#include "social/notices/desktop.hpp"

#include <cstdlib>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/process.hpp"

namespace notices {

namespace {

struct Word {
    DesktopKind kind;
    const char* one;
    const char* many;
};
// The order here is the order in which leftover_words names the kinds, whatever order the items
// came in.
constexpr Word words[] = {
    {DesktopKind::Invite, "invite", "invites"},
    {DesktopKind::FriendRequest, "friend request", "friend requests"},
    {DesktopKind::FriendAccepted, "new friend", "new friends"},
    {DesktopKind::Achievement, "achievement", "achievements"},
};

// "invite", "2 invites", or the kinds present joined: "invites and friend requests",
// "invites, new friends and achievements".
std::string leftover_words(const std::vector<DesktopItem>& rest)
{
    std::vector<const Word*> present;
    for (const Word& w : words)
        for (const DesktopItem& item : rest)
            if (item.kind == w.kind) {
                present.push_back(&w);
                // One match is enough; going on would list the kind once for each of its items.
                break;
            }
    // With a single kind the number of items picks singular or plural. With several kinds the
    // plurals are used throughout, because the number in front counts them together: one invite
    // and one friend request read "2 more invites and friend requests".
    if (present.size() == 1) return rest.size() == 1 ? present[0]->one : present[0]->many;
    std::string out;
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (i > 0) out += i + 1 == present.size() ? " and " : ", ";
        out += present[i]->many;
    }
    return out;
}

} // namespace

std::vector<DesktopNotice> desktop_pending_text(std::vector<DesktopItem> items)
{
    std::vector<DesktopNotice> out;
    const std::size_t shown = std::min(items.size(), DESKTOP_ITEMS_SHOWN);
    for (std::size_t i = 0; i < shown; ++i) out.push_back({std::move(items[i].title), std::move(items[i].body)});
    if (items.size() > shown) {
        // The shown items have had their strings moved out, so they must go before the rest is
        // counted and named. With five items, three are shown and the notice says "2 more".
        items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(shown));
        out.push_back({"Ovra Launcher", fmt::format("{} more {}. Open the launcher to see them.", items.size(),
                                                    leftover_words(items))});
    }
    return out;
}

std::optional<DesktopNotice> badge_desktop_notice(const std::vector<social::EarnedBadge>& badges,
                                                  const std::function<std::string(const std::string&)>& app_name)
{
    if (badges.empty()) return std::nullopt;
    if (badges.size() > 1)
        return DesktopNotice{"Badges earned",
                             fmt::format("{} new badges. Open your profile to see them.", badges.size())};
    const social::EarnedBadge& badge = badges.front();
    std::string body = badge.description;
    // An empty id must not reach the loop below: find would match it at every position and the
    // search would never advance.
    if (badge.app && !badge.app->empty()) {
        const std::string name = app_name(*badge.app);
        std::string replaced;
        // Puts the app's name wherever the description has its id. The result is built in a second
        // string and the search resumes behind each match, so a name that itself contains the id
        // is not replaced again.
        for (std::size_t at = 0;;) {
            const std::size_t found = body.find(*badge.app, at);
            if (found == std::string::npos) {
                replaced.append(body, at);
                break;
            }
            replaced.append(body, at, found - at).append(name);
            at = found + badge.app->size();
        }
        body = std::move(replaced);
    }
    return DesktopNotice{fmt::format("Badge earned: {}", badge.display_name()), std::move(body)};
}

void notice_text_chars(std::string_view text, std::string& out)
{
    // UTF-8: U+0080 to U+009F are the two bytes C2 80 to C2 9F.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, and then the bytes of a UTF-8 sequence would be negative and
        // count as below 32.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == 127) {
            out += ' ';
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += ' ';
            // Steps over the second byte, so the pair becomes one space and no stray continuation
            // byte is left.
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
}

std::string escape_markup(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // A single pass over the input, so the "&" of an entity just written is not escaped a second
    // time.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<std::filesystem::path> find_notify_send()
{
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        std::filesystem::path candidate = std::filesystem::path(dir) / "notify-send";
        // With an error code the check does not throw; a directory that is missing or can't be
        // read counts as having no match, and the search goes on.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) return candidate;
        // Must come before the prefix is removed: npos + 1 wraps to 0, which would remove nothing
        // and check the last directory forever.
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

std::vector<std::string> notify_send_args(std::string_view title, std::string_view body)
{
    // Only the body is escaped, since desktop notifications allow markup there, while a title is
    // plain text and would show the entities literally.
    std::string clean_title;
    std::string clean_body;
    notice_text_chars(title, clean_title);
    notice_text_chars(body, clean_body);
    // "--" keeps a title that begins with "-" from being read as an option.
    return {"--app-name=Ovra Launcher", "--", std::move(clean_title), escape_markup(clean_body)};
}

void send_desktop_notice(std::string_view title, std::string_view body)
{
    const std::optional<std::filesystem::path> program = find_notify_send();
    if (!program) return;
    auto child = platform::command(program->string())
                     .args(notify_send_args(title, body))
                     .stdin_null()
                     .stdout_null()
                     .stderr_null()
                     .spawn();
    if (!child) return;
    // A thread of its own waits for it; the exit never waits for a notification server.
    child->detach();
}

} // namespace notices
