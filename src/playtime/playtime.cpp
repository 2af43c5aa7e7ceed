/*
 * Keeps the record of played time: record_session adds a finished session to the app's totals, to
 * its history and, cut into pieces with fresh ids, to the pending list. forget_sessions takes
 * pieces off that list by id, and session_value turns one into JSON. by_last_played and
 * recently_played order the apps from the totals. Times are whole seconds since 1970, and the
 * functions change the State they are given without locking.
 */
#include "playtime/playtime.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <set>

#include "util/crypto.hpp"

namespace playtime {

namespace {

std::int64_t saturating_sub(std::int64_t a, std::int64_t b)
{
    std::int64_t out = 0;
    // On overflow the sign of b tells the side: the smallest value minus 1 stays the smallest, and
    // 0 minus the smallest value gives the largest.
    if (__builtin_sub_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<std::int64_t>::min()
                                                         : std::numeric_limits<std::int64_t>::max();
    return out;
}

std::atomic<std::uint64_t> fallback_counter{0};

} // namespace

std::int64_t now_secs()
{
    // A clock set before 1970 counts as 0.
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

void push_hex(std::span<const std::uint8_t> bytes, std::string& text)
{
    static constexpr char digits[] = "0123456789abcdef";
    for (std::uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0x0F]);
    }
}

std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes)
{
    // Sets the marks of a version 4 UUID and keeps the other bits: in byte 6 the upper half
    // becomes 4 (0xAB to 0x4B), in byte 8 the top two bits become 10 (0xFF to 0xBF).
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    std::string hex;
    push_hex(bytes, hex);
    // The 32 digits are grouped 8-4-4-4-12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

std::string new_session_id()
{
    std::array<std::uint8_t, 16> bytes{};
    if (auto random = util::random_bytes(16); random && random->size() == 16) {
        std::memcpy(bytes.data(), random->data(), 16);
    } else {
        // Without a random source the time and a counter still keep ids apart.
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const std::uint64_t nanos =
            since.count() > 0
                ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count())
                : 0;
        const std::uint64_t count = fallback_counter.fetch_add(1);
        // The time fills bytes 0 to 7 and the counter bytes 8 to 15, lowest byte first.
        for (int i = 0; i < 8; ++i) {
            bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(nanos >> (8 * i));
            bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(count >> (8 * i));
        }
    }
    return uuid_v4_text(bytes);
}

void add_to_history(History& history, const std::string& app, std::int64_t start, std::int64_t end,
                    std::int64_t now)
{
    if (start >= end) return;
    auto& intervals = history[app];
    // Intervals include their start but not their end, so 100-200 and 200-300 can both be kept.
    // One that overlaps is left out whole, not merged, so recording the same session twice adds it
    // to the history once.
    const bool overlaps = std::any_of(intervals.begin(), intervals.end(),
                                      [&](const auto& iv) { return iv.first < end && start < iv.second; });
    if (!overlaps) {
        // Inserting before the first later or equal start keeps the list sorted by start.
        auto at = std::find_if(intervals.begin(), intervals.end(), [&](const auto& iv) { return iv.first >= start; });
        intervals.insert(at, {start, end});
    }
    // The trimming covers every app, not just this one, and also removes apps left without
    // intervals. An interval that ends exactly at the cutoff stays, while a new one older than
    // that goes again at once.
    const std::int64_t cutoff = saturating_sub(now, history_keep_secs);
    for (auto it = history.begin(); it != history.end();) {
        std::erase_if(it->second, [&](const auto& iv) { return iv.second < cutoff; });
        it = it->second.empty() ? history.erase(it) : std::next(it);
    }
}

std::vector<PlayedSession> record_session(State& state, const std::string& app, std::int64_t started_at,
                                          std::int64_t ended_at)
{
    if (started_at >= ended_at) return {};
    auto& totals = state.playtime[app];
    // Subtracting as unsigned gives the right length even where the signed difference would
    // overflow.
    totals.total_secs += static_cast<std::uint64_t>(ended_at) - static_cast<std::uint64_t>(started_at);
    // A session recorded late must not move the last-played time back.
    totals.last_played = std::max(totals.last_played, ended_at);
    add_to_history(state.history, app, started_at, ended_at, now_secs());

    std::vector<PlayedSession> pieces;
    std::int64_t start = started_at;
    for (;;) {
        // Comparing with ended_at minus the piece length first means start + max_piece_secs is
        // computed only where it can't overflow. Were the limit 100, a session 0-250 would give
        // 0-100, 100-200 and 200-250, without gaps.
        const std::int64_t end =
            start > saturating_sub(ended_at, max_piece_secs) ? ended_at : std::min(start + max_piece_secs, ended_at);
        pieces.push_back({new_session_id(), app, start, end});
        if (end >= ended_at) break;
        start = end;
    }

    auto& pending = state.pending_sessions;
    pending.insert(pending.end(), pieces.begin(), pieces.end());
    // Over the limit the oldest pieces go first. The returned list still holds all pieces of this
    // session.
    if (pending.size() > max_pending_sessions)
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pending.size() - max_pending_sessions));
    return pieces;
}

bool forget_sessions(State& state, const std::vector<std::string>& ids)
{
    const std::set<std::string> answered(ids.begin(), ids.end());
    const std::size_t before = state.pending_sessions.size();
    std::erase_if(state.pending_sessions, [&](const PlayedSession& s) { return answered.contains(s.id); });
    // True only when something was removed, so unknown ids or an empty list give false.
    return state.pending_sessions.size() != before;
}

std::vector<std::string> by_last_played(const State& state, std::optional<std::size_t> limit)
{
    std::vector<std::pair<std::int64_t, std::string>> played;
    // Apps with totals but no last-played time are left out.
    for (const auto& [app, totals] : state.playtime)
        if (totals.last_played > 0) played.emplace_back(totals.last_played, app);
    std::sort(played.begin(), played.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        // Equal times fall back on the app id, which keeps the order the same from call to call.
        return a.second < b.second;
    });
    std::vector<std::string> apps;
    for (auto& [when, app] : played) {
        // A limit of 0 gives an empty list, no limit gives all.
        if (limit && apps.size() >= *limit) break;
        apps.push_back(std::move(app));
    }
    return apps;
}

std::pair<std::vector<std::string>, std::vector<std::string>> recently_played(const State& state, std::int64_t now)
{
    constexpr std::size_t always = 5, most = 10;
    constexpr std::int64_t recent_secs = 1'209'600; // 14 days
    std::vector<std::string> list = by_last_played(state);
    std::size_t taken = 0;
    for (const auto& app : list) {
        // The first five count as recent however old they are. After them the first app played
        // more than 14 days ago ends the count, which is enough because the list runs from newest
        // to oldest; exactly 14 days still counts.
        if (taken >= always && saturating_sub(now, state.playtime.at(app).last_played) > recent_secs) break;
        ++taken;
    }
    // The count may pass ten, so it is capped here: with 12 apps played this week, taken is 12,
    // ten are recent and the last two go to the earlier list.
    const std::size_t split = std::min(taken, most);
    std::vector<std::string> recent(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(split));
    std::vector<std::string> earlier(list.begin() + static_cast<std::ptrdiff_t>(split), list.end());
    return {std::move(recent), std::move(earlier)};
}

json::Value session_value(const PlayedSession& session)
{
    return json::Value(json::Value::Object{
        {"id", session.id},
        {"app", session.app},
        {"started_at", session.started_at},
        {"ended_at", session.ended_at},
    });
}

} // namespace playtime
