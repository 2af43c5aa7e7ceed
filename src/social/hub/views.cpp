// The cached social views: an app's achievements, a user's achievements, an app's open lobbies,
// an app's boards and their pages, a user's best ranks, a user's progression in an app, and the
// gamerpic packs. Each view copies what the hub holds and, while the server is reachable, starts
// one fetch when its copy is missing or older than the view's maximum age.

#include "social/hub/views.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "social/hub/impl.hpp"
#include "social/hub/requests.hpp"

namespace hub {

namespace {

// Looks at one entry of a cache map: copies its value, and marks it loading when a fetch is due
// (the server reachable, none in flight, never fetched or older than `max_age`). In one hold of
// the lock, so two looks never start two fetches.
template <class V, class Key>
std::optional<V> look(HubState& s, std::map<Key, CacheEntry<V>>& cache, const Key& key, Clock::time_point now,
                      Clock::duration max_age, bool& start)
{
    CacheEntry<V>& entry = cache[key];
    if (s.status == ServerStatus::Reachable && !entry.loading &&
        (!entry.fetched_at || now >= *entry.fetched_at + max_age)) {
        entry.loading = true;
        start = true;
    }
    return entry.value;
}

// A cached view's whole step: look, and start `fetch` on a worker when due. The worker stores
// the answer with store_fetched.
template <class V, class Key, class Fetch>
std::optional<V> cached_view(const Hub::Impl& f, std::map<Key, CacheEntry<V>> HubState::*member, Key key,
                             Clock::duration max_age, Fetch fetch)
{
    const Clock::time_point now = f.shared->now();
    bool start = false;
    std::optional<V> copy =
        f.shared->with([&](HubState& s) { return look(s, s.*member, key, now, max_age, start); });
    if (start) {
        auto abandon = [member, key](HubState& s) { (s.*member)[key].loading = false; };
        spawn_worker(f.client, f.shared, f.repaint, std::nullopt, abandon,
                     [member, key, fetch = std::move(fetch)](Worker& worker) {
                         auto result = fetch(worker.client());
                         const Clock::time_point done = worker.now();
                         worker.store([&](HubState& s) { store_fetched((s.*member)[key], std::move(result), done); });
                     });
    }
    return copy;
}

} // namespace

// ---- the views ----------------------------------------------------------------------------

std::optional<social::AppAchievements> Hub::app_achievements(const std::string& app)
{
    return cached_view(*impl_, &HubState::app_achievements, app, max_age::app_achievements,
                       [app](const social::SocialClient& c) { return requests::app_achievements(c, app); });
}

std::optional<social::UserAchievements> Hub::user_achievements(std::int64_t user)
{
    return cached_view(*impl_, &HubState::user_achievements, user, max_age::user_achievements,
                       [user](const social::SocialClient& c) { return requests::user_achievements(c, user); });
}

std::optional<std::vector<social::LobbySummary>> Hub::lobbies(const std::string& app)
{
    return cached_view(*impl_, &HubState::lobbies, app, max_age::lobbies,
                       [app](const social::SocialClient& c) { return requests::lobbies(c, app); });
}

std::optional<std::vector<social::BoardDef>> Hub::boards(const std::string& app)
{
    return cached_view(*impl_, &HubState::boards, app, max_age::boards,
                       [app](const social::SocialClient& c) { return requests::boards(c, app); });
}

BoardView Hub::board_entries(const std::string& app, const std::string& board, BoardPeriod period, BoardScope scope)
{
    BoardPageKey key{app, board, period, scope};
    auto view = cached_view(*impl_, &HubState::board_pages, key, max_age::board_entries,
                            [key](const social::SocialClient& c) { return fetch_board_view(c, key); });
    return view ? std::move(*view) : BoardView{};
}

bool Hub::board_failed(const std::string& app, const std::string& board, BoardPeriod period, BoardScope scope) const
{
    const BoardPageKey key{app, board, period, scope};
    return impl_->shared->with([&](HubState& s) {
        auto it = s.board_pages.find(key);
        if (it == s.board_pages.end()) return false;
        const CacheEntry<BoardView>& entry = it->second;
        return !entry.value && !entry.loading && entry.fetched_at.has_value();
    });
}

std::optional<std::vector<social::Rank>> Hub::ranks(std::int64_t user)
{
    return cached_view(*impl_, &HubState::ranks, user, max_age::ranks,
                       [user](const social::SocialClient& c) { return requests::ranks(c, user); });
}

std::optional<social::Progress> Hub::progression(const std::string& app, std::int64_t user)
{
    return cached_view(*impl_, &HubState::progression, std::pair<std::string, std::int64_t>(app, user),
                       max_age::progression,
                       [app, user](const social::SocialClient& c) { return requests::progression(c, app, user); });
}

std::optional<social::AvatarPacks> Hub::avatars()
{
    const Clock::time_point now = impl_->shared->now();
    bool start = false;
    auto copy = impl_->shared->with([&](HubState& s) {
        const bool has_packs = s.avatars && !s.avatars->packs.empty();
        const Clock::duration age = has_packs ? max_age::avatars_with_packs : max_age::avatars_without_packs;
        if (s.status == ServerStatus::Reachable && !s.avatars_loading &&
            (!s.avatars_fetched_at || now >= *s.avatars_fetched_at + age)) {
            s.avatars_loading = true;
            start = true;
        }
        return s.avatars;
    });
    if (start)
        spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt,
                     [](HubState& s) { s.avatars_loading = false; },
                     [](Worker& worker) {
                         auto result = requests::avatar_packs(worker.client());
                         const Clock::time_point done = worker.now();
                         worker.store([&](HubState& s) { store_avatar_packs(s, std::move(result), done); });
                     });
    return copy;
}

