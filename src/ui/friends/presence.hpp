#pragma once
// The one-line presence of a person, with its colour, and the texts of what they play.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace launcher {
struct LibraryEntry;
}
namespace social {
struct Activity;
struct UserSummary;
} // namespace social

namespace friends {

struct PresenceLine {
    std::string text;
    ImU32 colour = 0;
    bool operator==(const PresenceLine&) const = default;
};

// "Last seen …"/"Offline", the status or "Online", "Playing …"/"Hosting …", or the lobby line.
// `now` is the current Unix time in seconds.
PresenceLine presence_text(const std::vector<launcher::LibraryEntry>& apps, const social::UserSummary& person,
                           std::int64_t now);
// The app's name; in a lobby "In game · {app} {members}/{max}" or "In a lobby · …".
std::string activity_text(const std::vector<launcher::LibraryEntry>& apps, const social::Activity& activity);
// The longest of the lobby line's shorter forms whose width (by `width_of`) is at most `available`.
std::string activity_detail_text(const std::vector<launcher::LibraryEntry>& apps, const social::Activity& activity,
                                 const std::function<float(std::string_view)>& width_of, float available);
// "{first k characters of the name, trailing blanks removed}… {count}".
std::string shortened_detail(std::string_view name, std::size_t k, std::string_view count);

// The current Unix time in seconds; 0 before 1970.
std::int64_t unix_now();

} // namespace friends
