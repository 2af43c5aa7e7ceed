#pragma once
// The cached views' maximum ages and what their workers store (the views themselves are Hub
// methods, hub/hub.hpp).

#include <chrono>
#include <cstdint>
#include <string>

#include "social/client.hpp"
#include "social/hub/state.hpp"

namespace hub {

class Hub;

namespace max_age {
using std::chrono::seconds;
inline constexpr Clock::duration lobbies = seconds(10);
inline constexpr Clock::duration board_entries = seconds(30);
inline constexpr Clock::duration ranks = seconds(60);
inline constexpr Clock::duration progression = seconds(60);
inline constexpr Clock::duration app_achievements = seconds(120);
inline constexpr Clock::duration boards = seconds(120);
inline constexpr Clock::duration user_achievements = seconds(300);
// The gamerpic packs: asked for again soon while none are held, rarely once some are.
inline constexpr Clock::duration avatars_without_packs = seconds(60);
inline constexpr Clock::duration avatars_with_packs = seconds(1800);
} // namespace max_age

// The server answered and said no (Forbidden or Refused), as opposed to no usable answer.
bool is_refusal(const social::SocialError& error);

// A fetch's outcome into its entry: the time (none when the entry was invalidated meanwhile),
// the flags cleared, the value replaced on success, dropped on a refusal (Forbidden, Refused) and
// kept on any other failure. No error text is kept.
template <class V>
void store_fetched(CacheEntry<V>& entry, social::SocialResult<V> result, Clock::time_point now)
{
    if (entry.stale) entry.fetched_at.reset();
    else entry.fetched_at = now;
    entry.loading = false;
    entry.stale = false;
    if (result) entry.value = std::move(*result);
    else if (is_refusal(result.error()))
        entry.value.reset();
}

// A board's first page (limit 10) and, when the user's own entry lies below it, the window of 3
// around it; a failure of that second request leaves `around` empty.
social::SocialResult<BoardView> fetch_board_view(const social::SocialClient& client, const BoardPageKey& key);

// The gamerpic packs' outcome: a failure before any packs arrived stores an empty record.
void store_avatar_packs(HubState& s, social::SocialResult<social::AvatarPacks> result, Clock::time_point now);

// "remove:{app}:{board}:{user}".
std::string remove_entry_key(const std::string& app, const std::string& board, std::int64_t user);
// A board entry's removal: on success every cached page of the board is invalidated and loses
// the user's rows, and the user's ranks go; on failure the user's error text is set.
void store_entry_removal(HubState& s, const std::string& app, const std::string& board, std::int64_t user,
                         const social::SocialResult<void>& result);

// The starters behind Hub::fetch that live with their own views: each starts its fetch only
// when it is still due (hub/pictures.cpp, hub/safety.cpp, hub/hq.cpp).
void start_avatar_image(Hub& hub, const std::string& address);
void start_hero_image(Hub& hub, const std::string& address);
void start_blocks(Hub& hub);
void start_hq(Hub& hub);

} // namespace hub
