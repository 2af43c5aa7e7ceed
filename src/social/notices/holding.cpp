/*
 * Keeps notices back while the user is busy and picks what to show afterwards. hold files one
 * notice into the caller's list, and hold_shown_cards feeds it the cards already on screen.
 * comeback later filters that list against what the hub still knows and returns at most one
 * notice. Nothing is remembered here between calls: the caller owns the list and passes it to each
 * step.
 */
#include "social/notices/holding.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

namespace notices {

using Kind = Notice::Kind;

void hold(std::vector<Notice>& held, Notice notice)
{
    // A Busy notice is filed as its parts, so the list never gains a Busy entry here and each part
    // is matched by its own key.
    if (notice.kind == Kind::Busy) {
        std::vector<Notice> inner = std::move(notice.held);
        for (Notice& each : inner) hold(held, std::move(each));
        return;
    }
    const std::string key = notice.key();
    std::erase_if(held, [&](const Notice& n) { return n.key() == key; });
    // Measured after the same-key removal: 50 entries with a match drop to 49 and nothing else is
    // lost, while 50 without one grow to 51 and lose the front entry.
    const bool full = held.size() >= MAX_HELD;
    held.push_back(std::move(notice));
    if (full) held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(held.size() - MAX_HELD));
}

void hold_shown_cards(toasts::NoticeStack& stack, std::vector<Notice>& held, bool invites_through)
{
    // The stack is emptied first, then the staying cards are pushed back in their old order.
    std::vector<toasts::NoticeCard> cards = std::move(stack.cards);
    stack.cards.clear();
    for (toasts::NoticeCard& card : cards) {
        const bool stays = card.leaving() || card.notice.kind == Kind::Problem || card.notice.kind == Kind::Refused ||
                           (invites_through && card.notice.kind == Kind::Invite);
        if (stays) stack.cards.push_back(std::move(card));
        else hold(held, std::move(card.notice));
    }
}

namespace {

const social::UserSummary* find(const std::vector<social::UserSummary>& list, std::uint64_t id)
{
    auto it = std::ranges::find_if(list, [&](const social::UserSummary& u) { return static_cast<std::uint64_t>(u.id) == id; });
    return it == list.end() ? nullptr : &*it;
}

bool worth_showing(const Notice& n, const StillPending& pending)
{
    // Static, so the references below can bind to an empty list without copying the loaded ones.
    static const std::vector<social::UserSummary> none;
    const auto& friends = pending.friends ? pending.friends->friends : none;
    const auto& incoming = pending.friends ? pending.friends->incoming : none;
    switch (n.kind) {
    case Kind::FriendPlaying: {
        const social::UserSummary* f = find(friends, n.user_id);
        return f && f->presence.online && f->presence.activity && f->presence.activity->app == n.app;
    }
    case Kind::FriendOnline: {
        const social::UserSummary* f = find(friends, n.user_id);
        return f && f->presence.online;
    }
    case Kind::Invite: return pending.invites.contains(n.id);
    case Kind::FriendRequest: return find(incoming, n.user_id) != nullptr;
    default: return true;
    }
}

} // namespace

std::optional<Notice> comeback(std::vector<Notice> held, const StillPending& pending)
{
    std::erase_if(held, [&](const Notice& n) { return !worth_showing(n, pending); });
    // Stable, so both groups keep their arrival order: invite A, badge, invite B becomes badge, A,
    // B.
    std::ranges::stable_partition(held, [](const Notice& n) { return n.kind != Kind::Invite; });
    if (held.empty()) return std::nullopt;
    if (held.size() == 1) return std::move(held.front());
    Notice busy;
    busy.kind = Kind::Busy;
    busy.held = std::move(held);
    return busy;
}

std::vector<std::string> count_phrases(const std::vector<Notice>& notices)
{
    struct Word {
        Kind kind;
        const char* one;
        const char* many;
    };
    // The row order is the order of the phrases, whatever the order of the notices. A kind without
    // a row is not counted, so a list of only such kinds gives no phrases.
    static constexpr Word words[] = {
        {Kind::Invite, "invite", "invites"},
        {Kind::FriendRequest, "friend request", "friend requests"},
        {Kind::FriendPlaying, "friend playing", "friends playing"},
        {Kind::FriendOnline, "friend came online", "friends came online"},
        {Kind::FriendAccepted, "new friend", "new friends"},
        {Kind::Badge, "badge earned", "badges earned"},
    };
    std::vector<std::string> phrases;
    for (const Word& w : words) {
        const auto n = std::ranges::count_if(notices, [&](const Notice& notice) { return notice.kind == w.kind; });
        if (n > 0) phrases.push_back(fmt::format("{} {}", n, n == 1 ? w.one : w.many));
    }
    return phrases;
}

std::string summary_line(const std::vector<Notice>& notices)
{
    return fmt::format("{}", fmt::join(count_phrases(notices), ", "));
}

} // namespace notices
