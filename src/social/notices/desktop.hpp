#pragma once
// Desktop notices through the desktop's notify-send, for social things that happen while the
// launcher's window lacks focus. One frame's items are cut down to at most four notifications;
// each is cleaned, escaped for the notification server's markup and handed to notify-send as
// separate arguments (never through a shell), started like every other program the launcher
// runs (without its secrets), and waited for on a thread of its own.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "social/badges.hpp"

namespace notices {

// What a desktop item is about; the notice that stands for several leftover items names them.
enum class DesktopKind { Invite, FriendRequest, FriendAccepted, Achievement };

struct DesktopItem {
    std::string title;
    std::string body;
    DesktopKind kind = DesktopKind::Invite; // lobby and party invites are both invites
    bool operator==(const DesktopItem&) const = default;
};

struct DesktopNotice {
    std::string title;
    std::string body;
    bool operator==(const DesktopNotice&) const = default;
};

inline constexpr std::size_t DESKTOP_ITEMS_SHOWN = 3;

// The first three items as they are; the rest as one "Ovra Launcher" notice that counts them.
std::vector<DesktopNotice> desktop_pending_text(std::vector<DesktopItem> items);

// The frame's badges earned while unfocused: one names the badge, several are counted; none
// without badges. `app_name` names an app by its id.
std::optional<DesktopNotice> badge_desktop_notice(const std::vector<social::EarnedBadge>& badges,
                                                  const std::function<std::string(const std::string&)>& app_name);

// Appends the text with every control character (below 32, and 127 to 159) made a space.
void notice_text_chars(std::string_view text, std::string& out);
// "&", "<" and ">" as the markup's entities.
std::string escape_markup(std::string_view text);
// The first "notify-send" that is a regular file in a directory of PATH; none without PATH.
std::optional<std::filesystem::path> find_notify_send();
// notify-send's arguments for one notice (title and body as given, then cleaned and escaped).
std::vector<std::string> notify_send_args(std::string_view title, std::string_view body);

// Sends one notice and returns at once; a thread of its own waits for notify-send to end. A
// missing notify-send, or one that cannot start, drops the notice silently.
void send_desktop_notice(std::string_view title, std::string_view body);

} // namespace notices
