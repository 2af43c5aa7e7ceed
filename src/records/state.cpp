#include "records/state.hpp"

// Sections: folders; the atomic write; the records' readers; history intervals; the fields of
// state.json (one table that reading, salvaging and writing share); reading State (strict and
// salvaging); loading with the move-aside; writing State; queries and updates.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <concepts>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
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
    return fs::path(".") / "ovra-launcher";
}

fs::path data_folder()
{
    // Taken as raw bytes: a folder name need not be UTF-8.
    const char* value = std::getenv("OVRA_LAUNCHER_DATA");
    if (value && value[0] != '\0') return fs::path(value);
    return data_dir();
}

fs::path state_path() { return data_folder() / "state.json"; }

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
    auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(path.c_str());
        return util::fail_errno(err);
    };
    std::size_t written = 0;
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
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        return util::fail_errno(err);
    }
    return {};
}

void sync_folder(const fs::path& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

util::Status write_atomic(const fs::path& target, std::string_view bytes)
{
    const fs::path temp = temp_path(target);
    if (auto written = write_and_sync(temp, bytes); !written) {
        return std::unexpected(std::move(written.error()).context(fmt::format("writing {}", temp.string())));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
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
    static const json::Record<Installed> reader{"struct Installed", {
        json::required("version", &Installed::version),
        json::required("path", &Installed::path, json::custom<fs::path>([](json::Cursor& cursor) -> util::Result<fs::path> {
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

bool all_digits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An optional sign (which ones: `signs`), then ASCII digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_decimal(std::string_view text, std::string_view signs)
{
    bool negative = false;
    if (!text.empty() && signs.find(text.front()) != std::string_view::npos) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (!all_digits(text)) return std::nullopt;
    // Parsed with its sign so that the most negative value fits.
    const std::string number = negative ? "-" + std::string(text) : std::string(text);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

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
    const std::int64_t now = history_clock();
    std::vector<Interval> intervals;
    std::size_t cut = 0, dropped = 0;
    for (std::string_view token : split_whitespace(text)) {
        auto interval = parse_interval(token);
        if (!interval) continue;
        auto bounded = bound_interval(*interval, now);
        if (!bounded) ++dropped;
        else if (*bounded != *interval) ++cut;
        if (bounded) intervals.push_back(*bounded);
    }
    if (cut + dropped > 0)
        std::fprintf(stderr, "warning: the play history of %s holds times that haven't happened yet; %zu %s cut at now, %zu dropped\n",
                     app.c_str(), cut, cut == 1 ? "interval" : "intervals", dropped);
    std::sort(intervals.begin(), intervals.end());
    return intervals;
}

void put_history_text(History& history, const std::string& app, std::string_view text)
{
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
            auto texts = json::map(json::text).read(cursor);
            if (!texts) return std::unexpected(texts.error());
            return history_from_texts(*texts);
        });
    return reader;
}

} // namespace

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
    if (__builtin_add_overflow(*start, *duration, &end)) return std::nullopt;
    return Interval{*start, end};
}

std::optional<Interval> bound_interval(Interval interval, std::int64_t now)
{
    auto [start, end] = interval;
    std::int64_t latest = 0;
    if (__builtin_add_overflow(now, kHistoryClockSlack, &latest)) latest = now;
    if (start < 0 || start >= latest) return std::nullopt;
    if (end > latest) {
        if (start >= now) return std::nullopt;
        end = now;
    }
    return Interval{start, end};
}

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

util::Result<History> read_history(const json::Value& value)
{
    return json::read_buffered(value, history_reader());
}

json::Value write_history(const History& history)
{
    json::Value::Object entries;
    for (const auto& [app, intervals] : history) entries.emplace_back(app, format_intervals(intervals));
    return json::Value(std::move(entries));
}

// ---- The fields of state.json -------------------------------------------------------------

namespace {

// State's own records as the file holds them, beside their readers above.
void put(json::Writer& out, const Installed& entry)
{
    out.begin_object();
    out.member("version", entry.version);
    out.member("path", entry.path.native()); // a path that is not UTF-8 fails finish()
    out.end_object();
}

void put(json::Writer& out, const PlayTime& play)
{
    out.begin_object();
    out.member("total_secs", play.total_secs);
    out.member("last_played", play.last_played);
    out.end_object();
}

void put(json::Writer& out, const PlayedSession& session)
{
    out.begin_object();
    out.member("id", session.id);
    out.member("app", session.app);
    out.member("started_at", session.started_at);
    out.member("ended_at", session.ended_at);
    out.end_object();
}

// The values of other folders whose written form is not the usual one.
void put(json::Writer& out, discover::StoreSort sort) { discover::write_store_sort(out, sort); }
void put(json::Writer& out, const social::Seen& seen) { seen.serialize_hq(out); }
void put(json::Writer& out, const History& history) { out.value(write_history(history)); }

template <class T> inline constexpr bool is_optional = false;
template <class T> inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
concept TextKeyed = requires { typename T::mapped_type; } && std::same_as<typename T::key_type, std::string>;

// Any other value: a record that writes itself, the value inside an optional, texts, flags and
// numbers as they are, a map as an object and a list or set as an array of their values.
template <class V>
void put(json::Writer& out, const V& value)
{
    if constexpr (requires { value.serialize(out); }) {
        value.serialize(out);
    } else if constexpr (is_optional<V>) {
        put(out, *value);
    } else if constexpr (std::is_arithmetic_v<V> || std::is_convertible_v<const V&, std::string_view>) {
        out.value(value);
    } else if constexpr (TextKeyed<V>) {
        out.begin_object();
        for (const auto& [key, item] : value) {
            out.key(key);
            put(out, item);
        }
        out.end_object();
    } else {
        out.begin_array();
        for (const auto& item : value) put(out, item);
        out.end_array();
    }
}

const State& defaults()
{
    static const State state;
    return state;
}

// One field of the file. Its key and strict reading are the json layer's field; `salvage` reads
// the field's value on its own from a file the strict reading refuses (none: the value read
// alone, one that fails keeps what the field held); `write` writes the key and value, or nothing
// for a field at its in-class default.
struct StateField {
    json::Field<State> strict;
    std::function<void(const json::Value&, State&)> salvage;
    std::function<void(json::Writer&, const State&)> write;
};

// What a field does other than the usual.
template <class M>
struct Rules {
    void (*salvage)(const json::Value&, M&) = nullptr; // none: the value read alone
    bool (*written)(const M&) = nullptr;               // none: unless at the in-class default
};

template <class M>
std::function<void(json::Writer&, const State&)> writer(std::string key, M State::*member, bool always, Rules<M> rules)
{
    return [key = std::move(key), member, always, rules](json::Writer& out, const State& state) {
        const M& value = state.*member;
        const bool at_default = rules.written ? !rules.written(value) : value == defaults().*member;
        if (at_default && !always) return;
        out.key(key);
        put(out, value);
    };
}

// A field read and salvaged as one value (null or absent: none for an optional member, else the
// in-class default).
template <class M, json::Reader R>
StateField whole(std::string key, M State::*member, R reader, Rules<M> rules = {})
{
    auto strict = [&] {
        if constexpr (is_optional<M>) return json::optional_defaulted(key, member, std::move(reader));
        else return json::defaulted(key, member, std::move(reader));
    }();
    std::function<void(const json::Value&, State&)> salvage;
    if (rules.salvage) {
        salvage = [member, fn = rules.salvage](const json::Value& value, State& state) { fn(value, state.*member); };
    }
    return {std::move(strict), std::move(salvage), writer(std::move(key), member, false, rules)};
}

template <class M>
StateField whole(std::string key, M State::*member)
{
    if constexpr (is_optional<M>) return whole(std::move(key), member, json::reader_for<typename M::value_type>());
    else return whole(std::move(key), member, json::reader_for<M>());
}

// A map, list or set whose entries `element` reads. Salvaging reads each entry on its own: an
// entry that fails is dropped and the others kept. A required field is always written.
template <class M, json::Reader R>
StateField each(std::string key, M State::*member, R element, json::Presence presence = json::Presence::Defaulted)
{
    auto reader = [&] {
        if constexpr (TextKeyed<M>) return json::map<M>(element);
        else if constexpr (requires(M m, typename M::value_type v) { m.push_back(v); }) return json::list(element);
        else return json::set(element);
    }();
    const bool required = presence == json::Presence::Required;
    auto strict =
        required ? json::required(key, member, std::move(reader)) : json::defaulted(key, member, std::move(reader));
    auto salvage = [member, element = std::move(element)](const json::Value& value, State& state) {
        M& out = state.*member;
        if constexpr (TextKeyed<M>) {
            const auto* entries = value.as_object();
            if (!entries) return;
            for (const auto& [name, item] : *entries) {
                if (auto read = json::read_buffered(item, element)) out.insert_or_assign(name, std::move(*read));
            }
        } else {
            const auto* items = value.as_array();
            if (!items) return;
            out.clear();
            for (const auto& item : *items) {
                auto read = json::read_buffered(item, element);
                if (!read) continue;
                if constexpr (requires { out.push_back(std::move(*read)); }) out.push_back(std::move(*read));
                else out.insert(std::move(*read));
            }
        }
    };
    return {std::move(strict), std::move(salvage), writer(std::move(key), member, required, Rules<M>{})};
}

// The value read alone by the field's strict reading, null standing for none where it may.
void read_alone(const json::Field<State>& field, const json::Value& value, State& state)
{
    if ((field.presence == json::Presence::Optional || field.presence == json::Presence::OptionalDefaulted) &&
        value.is_null()) {
        field.clear(state);
        return;
    }
    json::Cursor cursor = json::Cursor::over(value);
    (void)field.read(cursor, state); // a value that fails keeps what the field held
}

void salvage_history(const json::Value& value, History& history)
{
    const auto* entries = value.as_object();
    if (!entries) return;
    for (const auto& [app, text] : *entries) {
        if (const std::string* intervals = text.as_string()) put_history_text(history, app, *intervals);
    }
}

// The HQ marks: the post mark and each poll id on their own, so that a broken post mark
// keeps the polls seen and one bad poll id the others.
void salvage_hq(const json::Value& value, social::Seen& seen)
{
    const auto* entries = value.as_object();
    if (!entries) {
        if (auto read = json::read_buffered(value, social::seen_reader())) seen = std::move(*read);
        return;
    }
    for (const auto& [key, item] : *entries) {
        if (key == "post") {
            if (auto read = json::read_buffered(item, json::nullable(social::post_mark_reader()))) seen.post = *read;
        } else if (key == "polls") {
            const auto* polls = item.as_array();
            if (!polls) continue;
            seen.polls.clear();
            for (const auto& poll : *polls) {
                if (auto read = json::read_buffered(poll, json::i64)) seen.polls.insert(*read);
            }
        }
    }
}

// Each field of the file once, in the order it is written. A new field needs its line here and
// its member, with its in-class default, in State.
const std::vector<StateField>& state_fields()
{
    static const std::vector<StateField> fields{
        each("installed", &State::installed, installed_reader(), json::Presence::Required),
        whole("hide_presence", &State::hide_presence),
        whole("hide_friend_popups", &State::hide_friend_popups),
        each("pinned", &State::pinned, json::text),
        each("announced", &State::announced, json::text),
        each("playtime", &State::playtime, playtime_reader()),
        whole("history", &State::history, history_reader(),
              {.salvage = salvage_history,
               .written = [](const History& history) {
                   return std::any_of(history.begin(), history.end(),
                                      [](const auto& app) { return !app.second.empty(); });
               }}),
        each("pending_sessions", &State::pending_sessions, played_session_reader()),
        whole("whats_new", &State::whats_new, whatsnew::seen_reader()),
        each("favorites", &State::favorites, json::text),
        whole("friends_open", &State::friends_open),
        whole("dnd", &State::dnd, dnd::settings_reader()),
        whole("unused_days", &State::unused_days),
        whole("store_sort", &State::store_sort, discover::store_sort_reader()),
        each("patch_notes_seen", &State::patch_notes_seen, json::text),
        whole("ui_volume", &State::ui_volume),
        whole("ui_muted", &State::ui_muted),
        whole("hq", &State::hq, social::seen_reader(), {.salvage = salvage_hq}),
        whole("input", &State::input, controllers::input_prefs_reader(),
              {.salvage = [](const json::Value& value, controllers::InputPrefs& input) {
                  input = controllers::salvage_input_prefs(value);
              }}),
    };
    return fields;
}

const json::Record<State>& state_reader()
{
    static const json::Record<State> reader = [] {
        std::vector<json::Field<State>> fields;
        for (const StateField& field : state_fields()) fields.push_back(field.strict);
        return json::Record<State>("struct State", std::move(fields), json::Form::ObjectOnly);
    }();
    return reader;
}

} // namespace

// ---- Reading State ------------------------------------------------------------------------

util::Result<State> State::parse(std::string_view text) { return json::read(text, state_reader()); }

// Salvaging: each field, and each entry of the maps and lists, is read on its own; what fails
// keeps its default. Of a key given twice the last readable value counts.
util::Result<State> State::salvage(std::string_view text)
{
    auto document = json::read(text, json::any);
    if (!document) return std::unexpected(document.error());
    const auto* entries = document->as_object();
    if (!entries) return util::fail("the file holds no JSON object");
    State state;
    for (const auto& [key, value] : *entries) {
        for (const StateField& field : state_fields()) {
            if (field.strict.key != key) continue;
            if (field.salvage) field.salvage(value, state);
            else read_alone(field.strict, value, state);
        }
    }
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
    const std::string base = fmt::format("{}.bad-{}", path.filename().string(), now);
    for (int n = 0; n < 100; ++n) {
        const fs::path bad = path.parent_path() / (n == 0 ? base : fmt::format("{}-{}", base, n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, bad.c_str(), RENAME_NOREPLACE) == 0) return bad;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return util::fail_errno(errno);
        // A file system without the no-replace flag: check first, then move.
        std::error_code ec;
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
    bool strict = false;
    util::Error problem;
};

Reading read_state(const fs::path& path)
{
    Reading r;
    std::error_code ec;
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
        r.problem = std::move(state.error());
        if (auto salvaged = State::salvage(*text)) r.state = std::move(*salvaged);
    }
    return r;
}

} // namespace

State State::load_from(const fs::path& path, std::int64_t now)
{
    Reading r = read_state(path);
    if (r.strict) return std::move(*r.state);

    // The broken file is kept aside so that the next save cannot destroy what it held; what still
    // reads is written back at once, so it is there at the next start whatever happens meanwhile.
    const std::string kept_text = r.state ? "kept what could still be read from it" : "started from the defaults";
    if (auto bad = move_aside(path, now)) {
        std::string written;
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

util::Result<std::string> State::serialize() const
{
    json::Writer out(json::Writer::Style::Pretty);
    out.begin_object();
    for (const StateField& field : state_fields()) field.write(out, *this);
    out.end_object();
    return out.finish();
}

util::Status State::save_to(const fs::path& path) const
{
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec); // a failure shows in the write
    auto text = serialize();
    if (!text) return std::unexpected(std::move(text.error()).context("writing the launcher state"));
    return write_atomic(path, *text);
}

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
    if (found != announced.end() && found->second == version) return false;
    announced.insert_or_assign(app, version);
    return true;
}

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

void State::update_pin(const std::string& app, const std::string& version, const std::optional<gitlab::Build>& newest)
{
    if (!newest || newest->version == version) pinned.erase(app);
    else pinned.insert_or_assign(app, version);
}

} // namespace launcher
