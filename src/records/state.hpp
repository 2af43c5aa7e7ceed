#pragma once
// The launcher state kept in state.json in the data folder: installs, pins, play totals and
// history, play sessions the social server has not accepted yet, and interface marks and
// preferences. The UI thread owns the one State of the run and saves it after every change.
//
// Sections: folders and the atomic write; the records; history intervals; State.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "discover/store_sort.hpp"
#include "gitlab/records.hpp"
#include "json/value.hpp"
#include "social/seen_marks.hpp"
#include "controllers/prefs.hpp"
#include "dnd/settings.hpp"
#include "util/error.hpp"
#include "whatsnew/seen.hpp"

namespace launcher {

// ---- Folders and the atomic write ---------------------------------------------------------

// The default data folder: $XDG_DATA_HOME (absolute only), else ~/.local/share, joined with
// "ovra-launcher"; "./ovra-launcher" when no home folder is known.
std::filesystem::path data_dir();
// OVRA_LAUNCHER_DATA when set and not empty, else data_dir().
std::filesystem::path data_folder();
// data_folder() / "state.json".
std::filesystem::path state_path();
// The target with its extension replaced by "json.tmp" (state.json → state.json.tmp).
std::filesystem::path temp_path(const std::filesystem::path& target);
// Writes the bytes to temp_path(target), syncs them and renames the file over the target. A
// failed rename removes the temporary file. Readers see the old or the new file, never half.
util::Status write_atomic(const std::filesystem::path& target, std::string_view bytes);

// ---- The records --------------------------------------------------------------------------

// One installed app: its version and the program that is started.
struct Installed {
    std::string version;
    std::filesystem::path path;
    bool operator==(const Installed&) const = default;
};

// Play totals of one app.
struct PlayTime {
    std::uint64_t total_secs = 0;
    std::int64_t last_played = 0; // Unix seconds at which the latest recorded session ended
    bool operator==(const PlayTime&) const = default;
};

// One finished session waiting for the social server to accept it.
struct PlayedSession {
    std::string id; // random version-4 UUID, hyphenated lower-case hexadecimal
    std::string app;
    std::int64_t started_at = 0; // Unix seconds
    std::int64_t ended_at = 0;
    bool operator==(const PlayedSession&) const = default;
};

// ---- History intervals --------------------------------------------------------------------

// (start, end) in Unix seconds, end > start.
using Interval = std::pair<std::int64_t, std::int64_t>;
// Per app id, its intervals sorted ascending by start, then end.
using History = std::map<std::string, std::vector<Interval>>;

// One token "{start}+{duration}" (duration ≥ 1); none for anything else.
std::optional<Interval> parse_interval(std::string_view token);
// How far past the present clock a recorded time may lie before it counts as impossible
// (clocks of machines sharing a data folder, a clock set back).
inline constexpr std::int64_t kHistoryClockSlack = 86'400;
// An interval read from a file, held to the time that has passed by `now`: one that begins before
// 1970 or kHistoryClockSlack past `now` is dropped (none); one that ends further than that past
// `now` ends at `now`.
std::optional<Interval> bound_interval(Interval interval, std::int64_t now);
// "{start}+{duration}" items joined by one space: (100, 150), (200, 230) → "100+50 200+30".
std::string format_intervals(const std::vector<Interval>& intervals);
// Reads the value of "history": an object of texts (anything else fails). Tokens that
// parse_interval refuses are dropped, the rest held by bound_interval at the present time, and
// apps left without intervals are dropped.
util::Result<History> read_history(const json::Value& value);
// The object of interval texts, apps in ascending byte order.
json::Value write_history(const History& history);

// ---- State --------------------------------------------------------------------------------

// How the latest State::save went. It travels with the State but is neither written nor compared:
// two states with the same records are equal whatever their saves did.
struct SaveOutcome {
    std::optional<util::Error> failure; // set while the latest save failed; cleared by a save that works
    bool operator==(const SaveOutcome&) const { return true; }
};

struct State {
    std::unordered_map<std::string, Installed> installed;        // always written; required
    bool hide_presence = false;                                  // sharing switched off
    bool hide_friend_popups = false;                             // friend pop-ups switched off
    std::unordered_map<std::string, std::string> pinned;         // app id → pinned version
    std::unordered_map<std::string, std::string> announced;      // app id → version announced
    std::unordered_map<std::string, PlayTime> playtime;
    History history;
    std::vector<PlayedSession> pending_sessions;                 // oldest first
    std::optional<whatsnew::Seen> whats_new;
    std::set<std::string> favorites;
    bool friends_open = false;
    dnd::Settings dnd;
    std::optional<std::uint32_t> unused_days;                    // none: 60
    discover::StoreSort store_sort = discover::StoreSort::Featured;
    std::unordered_map<std::string, std::string> patch_notes_seen; // app id → version marked seen
    std::optional<std::uint8_t> ui_volume;                       // percent; none: 60
    bool ui_muted = false;
    social::Seen hq;
    controllers::InputPrefs input;
    SaveOutcome saved; // never in the file

    // The state of state_path(), for the window. Never fails: a missing file gives the default
    // state; a file that cannot be read or parsed is moved aside to "state.json.bad-{unix
    // seconds}" with a warning on stderr, and whatever could still be read from it is kept and
    // written back to the path at once.
    static State load();
    static State load_from(const std::filesystem::path& path);
    // `now` (Unix seconds) names the moved-aside copy.
    static State load_from(const std::filesystem::path& path, std::int64_t now);
    // The same reading for a command that only looks: the file is never moved, rewritten or
    // removed; a bad one gives what still reads of it (else the defaults) and a warning.
    static State read_only();
    static State read_only_from(const std::filesystem::path& path);
    // Writes state_path() (creating the data folder). A failure leaves the old file in place and
    // is kept in `saved` until a later save works; the records in memory stay as they are.
    void save();
    util::Status save_to(const std::filesystem::path& path) const;

    // Strict reading of a whole state.json text.
    static util::Result<State> parse(std::string_view text);
    // Reading that keeps every field and every entry that reads on its own, for a file the
    // strict reading refuses; fails only when the text is not a JSON object at all.
    static util::Result<State> salvage(std::string_view text);
    // Pretty JSON, defaults left out, no final newline; fails for a path that is not UTF-8.
    util::Result<std::string> serialize() const;

    // Stores app → version in announced; false when it already held exactly that.
    bool remember_version(const std::string& app, const std::string& version);
    // Installed, a newest build known, the program still there, another version, not pinned.
    bool update_available(const std::string& app, const std::optional<gitlab::Build>& newest) const;
    // Pins the app to `version` unless it is the newest build's (or none is known): then unpins.
    void update_pin(const std::string& app, const std::string& version, const std::optional<gitlab::Build>& newest);

    bool operator==(const State&) const = default;
};

const json::Record<Installed>& installed_reader();
const json::Record<PlayTime>& playtime_reader();
const json::Record<PlayedSession>& played_session_reader();

} // namespace launcher