void Hub::remove_board_entry(const std::string& app, const std::string& board, std::int64_t user)
{
    StartGuard guard;
    guard.key = remove_entry_key(app, board, user);
    impl_->start(std::move(guard), [app, board, user](Worker& worker) {
        auto result = requests::remove_board_entry(worker.client(), app, board, user);
        worker.store([&](HubState& s) { store_entry_removal(s, app, board, user, result); });
    });
}

// ---- what the workers do ------------------------------------------------------------------

bool is_refusal(const social::SocialError& error)
{
    return error.is<social::SocialError::Forbidden>() || error.is<social::SocialError::Refused>();
}

social::SocialResult<BoardView> fetch_board_view(const social::SocialClient& client, const BoardPageKey& key)
{
    auto top = requests::board_entries(client, key.app, key.board, 10, key.period, key.scope, false);
    if (!top) return std::unexpected(top.error());
    BoardView view;
    view.top = std::move(*top);
    if (view.top->me_below_entries())
        if (auto around = requests::board_entries(client, key.app, key.board, 3, key.period, key.scope, true))
            view.around = std::move(*around);
    return view;
}

void store_avatar_packs(HubState& s, social::SocialResult<social::AvatarPacks> result, Clock::time_point now)
{
    s.avatars_loading = false;
    s.avatars_fetched_at = now;
    if (result) s.avatars = std::move(*result);
    else if (!s.avatars) s.avatars = social::AvatarPacks{};
}

std::string remove_entry_key(const std::string& app, const std::string& board, std::int64_t user)
{
    return fmt::format("remove:{}:{}:{}", app, board, user);
}

void store_entry_removal(HubState& s, const std::string& app, const std::string& board, std::int64_t user,
                         const social::SocialResult<void>& result)
{
    if (!result) {
        s.person_failed(user, "Couldn't remove the leaderboard entry", result.error());
        return;
    }
    for (auto& [key, entry] : s.board_pages) {
        if (key.app != app || key.board != board) continue;
        entry.invalidate();
        if (entry.value && entry.value->top) {
            auto& rows = entry.value->top->entries;
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [&](const social::BoardEntry& row) { return row.user.id == user; }),
                       rows.end());
        }
    }
    s.ranks.erase(user);
}

} // namespace hub
