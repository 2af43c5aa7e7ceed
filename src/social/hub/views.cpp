// The cached social views: an app's achievements, a user's achievements, an app's open lobbies,
// an app's boards and their pages, a user's best ranks, a user's progression in an app, and the
// gamerpic packs. Each view copies what the hub holds and, while the server is reachable, wants
// one fetch when its copy is missing or older than the view's maximum age; Hub::fetch starts it.

#include "social/hub/views.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "social/hub/impl.hpp"
#include "social/hub/requests.hpp"

namespace hub {

namespace {

// Whether an entry's fetch is due: the server reachable, none in flight, never fetched or older
// than `max_age`.
template <class V>
bool due(const HubState& s, const CacheEntry<V>& entry, Clock::time_point now, Clock::duration max_age)
{
    // An entry whose last fetch failed also has a `fetched_at`, so the retry waits out `max_age`
    // instead of starting on the next frame. The bound is inclusive: fetched at second 100 with an
    // age of 30 s, the entry is due from second 130 on.
    return s.status == ServerStatus::Reachable && !entry.loading &&
           (!entry.fetched_at || now >= *entry.fetched_at + max_age);
}

// A cached view's look: a copy of the entry's value and, when its fetch is due, `want`.
template <class V, class Key>
Cached<std::optional<V>> look(const Hub::Impl& f, std::map<Key, CacheEntry<V>> HubState::*member, const Key& key,
                              Clock::duration max_age, Want want)
{
    const Clock::time_point now = f.shared->now();
    return f.shared->with([&](HubState& s) {
        Cached<std::optional<V>> out;
        const auto& cache = s.*member;
        auto it = cache.find(key);
        // A key with no entry is judged as a blank one, so it is due whenever the server is
        // reachable. The lookup uses find, not operator[], because a view must not add entries to
        // the map.
        if (it == cache.end()) {
            if (due(s, CacheEntry<V>{}, now, max_age)) out.wanted = std::move(want);
            return out;
        }
        // The value is handed out even when it is old or being fetched again, so a page keeps its
        // content until the new answer replaces it.
        out.value = it->second.value;
        if (due(s, it->second, now, max_age)) out.wanted = std::move(want);
        return out;
    });
}

// Starts `fetch` on a worker when the entry's fetch is still due, marking it loading in the same
// hold of the lock, so two wants never start two fetches. The worker stores the answer with
// store_fetched.
template <class V, class Key, class Fetch>
void start_view(const Hub::Impl& f, std::map<Key, CacheEntry<V>> HubState::*member, Key key,
                Clock::duration max_age, Fetch fetch)
{
    const Clock::time_point now = f.shared->now();
    const bool start = f.shared->with([&](HubState& s) {
        // operator[] creates the entry on first use, because the loading flag needs a place before
        // any value exists. If the fetch turns out not to be due, the blank entry stays and still
        // counts as never fetched.
        CacheEntry<V>& entry = (s.*member)[key];
        // The want was made by an earlier look, so the state may have changed since. `max_age` has
        // to be the one the view used: with a longer one here, the view would go on wanting a
        // fetch that this check turns down.
        if (!due(s, entry, now, max_age)) return false;
        entry.loading = true;
        return true;
    });
    if (!start) return;
    // Without this, a worker that ends before storing would leave `loading` set and the entry
    // would never be due again. `fetched_at` is left alone, so the next look can want the fetch at
    // once.
    auto abandon = [member, key](HubState& s) { (s.*member)[key].loading = false; };
    spawn_worker(f.client, f.shared, f.repaint, std::nullopt, abandon,
                 [member, key, fetch = std::move(fetch)](Worker& worker) {
                     // The request runs without the lock, and the time is read after the answer.
                     // An answer arriving at second 104 to a request sent at second 100 is
                     // therefore due again at 134 for an age of 30 s, not at 130.
                     auto result = fetch(worker.client());
                     const Clock::time_point done = worker.now();
                     // The entry is looked up by key again rather than through a reference kept
                     // across the request: store_entry_removal can erase a ranks entry in the
                     // meantime, which would leave such a reference dangling.
                     worker.store([&](HubState& s) { store_fetched((s.*member)[key], std::move(result), done); });
                 });
}

// An empty pack list counts as holding none, and that includes the empty record store_avatar_packs
// leaves after a first failure. Those are asked for again after 60 s, while a single held pack is
// enough for the 1800 s age.
Clock::duration avatars_age(const HubState& s)
{
    const bool has_packs = s.avatars && !s.avatars->packs.empty();
    return has_packs ? max_age::avatars_with_packs : max_age::avatars_without_packs;
}

// The same rule as `due`, for the one record that lives directly in HubState instead of in a
// CacheEntry. The age is worked out at the time of the check, so it follows what is held now, not
// what was held when the fetch began.
bool avatars_due(const HubState& s, Clock::time_point now)
{
    return s.status == ServerStatus::Reachable && !s.avatars_loading &&
           (!s.avatars_fetched_at || now >= *s.avatars_fetched_at + avatars_age(s));
}

// The counterpart of start_view for the gamerpic packs: the check and the loading flag share one
// hold of the lock, and the flag is cleared by store_avatar_packs or, when the worker never
// stores, by the abandon step.
void start_avatars(const Hub::Impl& f)
{
    const Clock::time_point now = f.shared->now();
    const bool start = f.shared->with([&](HubState& s) {
        if (!avatars_due(s, now)) return false;
        s.avatars_loading = true;
        return true;
    });
    if (!start) return;
    spawn_worker(f.client, f.shared, f.repaint, std::nullopt, [](HubState& s) { s.avatars_loading = false; },
                 [](Worker& worker) {
                     auto result = requests::avatar_packs(worker.client());
                     const Clock::time_point done = worker.now();
                     worker.store([&](HubState& s) { store_avatar_packs(s, std::move(result), done); });
                 });
}

} // namespace

// ---- the views ----------------------------------------------------------------------------

Cached<std::optional<social::AppAchievements>> Hub::app_achievements(const std::string& app) const
{
    // The map, the key and the maximum age given here must match the branch of Hub::fetch for the
    // same kind. If they differed, the answer would land in an entry this view does not read, or
    // be refetched at the wrong time. The same holds for the views below.
    return look(*impl_, &HubState::app_achievements, app, max_age::app_achievements,
                Want{.kind = Want::Kind::AppAchievements, .app = app});
}

Cached<std::optional<social::UserAchievements>> Hub::user_achievements(std::int64_t user) const
{
    return look(*impl_, &HubState::user_achievements, user, max_age::user_achievements,
                Want{.kind = Want::Kind::UserAchievements, .user = user});
}

Cached<std::optional<std::vector<social::LobbySummary>>> Hub::lobbies(const std::string& app) const
{
    // Lobbies have the shortest age of these views, 10 s, so a page that stays open asks for them
    // again about that often.
    return look(*impl_, &HubState::lobbies, app, max_age::lobbies, Want{.kind = Want::Kind::Lobbies, .app = app});
}

Cached<std::optional<std::vector<social::BoardDef>>> Hub::boards(const std::string& app) const
{
    return look(*impl_, &HubState::boards, app, max_age::boards, Want{.kind = Want::Kind::Boards, .app = app});
}

// Period and scope are part of the key, so switching either one on a page reads a separate entry
// with its own age and loading flag. A missing page comes back as an empty BoardView, which looks
// the same whether it is loading or has failed; board_failed tells the two apart.
Cached<BoardView> Hub::board_entries(const std::string& app, const std::string& board, BoardPeriod period,
                                     BoardScope scope) const
{
    const BoardPageKey key{app, board, period, scope};
    auto view = look(*impl_, &HubState::board_pages, key, max_age::board_entries,
                     Want{.kind = Want::Kind::BoardEntries, .app = app, .board = board, .period = period, .scope = scope});
    return {view.value ? std::move(*view.value) : BoardView{}, std::move(view.wanted)};
}

// True when a fetch has finished and left nothing to show. A failure that kept an older value
// gives false, a refusal that dropped the value gives true, and while a retry is in flight the
// answer is false again.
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

Cached<std::optional<std::vector<social::Rank>>> Hub::ranks(std::int64_t user) const
{
    return look(*impl_, &HubState::ranks, user, max_age::ranks, Want{.kind = Want::Kind::Ranks, .user = user});
}

// The pair is ordered app, then user, and Hub::fetch has to build it the same way to reach this
// entry.
Cached<std::optional<social::Progress>> Hub::progression(const std::string& app, std::int64_t user) const
{
    return look(*impl_, &HubState::progression, std::pair<std::string, std::int64_t>(app, user), max_age::progression,
                Want{.kind = Want::Kind::Progression, .app = app, .user = user});
}

Cached<std::optional<social::AvatarPacks>> Hub::avatars() const
{
    const Clock::time_point now = impl_->shared->now();
    // The copy and the due check share one hold of the lock, so the want always belongs to the
    // packs returned with it. After a first failure the value is present but has no packs.
    return impl_->shared->with([&](HubState& s) {
        Cached<std::optional<social::AvatarPacks>> out{s.avatars, std::nullopt};
        if (avatars_due(s, now)) out.wanted = Want{.kind = Want::Kind::Avatars};
        return out;
    });
}

// Turns a want back into its request. The cached kinds go through start_view or start_avatars,
// which check again that the fetch is due, so handing in an outdated or repeated want is harmless.
// `app` and `user` are copied into locals so that the fetch lambdas can capture them by value and
// outlive `w`.
void Hub::fetch(const Want& w)
{
    const Impl& f = *impl_;
    const std::string app = w.app;
    const std::int64_t user = w.user;
    switch (w.kind) {
    case Want::Kind::AppAchievements:
        return start_view(f, &HubState::app_achievements, app, max_age::app_achievements,
                          [app](const social::SocialClient& c) { return requests::app_achievements(c, app); });
    case Want::Kind::UserAchievements:
        return start_view(f, &HubState::user_achievements, user, max_age::user_achievements,
                          [user](const social::SocialClient& c) { return requests::user_achievements(c, user); });
    case Want::Kind::Lobbies:
        return start_view(f, &HubState::lobbies, app, max_age::lobbies,
                          [app](const social::SocialClient& c) { return requests::lobbies(c, app); });
    case Want::Kind::Boards:
        return start_view(f, &HubState::boards, app, max_age::boards,
                          [app](const social::SocialClient& c) { return requests::boards(c, app); });
    case Want::Kind::BoardEntries: {
        // One key serves as both the map key and the request's parameters, so the page fetched is
        // the page stored.
        BoardPageKey key{app, w.board, w.period, w.scope};
        return start_view(f, &HubState::board_pages, key, max_age::board_entries,
                          [key](const social::SocialClient& c) { return fetch_board_view(c, key); });
    }
    case Want::Kind::Ranks:
        return start_view(f, &HubState::ranks, user, max_age::ranks,
                          [user](const social::SocialClient& c) { return requests::ranks(c, user); });
    case Want::Kind::Progression:
        return start_view(f, &HubState::progression, std::pair<std::string, std::int64_t>(app, user),
                          max_age::progression,
                          [app, user](const social::SocialClient& c) { return requests::progression(c, app, user); });
    case Want::Kind::Avatars: return start_avatars(f);
    // For the two picture kinds `w.app` holds the picture's address, not an app.
    case Want::Kind::AvatarImage: return start_avatar_image(*this, w.app);
    case Want::Kind::HeroImage: return start_hero_image(*this, w.app);
    case Want::Kind::Blocks: return start_blocks(*this);
    case Want::Kind::Reviews: {
        // The reload starts inside the view; its copy is the page's, not the drain's.
        [[maybe_unused]] auto reloaded = reviews(app);
        return;
    }
    case Want::Kind::Hq: return start_hq(*this);
    case Want::Kind::ReviewSummaries: return fetch_review_summaries(w.apps);
    }
}

// Nothing is changed ahead of the answer: the row stays visible until the server has confirmed the
// removal. The guard's key names app, board and user, so removals of different rows carry
// different keys.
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
    // store_fetched drops a cached value on these two errors, because the server has decided the
    // user may not have it. Other errors say nothing about the data, so the old value stays.
    return error.is<social::SocialError::Forbidden>() || error.is<social::SocialError::Refused>();
}

