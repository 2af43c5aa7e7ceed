#pragma once
// Social events as notices: the notice a social event shows, and the busy filter that decides,
// while the user is busy, whether an event is held for later as a notice, dropped, or let through.

#include <optional>
#include <variant>

#include "social/hub/state.hpp"
#include "toasts/stack.hpp"

namespace notices {

using Notice = toasts::Notice;

// The notice an event shows; none for the events that are the application's to act on
// (sessions recorded, a party launch).
std::optional<Notice> notice_of(const hub::SocialEvent& event);

// An event that the busy filter stopped: its notice to hold, or nothing (dropped).
struct Quiet {
    std::optional<Notice> notice;
};
using Filtered = std::variant<hub::SocialEvent, Quiet>;

// `invites_through`: lobby and party invites pass; `friend_popups`: friends coming online or
// starting to play are held rather than dropped.
Filtered filter_push_for_notices(hub::SocialEvent event, bool invites_through, bool friend_popups);

} // namespace notices
