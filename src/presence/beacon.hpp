#pragma once
// The LAN beacon: a small JSON datagram saying that someone plays or hosts an app. Launchers
// broadcast it; games on this machine send it to their launcher over loopback to announce their
// join address. Everything read off the network passes beacon_from_datagram before use.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/read.hpp"
#include "json/write.hpp"
#include "util/error.hpp"

namespace presence {

// Shared with the social server's activity records.
enum class PlayState { Playing, Hosting };

// "playing", "hosting".
std::string_view play_state_name(PlayState state);
std::optional<PlayState> play_state_from_name(std::string_view name);
// Reads "playing" or "hosting" (as written, nothing else); also reads buffered content through
// json::read_buffered.
const json::Enum<PlayState>& play_state_reader();
// Writes the "state" entry.
void write_play_state(json::Writer& out, PlayState state);

inline constexpr std::size_t max_datagram_bytes = 1024;
inline constexpr std::size_t max_name_chars = 64;

struct Beacon {
    std::uint32_t v = 1;
    std::string user;
    std::string app;
    PlayState state = PlayState::Playing;
    std::optional<std::string> join; // a lobby link or an address
    std::string host;
    std::optional<std::string> id;   // the sending launcher's instance id

    // One compact JSON object, keys in the order above, join and id left out when absent.
    // Never fails: bytes that are not UTF-8 are replaced.
    std::string write() const;
    // A JSON object with exactly these keys (others skipped, none twice); v, app and state
    // are required. Only white space may follow it.
    static util::Result<Beacon> deserialize(std::string_view bytes);
    // The index of the field a key names; the field count for other keys.
    static std::size_t field_index(std::string_view key);

    bool operator==(const Beacon&) const = default;
};

// The trimmed text, or none when it is empty, longer than `limit` characters or holds a
// control character (below U+0020, or U+007F to U+009F).
std::optional<std::string> clean_text(std::string_view text, std::size_t limit);

// The checked and cleaned beacon of a received datagram, or none.
std::optional<Beacon> beacon_from_datagram(std::string_view bytes);

} // namespace presence