social::SocialResult<BoardView> fetch_board_view(const social::SocialClient& client, const BoardPageKey& key)
{
    auto top = requests::board_entries(client, key.app, key.board, 10, key.period, key.scope, false);
    // Without the top page there is nothing to show, so its error becomes the whole view's error
    // and store_fetched decides whether the older view survives.
    if (!top) return std::unexpected(top.error());
    BoardView view;
    view.top = std::move(*top);
    // The second request is sent just for a user who is missing from the top rows. Someone in 40th
    // place gets the first ten and a window of 3 around their own row; someone in 4th place costs
    // one request.
    if (view.top->me_below_entries())
        if (auto around = requests::board_entries(client, key.app, key.board, 3, key.period, key.scope, true))
            view.around = std::move(*around);
    return view;
}

void store_avatar_packs(HubState& s, social::SocialResult<social::AvatarPacks> result, Clock::time_point now)
{
    s.avatars_loading = false;
    // The time is set on failure too; otherwise the packs would be due again right after each
    // failed request.
    s.avatars_fetched_at = now;
    if (result) s.avatars = std::move(*result);
    else if (!s.avatars) s.avatars = social::AvatarPacks{};
}

std::string remove_entry_key(const std::string& app, const std::string& board, std::int64_t user)
{
    // For app "chess", board "blitz" and user 7 this gives "remove:chess:blitz:7".
    return fmt::format("remove:{}:{}:{}", app, board, user);
}

void store_entry_removal(HubState& s, const std::string& app, const std::string& board, std::int64_t user,
                         const social::SocialResult<void>& result)
{
    if (!result) {
        s.person_failed(user, "Couldn't remove the leaderboard entry", result.error());
        return;
    }
    // The map also holds other boards, and one board can have several pages, one for each period
    // and scope looked at, so the whole map is walked and matched on app and board.
    for (auto& [key, entry] : s.board_pages) {
        if (key.app != app || key.board != board) continue;
        // Invalidating alone would leave the removed row on screen until the new page arrives, so
        // it is also taken out of the cached top rows here.
        entry.invalidate();
        if (entry.value && entry.value->top) {
            auto& rows = entry.value->top->entries;
            rows.erase(std::remove_if(rows.begin(), rows.end(),
                                      [&](const social::BoardEntry& row) { return row.user.id == user; }),
                       rows.end());
        }
    }
    // The ranks are erased rather than invalidated, so the old ranks are not shown in the
    // meantime; the next look finds no entry and wants a fetch.
    s.ranks.erase(user);
}

} // namespace hub
