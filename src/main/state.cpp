/*
 * Keeps the launcher's lasting state in one JSON file and brings back as much as it can when that
 * file is damaged. Loading tries the strict reader; if that fails, salvaging reads field by field,
 * the broken file is moved aside and the rest is written back. Saving serializes the state, writes
 * it to a temporary file beside the target, syncs it and renames it into place. Play history is
 * stored as text per app, in `start+duration` tokens, and is checked against the clock whenever it
 * is read.
 */
#include "main/state.hpp"

// Sections: folders; the atomic write; the records' readers; history intervals; reading State
// (strict and salvaging); loading with the move-aside; writing State; queries and updates.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "json/json.hpp"
#include "platform/folders.hpp"
#include "util/fs.hpp"
#include "util/text.hpp"

namespace launcher {

namespace fs = std::filesystem;

// ---- Folders ------------------------------------------------------------------------------

fs::path data_dir()
{
    if (auto xdg = platform::xdg_dir("XDG_DATA_HOME")) return *xdg / "ovra-launcher";
    if (auto home = platform::home_dir()) return *home / ".local/share" / "ovra-launcher";
    // With neither folder known the path is relative, so it depends on the directory the launcher
    // was started in.
    return fs::path(".") / "ovra-launcher";
}

fs::path data_folder()
{
    // Taken as raw bytes: a folder name need not be UTF-8.
    const char* value = std::getenv("OVRA_LAUNCHER_DATA");
    // The override is used as it stands, with no subfolder added. Set but empty counts as unset;
    // otherwise the state would land in whatever directory is current.
    if (value && value[0] != '\0') return fs::path(value);
    return data_dir();
}

fs::path state_path() { return data_folder() / "state.json"; }

// Stays in the target's folder, because a rename can't cross file systems. Only the last extension
// is replaced: `state.json` gives `state.json.tmp`.
fs::path temp_path(const fs::path& target)
{
    fs::path temp = target;
    temp.replace_extension("json.tmp");
    return temp;
}

// ---- The atomic write ---------------------------------------------------------------------

namespace {

// A write that fails once the file is open removes it: a full disk keeps no half-written copy
// that only takes the space a later save needs.
util::Status write_and_sync(const fs::path& path, std::string_view bytes)
{
    auto opened = util::open_for_writing(path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const int fd = *opened;
    // Takes the error number as an argument, since close and unlink may overwrite errno before the
    // error is built.
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(path.c_str());
        return util::fail_errno(err);
    };
    std::size_t written = 0;
    // A write may take only part of the bytes, so each round goes on from `written`; one
    // interrupted by a signal is simply tried again.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // Synced before the rename, so a crash never leaves a renamed but empty state.json.
    if (::fsync(fd) != 0) return abandon(errno);
    // Closing can still report a failed write. The shared cleanup isn't used here because it would
    // close the descriptor a second time, when its number may already belong to another file.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        return util::fail_errno(err);
    }
    return {};
}

// Syncing the file doesn't make its new name lasting; the folder needs its own sync. Errors are
// ignored, as the new file is already in place. An empty folder comes from a target without a
// parent and means the current directory.
void sync_folder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

// The target isn't touched before the rename, so a failure up to there leaves the old contents
// whole. Calls for the same target must not overlap, since they would share one temporary file.
util::Status write_atomic(const fs::path& target, std::string_view bytes)
{
    const fs::path temp = temp_path(target);
    if (auto written = write_and_sync(temp, bytes); !written) {
        return std::unexpected(std::move(written.error()).context(fmt::format("writing {}", temp.string())));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        // Kept before the unlink, which may change errno.
        const int err = errno;
        ::unlink(temp.c_str());
        return std::unexpected(
            util::Error::from_errno(err, fmt::format("moving {} to {}", temp.string(), target.string())));
    }
    sync_folder(target.parent_path());
    return {};
}

// ---- The records' readers -----------------------------------------------------------------

const json::Record<Installed>& installed_reader()
{
    // Built on first use and then shared, so the strict reader and the salvaging judge an entry by
    // the same rules.
    static const json::Record<Installed> reader{"struct Installed", {
        json::required("version", &Installed::version),
        json::required("path", &Installed::path, json::custom<fs::path>([](json::Cursor& cursor) -> util::Result<fs::path> {
            // Any text is accepted as a path; whether something is there is only looked at later,
            // in update_available.
            auto text = cursor.text();
            if (!text) return std::unexpected(text.error());
            return fs::path(std::move(*text));
        })),
    }, json::Form::ObjectOnly};
    return reader;
}

const json::Record<PlayTime>& playtime_reader()
{
    static const json::Record<PlayTime> reader{"struct PlayTime", {
        json::required("total_secs", &PlayTime::total_secs),
        json::required("last_played", &PlayTime::last_played),
    }, json::Form::ObjectOnly};
    return reader;
}

const json::Record<PlayedSession>& played_session_reader()
{
    static const json::Record<PlayedSession> reader{"struct PlayedSession", {
        json::required("id", &PlayedSession::id),
        json::required("app", &PlayedSession::app),
        json::required("started_at", &PlayedSession::started_at),
        json::required("ended_at", &PlayedSession::ended_at),
    }, json::Form::ObjectOnly};
    return reader;
}

// ---- History intervals --------------------------------------------------------------------

namespace {

// Empty text is refused too, which is how parse_decimal turns down a lone sign.
bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optional sign (which ones: `signs`), then ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_decimal(std::string_view text, std::string_view signs)
{
    bool negative = false;
    // At most one sign is taken off, so `--5` fails the digit check. A start allows only `-` and a
    // duration both signs.
    if (!text.empty() && signs.find(text.front()) != std::string_view::npos) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!all_digits(text)) return std::nullopt;
    // Parsed with its sign so that the most negative value fits.
    const std::string number = negative ? "-" + std::string(text) : std::string(text);
    std::int64_t value = 0;
    // std::from_chars accepts no plus sign, hence its removal above. It also reports a value out
    // of range: 9223372036854775808, one more than fits, gives none.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

// The tokens are views into `text`, which must outlive them. The text is walked by code point, so
// a multi-byte space is recognised whole. `start` is npos between tokens, so a run of spaces
// yields no empty token: `10+5  20+3` gives two.
std::vector<std::string_view> split_whitespace(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    std::size_t start = std::string_view::npos;
    while (pos < text.size()) {
        const std::size_t here = pos;
        const char32_t cp = util::decode_utf8(text, pos);
        if (util::is_whitespace(cp)) {
            if (start != std::string_view::npos) tokens.push_back(text.substr(start, here - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = here;
        }
    }
    if (start != std::string_view::npos) tokens.push_back(text.substr(start));
    return tokens;
}

std::int64_t history_clock()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The app's intervals, each held to the time that has really passed (bound_interval); what had
// to be cut or dropped is told once per app on stderr.
std::vector<Interval> intervals_from_text(std::string_view text, const std::string& app)
{
    // Read once, so that all of an app's intervals are held to the same moment.
    const std::int64_t now = history_clock();
    std::vector<Interval> intervals;
    std::size_t cut = 0, dropped = 0;
    for (std::string_view token : split_whitespace(text)) {
        auto interval = parse_interval(token);
        // An unreadable token is passed over without being counted, as the warning below is about
        // times only.
        if (!interval) continue;
        auto bounded = bound_interval(*interval, now);
        if (!bounded) ++dropped;
        else if (*bounded != *interval) ++cut;
        if (bounded) intervals.push_back(*bounded);
    }
    if (cut + dropped > 0)
        std::fprintf(stderr, "warning: the play history of %s holds times that haven't happened yet; %zu %s cut at now, %zu dropped\n",
                     app.c_str(), cut, cut == 1 ? "interval" : "intervals", dropped);
    // Sorted after the bounding, because cutting an end can change the order. Overlapping
    // intervals stay separate.
    std::sort(intervals.begin(), intervals.end());
    return intervals;
}

void put_history_text(History& history, const std::string& app, std::string_view text)
{
    // An app whose text yields no interval gets no entry, so reading leaves no empty lists in the
    // history.
    auto intervals = intervals_from_text(text, app);
    if (intervals.empty()) history.erase(app);
    else history.insert_or_assign(app, std::move(intervals));
}

util::Result<History> history_from_texts(const std::map<std::string, std::string>& texts)
{
    History history;
    for (const auto& [app, text] : texts) put_history_text(history, app, text);
    return history;
}

const json::CustomReader<History>& history_reader()
{
    static const json::CustomReader<History> reader = json::custom<History>(
        [](json::Cursor& cursor) -> util::Result<History> {
            // A value that isn't text fails the whole history here, while a bad token inside a
            // text is merely skipped. Salvaging reads the apps one by one instead.
            auto texts = json::map(json::text).read(cursor);
            if (!texts) return std::unexpected(texts.error());
            return history_from_texts(*texts);
        });
    return reader;
}

} // namespace

// Reads `start+duration` into a start and an end: `100+50` becomes {100, 150}. The split is at the
// first plus, so `100++5` is read as a signed duration and gives {100, 105}. A duration below one
// second is refused, as in `100+0` or `100+-5`, so the end is later than the start.
std::optional<Interval> parse_interval(std::string_view token)
{
    const std::size_t plus = token.find('+');
    if (plus == std::string_view::npos) return std::nullopt;
    const std::string_view start_text = token.substr(0, plus);
    const std::string_view duration_text = token.substr(plus + 1);
    if (start_text.empty() || duration_text.empty()) return std::nullopt;
    const auto start = parse_decimal(start_text, "-");
    const auto duration = parse_decimal(duration_text, "+-");
    if (!start || !duration || *duration < 1) return std::nullopt;
    std::int64_t end = 0;
    // Signed overflow is undefined in C++, so the sum is checked; a token whose end doesn't fit in
    // 64 bits is refused.
    if (__builtin_add_overflow(*start, *duration, &end)) return std::nullopt;
    return Interval{*start, end};
}

// Tolerates a clock that was set back a little. Taking a slack of 60 and a `now` of 1000 as an
// example, the limit is 1060: {900, 1050} stays as it is, {900, 1100} is cut to {900, 1000}, and
// {1010, 1100} is dropped. Past the limit the cut goes back to `now`, not to the limit.
std::optional<Interval> bound_interval(Interval interval, std::int64_t now)
{
    auto [start, end] = interval;
    std::int64_t latest = 0;
    // When `now` is so large that adding the slack overflows, the limit is `now` itself.
    if (__builtin_add_overflow(now, kHistoryClockSlack, &latest)) latest = now;
    if (start < 0 || start >= latest) return std::nullopt;
    if (end > latest) {
        // Cutting this one at `now` would leave an empty or reversed interval, so it is dropped.
        if (start >= now) return std::nullopt;
        end = now;
    }
    return Interval{start, end};
}

// The counterpart of parse_interval: {100, 150} and {200, 230} become `100+50 200+30`, which
// split_whitespace takes apart again. An empty list gives empty text.
std::string format_intervals(const std::vector<Interval>& intervals)
{
    std::string out;
    for (const auto& [start, end] : intervals) {
        if (!out.empty()) out += ' ';
        // The difference is taken unsigned: a recorder's interval always fits, and a wrapped
        // one is still written as the same 64-bit pattern instead of overflowing.
        const auto duration = static_cast<std::int64_t>(static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start));
        out += fmt::format("{}+{}", start, duration);
    }
    return out;
}

// Uses the state file's own history reader, so the intervals are bounded by the current time and
// sorted here as well.
util::Result<History> read_history(const json::Value& value)
{
    return json::read_buffered(value, history_reader());
}

// An app with an empty list is still written, as empty text; it disappears when the history is
// read again.
json::Value write_history(const History& history)
{
    json::Value::Object entries;
    for (const auto& [app, intervals] : history) entries.emplace_back(app, format_intervals(intervals));
    return json::Value(std::move(entries));
}

// ---- Reading State ------------------------------------------------------------------------

namespace {

template <class Map>
auto text_map()
{
    return json::map<Map>(json::text);
}

const json::Record<State>& state_reader()
{
    using TextMap = std::unordered_map<std::string, std::string>;
    // Only `installed` is required, so a file without it fails the strict reading. The other keys
    // may be missing, which serialize relies on when it leaves them out. A new field needs its
    // place here, in salvage_field and in serialize, under the same key in all three.
    static const json::Record<State> reader{"struct State", {
        json::required("installed", &State::installed,
                       json::map<std::unordered_map<std::string, Installed>>(installed_reader())),
        json::defaulted("hide_presence", &State::hide_presence),
        json::defaulted("hide_friend_popups", &State::hide_friend_popups),
        json::defaulted("pinned", &State::pinned, text_map<TextMap>()),
        json::defaulted("announced", &State::announced, text_map<TextMap>()),
        json::defaulted("playtime", &State::playtime,
                        json::map<std::unordered_map<std::string, PlayTime>>(playtime_reader())),
        json::defaulted("history", &State::history, history_reader()),
        json::defaulted("pending_sessions", &State::pending_sessions, json::list(played_session_reader())),
        json::optional_defaulted("whats_new", &State::whats_new, whatsnew::seen_reader()),
        json::defaulted("favorites", &State::favorites),
        json::defaulted("friends_open", &State::friends_open),
        json::defaulted("dnd", &State::dnd, dnd::settings_reader()),
        json::optional_defaulted("unused_days", &State::unused_days),
        json::defaulted("store_sort", &State::store_sort, discover::store_sort_reader()),
        json::defaulted("patch_notes_seen", &State::patch_notes_seen, text_map<TextMap>()),
        json::optional_defaulted("ui_volume", &State::ui_volume),
        json::defaulted("ui_muted", &State::ui_muted),
        json::defaulted("hq", &State::hq, social::seen_reader()),
        json::defaulted("input", &State::input, controllers::input_prefs_reader()),
    }, json::Form::ObjectOnly};
    return reader;
}

// Salvaging: each field, and each entry of the maps and lists, is read on its own; what fails
// keeps its default. Of a key given twice the last readable value counts.

template <class R, class Out>
void take(const json::Value& value, const R& reader, Out& out)
{
    // Assigned only after a successful reading, so a broken value leaves `out` as it was.
    if (auto read = json::read_buffered(value, reader)) out = std::move(*read);
}

// A broken entry costs only itself, and a value that isn't an object changes nothing. Entries are
// put over those already in the map.
template <class R, class Map>
void take_entries(const json::Value& value, const R& reader, Map& out)
{
    const auto* entries = value.as_object();
    if (!entries) return;
    for (const auto& [key, item] : *entries) {
        if (auto read = json::read_buffered(item, reader)) out.insert_or_assign(key, std::move(*read));
    }
}

// Passes on the readable elements but clears nothing. Callers empty their list first, and only
// when the value is an array, so a repeated key replaces the list while a value of another kind
// leaves it alone.
template <class R, class Add>
void take_elements(const json::Value& value, const R& reader, Add add)
{
    const auto* items = value.as_array();
    if (!items) return;
    for (const auto& item : *items) {
        if (auto read = json::read_buffered(item, reader)) add(std::move(*read));
    }
}

// The HQ marks: the post mark and each poll id on their own, so that a broken post mark
// keeps the polls seen and one bad poll id the others.
void salvage_hq(const json::Value& value, social::Seen& seen)
{
    const auto* entries = value.as_object();
    if (!entries) {
        // Without an object there are no parts to read one by one, so the reader gets the value
        // whole.
        take(value, social::seen_reader(), seen);
        return;
    }
    for (const auto& [key, item] : *entries) {
        if (key == "post") {
            take(item, json::nullable(social::post_mark_reader()), seen.post);
        } else if (key == "polls") {
            if (item.as_array()) seen.polls.clear();
            take_elements(item, json::i64, [&](std::int64_t poll) { seen.polls.insert(poll); });
        }
    }
}

// Handles one key of the file at a time; an unknown key is passed over. A field known to
// state_reader but missing here would fall back to its default whenever a file has to be salvaged.
void salvage_field(State& state, const std::string& key, const json::Value& value)
{
    if (key == "installed") take_entries(value, installed_reader(), state.installed);
    else if (key == "hide_presence") take(value, json::boolean, state.hide_presence);
    else if (key == "hide_friend_popups") take(value, json::boolean, state.hide_friend_popups);
    else if (key == "pinned") take_entries(value, json::text, state.pinned);
    else if (key == "announced") take_entries(value, json::text, state.announced);
    else if (key == "playtime") take_entries(value, playtime_reader(), state.playtime);
    else if (key == "history") {
        if (const auto* entries = value.as_object()) {
            for (const auto& [app, text] : *entries) {
                // A value that isn't text loses only this app's history. The texts that are read
                // still go through the time check.
                if (const std::string* intervals = text.as_string()) put_history_text(state.history, app, *intervals);
            }
        }
    } else if (key == "pending_sessions") {
        if (value.as_array()) state.pending_sessions.clear();
        take_elements(value, played_session_reader(),
                      [&](PlayedSession session) { state.pending_sessions.push_back(std::move(session)); });
    } else if (key == "whats_new") take(value, json::nullable(whatsnew::seen_reader()), state.whats_new);
    else if (key == "favorites") {
        if (value.as_array()) state.favorites.clear();
        take_elements(value, json::text, [&](std::string id) { state.favorites.insert(std::move(id)); });
    } else if (key == "friends_open") take(value, json::boolean, state.friends_open);
    else if (key == "dnd") take(value, dnd::settings_reader(), state.dnd);
    else if (key == "unused_days") take(value, json::nullable(json::u32), state.unused_days);
    else if (key == "store_sort") take(value, discover::store_sort_reader(), state.store_sort);
    else if (key == "patch_notes_seen") take_entries(value, json::text, state.patch_notes_seen);
    else if (key == "ui_volume") take(value, json::nullable(json::u8), state.ui_volume);
    else if (key == "ui_muted") take(value, json::boolean, state.ui_muted);
    else if (key == "hq") salvage_hq(value, state.hq);
    else if (key == "input") state.input = controllers::salvage_input_prefs(value);
}

} // namespace

util::Result<State> State::parse(std::string_view text) { return json::read(text, state_reader()); }

// Needs text that parses as JSON: a file cut off in the middle fails here, and the caller falls
// back to the defaults. Once there is an object it succeeds, even if no field in it could be read.
util::Result<State> State::salvage(std::string_view text)
{
    auto document = json::read(text, json::any);
    if (!document) return std::unexpected(document.error());
    const auto* entries = document->as_object();
    if (!entries) return util::fail("the file holds no JSON object");
    State state;
    for (const auto& [key, value] : *entries) salvage_field(state, key, value);
    return state;
}

// ---- Loading ------------------------------------------------------------------------------

namespace {

std::int64_t unix_now()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Moves the file to "{name}.bad-{seconds}" without replacing an earlier copy of the same second.
util::Result<fs::path> move_aside(const fs::path& path, std::int64_t now)
{
    // The plain name is tried first, then numbers from 1 to 99: `state.json` moved at second 1000
    // becomes `state.json.bad-1000`, or `state.json.bad-1000-1` if that is taken.
    const std::string base = fmt::format("{}.bad-{}", path.filename().string(), now);
    for (int n = 0; n < 100; ++n) {
        const fs::path bad = path.parent_path() / (n == 0 ? base : fmt::format("{}-{}", base, n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, bad.c_str(), RENAME_NOREPLACE) == 0) return bad;
        if (errno == EEXIST) continue;
        // Only these two errors can mean that the flag or the call isn't supported. Others end the
        // attempt, as a different name isn't expected to help.
        if (errno != EINVAL && errno != ENOSYS) return util::fail_errno(errno);
        // A file system without the no-replace flag: check first, then move.
        std::error_code ec;
        // Looks at the name itself without following a link, so a link that points nowhere counts
        // as taken.
        if (fs::symlink_status(bad, ec).type() != fs::file_type::not_found) continue;
        if (::rename(path.c_str(), bad.c_str()) == 0) return bad;
        return util::fail_errno(errno);
    }
    return util::fail("every name for the copy is taken");
}

} // namespace

State State::load() { return load_from(state_path()); }

State State::load_from(const fs::path& path) { return load_from(path, unix_now()); }

namespace {

// The state of a file, strictly read, else what still reads of it; `problem` says why the strict
// reading failed. None with an empty problem: there is no file.
struct Reading {
    std::optional<State> state;
    // Set only together with `state`, which is why callers take the state from a strict reading
    // without checking it.
    bool strict = false;
    util::Error problem;
};

Reading read_state(const fs::path& path)
{
    Reading r;
    std::error_code ec;
    // A missing file counts as a strict reading of the defaults, so a first start gives no warning
    // and moves nothing. A link that points nowhere isn't missing: it goes on to read_file.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
        r.state = State{};
        r.strict = true;
        return r;
    }
    if (auto text = util::read_file(path); !text) {
        r.problem = std::move(text.error());
    } else if (auto state = State::parse(*text)) {
        r.state = std::move(*state);
        r.strict = true;
    } else {
        // Keeps the strict reader's error even when salvaging works, so the warning can say what
        // was wrong with the file.
        r.problem = std::move(state.error());
        if (auto salvaged = State::salvage(*text)) r.state = std::move(*salvaged);
    }
    return r;
}

} // namespace

// `now` only names the copy that is moved aside; the history is held to the clock read in
// intervals_from_text.
State State::load_from(const fs::path& path, std::int64_t now)
{
    Reading r = read_state(path);
    if (r.strict) return std::move(*r.state);

    // The broken file is kept aside so that the next save cannot destroy what it held; what still
    // reads is written back at once, so it is there at the next start whatever happens meanwhile.
    const std::string kept_text = r.state ? "kept what could still be read from it" : "started from the defaults";
    if (auto bad = move_aside(path, now)) {
        std::string written;
        // Written back only after the broken file has been moved, since saving replaces whatever
        // is at `path`. If the move failed, nothing is written here. With no salvaged state there
        // is nothing to write, and the file stays absent until the next save.
        if (r.state) {
            if (auto saved = r.state->save_to(path); !saved)
                written = fmt::format(" (writing it back failed: {})", saved.error().to_string());
        }
        std::fprintf(stderr, "warning: %s couldn't be read (%s); moved it to %s and %s%s\n", path.c_str(),
                     r.problem.to_string().c_str(), bad->c_str(), kept_text.c_str(), written.c_str());
    } else {
        std::fprintf(stderr, "warning: %s couldn't be read (%s) nor moved aside (%s); %s\n", path.c_str(),
                     r.problem.to_string().c_str(), bad.error().to_string().c_str(), kept_text.c_str());
    }
    return r.state ? std::move(*r.state) : State{};
}

State State::read_only() { return read_only_from(state_path()); }

// Reads by the same steps as load_from, but a file with problems is neither moved nor rewritten,
// so the disk stays as it was.
State State::read_only_from(const fs::path& path)
{
    Reading r = read_state(path);
    if (r.strict) return std::move(*r.state);
    std::fprintf(stderr, "warning: %s couldn't be read (%s); left it untouched and %s\n", path.c_str(),
                 r.problem.to_string().c_str(),
                 r.state ? "used what could still be read from it" : "used the defaults");
    return r.state ? std::move(*r.state) : State{};
}

// ---- Writing ------------------------------------------------------------------------------

namespace {

template <class Map>
void write_text_map(json::Writer& out, std::string_view key, const Map& map)
{
    if (map.empty()) return;
    out.key(key).begin_object();
    for (const auto& [app, text] : map) out.member(app, text);
    out.end_object();
}

} // namespace

// `installed` is written even when empty, because the strict reader requires it. The other fields
// are left out when they hold nothing to keep, and the reader then fills in their defaults. Keys
// and shapes have to match state_reader, or the next load ends up salvaging.
util::Result<std::string> State::serialize() const
{
    json::Writer out(json::Writer::Style::Pretty);
    out.begin_object();

    out.key("installed").begin_object();
    for (const auto& [app, entry] : installed) {
        out.key(app).begin_object();
        out.member("version", entry.version);
        out.member("path", entry.path.native()); // a path that is not UTF-8 fails finish()
        out.end_object();
    }
    out.end_object();

    if (hide_presence) out.member("hide_presence", true);
    if (hide_friend_popups) out.member("hide_friend_popups", true);
    write_text_map(out, "pinned", pinned);
    write_text_map(out, "announced", announced);
    if (!playtime.empty()) {
        out.key("playtime").begin_object();
        for (const auto& [app, play] : playtime) {
            out.key(app).begin_object();
            out.member("total_secs", play.total_secs);
            out.member("last_played", play.last_played);
            out.end_object();
        }
        out.end_object();
    }
    // Lists that are all empty don't count as history, so the key is left out then.
    if (std::any_of(history.begin(), history.end(), [](const auto& entry) { return !entry.second.empty(); })) {
        out.member("history", write_history(history));
    }
    if (!pending_sessions.empty()) {
        out.key("pending_sessions").begin_array();
        for (const auto& session : pending_sessions) {
            out.begin_object();
            out.member("id", session.id);
            out.member("app", session.app);
            out.member("started_at", session.started_at);
            out.member("ended_at", session.ended_at);
            out.end_object();
        }
        out.end_array();
    }
    if (whats_new) {
        out.key("whats_new");
        whats_new->serialize(out);
    }
    if (!favorites.empty()) {
        out.key("favorites").begin_array();
        for (const auto& id : favorites) out.value(id);
        out.end_array();
    }
    if (friends_open) out.member("friends_open", true);
    if (!dnd.is_default()) {
        out.key("dnd");
        dnd.serialize(out);
    }
    if (unused_days) out.member("unused_days", *unused_days);
    if (store_sort != discover::StoreSort::Featured) {
        out.key("store_sort");
        discover::write_store_sort(out, store_sort);
    }
    write_text_map(out, "patch_notes_seen", patch_notes_seen);
    if (ui_volume) out.member("ui_volume", *ui_volume);
    if (ui_muted) out.member("ui_muted", true);
    if (!hq.is_empty()) {
        out.key("hq");
        hq.serialize_hq(out);
    }
    if (!input.is_default()) {
        out.key("input");
        input.serialize(out);
    }

    out.end_object();
    return out.finish();
}

util::Status State::save_to(const fs::path& path) const
{
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec); // a failure shows in the write
    // Turned into text before the file is touched: a state that can't be serialized leaves the old
    // file in place.
    auto text = serialize();
    if (!text) return std::unexpected(std::move(text.error()).context("writing the launcher state"));
    return write_atomic(path, *text);
}

