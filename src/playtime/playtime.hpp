#pragma once
// Play time: every finished game session becomes the app's totals, an interval of its play
// history and one or more session records queued for the social server. Also the split of the
// home page into recently and previously played apps. The texts are in playtime/texts.hpp.
//
// Callers save State afterwards; sending the queued sessions is the social hub's business.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "json/value.hpp"
#include "records/state.hpp"

namespace playtime {

using launcher::History;
using launcher::PlayedSession;
using launcher::State;

// Longest piece of a session sent as one record.
inline constexpr std::int64_t max_piece_secs = 86'400;
// Queued sessions kept at most (the newest).
inline constexpr std::size_t max_pending_sessions = 500;
// History intervals that ended longer ago are dropped (732 days).
inline constexpr std::int64_t history_keep_secs = 63'244'800;

// Adds the session [started_at, ended_at] to the app's totals and history and queues its
// records; returns the records queued by this call (none when it does not end after it starts).
std::vector<PlayedSession> record_session(State& state, const std::string& app, std::int64_t started_at,
                                          std::int64_t ended_at);
// Takes the queued records with these ids out (the server has answered for them); true when any
// was taken, so the caller saves.
bool forget_sessions(State& state, const std::vector<std::string>& ids);

// Inserts the interval unless it overlaps one already there, then drops every interval that
// ended more than 732 days before `now` and apps left without intervals.
void add_to_history(History& history, const std::string& app, std::int64_t start, std::int64_t end,
                    std::int64_t now);

// (recent, earlier): the first 5 played always count as recent, more while played within
// 14 days, at most 10; the rest are earlier, in the same order.
std::pair<std::vector<std::string>, std::vector<std::string>> recently_played(const State& state, std::int64_t now);
// Apps with a last_played above 0, newest first, equal times by app id.
std::vector<std::string> by_last_played(const State& state, std::optional<std::size_t> limit = std::nullopt);

// The current Unix time in seconds, 0 when the clock is before 1970.
std::int64_t now_secs();

// A new version-4 UUID, hyphenated lower-case hex.
std::string new_session_id();
// The UUID text of 16 bytes after setting the version and variant bits.
std::string uuid_v4_text(std::array<std::uint8_t, 16> bytes);
// Two lower-case hex digits per byte, appended.
void push_hex(std::span<const std::uint8_t> bytes, std::string& text);

// {"id", "app", "started_at", "ended_at"}: the body of a session upload.
json::Value session_value(const PlayedSession& session);

} // namespace playtime