// Returns nothing, so callers such as the social actions go on after a failed write. The error
// stays in `saved.failure` until a later save succeeds and clears it.
void State::save()
{
    std::error_code ec;
    fs::create_directories(data_folder(), ec);
    if (auto written = save_to(state_path()); written) saved.failure.reset();
    else saved.failure = std::move(written.error());
}

// ---- Queries and updates ------------------------------------------------------------------

bool State::remember_version(const std::string& app, const std::string& version)
{
    auto found = announced.find(app);
    // True is returned only for a version that differs from the one remembered for the app, so
    // asking twice with the same version gives true, then false. The change is in memory until the
    // state is saved.
    if (found != announced.end() && found->second == version) return false;
    announced.insert_or_assign(app, version);
    return true;
}

// Versions are compared for equality, not order, so any newest build that differs from the
// installed one counts, even one with a lower number. A pin turns this off for the app, whichever
// version it names.
bool State::update_available(const std::string& app, const std::optional<gitlab::Build>& newest) const
{
    auto entry = installed.find(app);
    if (entry == installed.end()) return false;
    if (!newest) return false;
    struct stat info{};
    if (::stat(entry->second.path.c_str(), &info) != 0) return false; // a removed install never updates
    if (newest->version == entry->second.version) return false;
    return !pinned.contains(app);
}

// Choosing the newest version removes the pin, and so does any choice while the newest is unknown.
// With 3 as the newest, choosing 2 pins the app at 2 and stops update_available from offering 3;
// choosing 3 lifts that again.
void State::update_pin(const std::string& app, const std::string& version, const std::optional<gitlab::Build>& newest)
{
    if (!newest || newest->version == version) pinned.erase(app);
    else pinned.insert_or_assign(app, version);
}

} // namespace launcher
