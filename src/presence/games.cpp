/*
 * Starts game processes, follows each until it ends, and raises a game's window. launch_game
 * builds the command with game_command, spawns it, records the launch under a new session number
 * and hands the child to a background job running watch_game. That number keys both the open
 * session and the process entry, so a watcher closes just its own launch even when the same app
 * runs twice. Both functions change the shared record through with_record. focus_game_window
 * stands apart and relies on outside window tools.
 */
#include "presence/games.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <limits>
#include <sstream>

#include <fmt/format.h>

#include "util/text.hpp"
#include "util/job.hpp"

namespace launcher {

namespace {

std::int64_t unix_now()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Clamped so that a clock before 1970 gives 0 rather than a negative time.
    return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// A whole decimal number as Rust-style parsing reads it: digits, with one leading "+" allowed.
std::optional<std::uint64_t> parse_unsigned(std::string_view text)
{
    // from_chars accepts no plus sign, so one is dropped here; "+" alone is then empty and
    // refused.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end must be reached as well: "12x" parses as 12 but stops early. A value too big for 64
    // bits sets ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Splits at runs of white space, so padding yields no empty fields. The views point into `line`,
// which must outlive them.
std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t start = pos;
        while (start < line.size()) {
            // A trial position: decode_utf8 advances it, and it is kept only when the character
            // belongs to the run being skipped.
            std::size_t next = start;
            if (!util::is_whitespace(util::decode_utf8(line, next))) break;
            start = next;
        }
        if (start >= line.size()) break;
        std::size_t end = start;
        while (end < line.size()) {
            std::size_t next = end;
            if (util::is_whitespace(util::decode_utf8(line, next))) break;
            end = next;
        }
        out.push_back(line.substr(start, end - start));
        pos = end;
    }
    return out;
}

// False also when the program can't be started, as when the tool isn't installed, or can't be
// waited for.
bool exits_zero(platform::Command command)
{
    auto child = command.stdin_null().stdout_null().stderr_null().spawn();
    if (!child) return false;
    auto status = child->wait();
    return status && *status == 0;
}

} // namespace

platform::Command game_command(const LaunchSpec& spec)
{
    platform::Command command = platform::command(spec.program.string());
    command.args(spec.args);
    for (const auto& [name, value] : spec.env) command.env(name, value);
    // Names the launch set itself are spared, since removing them would undo the loop above; the
    // others would otherwise be inherited from the launcher's environment.
    for (const char* name : game_variables) {
        const bool set_here =
            std::any_of(spec.env.begin(), spec.env.end(), [&](const auto& entry) { return entry.first == name; });
        if (!set_here) command.env_remove(name);
    }
    if (spec.working_dir) command.current_dir(*spec.working_dir);
    command.new_process_group();
    return command;
}

std::optional<std::string> bundle_path(const LaunchSpec& spec)
{
    if (spec.program != std::filesystem::path("open")) return std::nullopt;
    if (spec.args.size() < 2 || spec.args[0] != "-W") return std::nullopt;
    return spec.args[1];
}

util::Status launch_game(const presence::PresenceState& presence, const std::string& app, const LaunchSpec& spec)
{
    auto child = game_command(spec).spawn();
    if (!child) return std::unexpected(child.error());
    const std::int64_t started_at = unix_now();
    const auto bundle = bundle_path(spec);
    const auto pid = static_cast<std::int32_t>(child->pid());
    // The count, the session and the process entry are stored in one with_record call and before
    // the watcher starts, because the watcher looks them up by the number returned here.
    const std::uint64_t session = presence.with_record([&](presence::PresenceRecord& r) {
        r.running[app] += 1;
        const std::uint64_t number = r.next_session++;
        r.open_sessions[number] = presence::OpenSession{app, started_at, presence::Clock::now()};
        r.processes[number] = presence::GameProcess{app, bundle, pid, false};
        return number;
    });
    presence.wake_announcer();
    // Waits for the game to end, however long it runs: the launcher's exit doesn't wait for it.
    util::start_job(
        "watching " + app,
        [presence, app, session, child = std::make_shared<platform::Child>(std::move(*child))]() mutable {
            presence::watch_game(presence, app, session, std::move(*child));
        },
        util::JobOptions{.joined_at_exit = false});
    return {};
}

bool focus_game_window(std::int32_t pid)
{
    // This also keeps the cast to unsigned further down from turning a negative pid into a huge
    // number.
    if (pid <= 0) return false;
    const std::string id = std::to_string(pid);
    if (exits_zero(platform::command("xdotool").args({"search", "--onlyvisible", "--pid", id, "windowactivate"})))
        return true;

    auto listing = platform::command("wmctrl").arg("-lp").stdin_null().stderr_null().output();
    if (!listing || listing->status != 0) return false;
    const std::string text = util::to_valid_utf8(listing->out);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.ends_with('\r')) line.pop_back();
        const auto columns = fields(line);
        // wmctrl -lp prints window id, desktop and process id first, so column 2 is the pid to
        // compare and column 0 the window to raise. Shorter lines are skipped.
        if (columns.size() < 3) continue;
        const auto window_pid = parse_unsigned(columns[2]);
        if (!window_pid || *window_pid != static_cast<std::uint64_t>(pid)) continue;
        // Only the first listed window of the process is tried, and its outcome is the answer.
        return exits_zero(platform::command("wmctrl").args({"-i", "-a", std::string(columns[0])}));
    }
    return false;
}

} // namespace launcher

namespace presence {

void watch_game(const PresenceState& state, std::string app, std::uint64_t session, platform::Child child)
{
    // Exceptions are reported here and go no further, as nobody waits for this function's result.
    try {
        (void)child.wait(); // a failed wait counts as the end of the game
        // Taken right after the wait, so that time spent getting at the record doesn't lengthen
        // the session.
        const auto now = Clock::now();
        state.with_record([&](PresenceRecord& r) {
            r.processes.erase(session);
            auto open = r.open_sessions.find(session);
            // Absent when take_all_sessions already recorded it at window close.
            if (open != r.open_sessions.end()) {
                r.finished.push_back({open->second.app, open->second.started_at, session_end(open->second, now)});
                r.open_sessions.erase(open);
            }
            auto count = r.running.find(app);
            // Copies of one app share a count: with 2 running, the first exit leaves 1 and keeps
            // the hosting entry, the second removes both. A missing count is handled like the last
            // copy.
            if (count == r.running.end() || count->second <= 1) {
                r.running.erase(app);
                r.local_hosting.erase(app);
            } else {
                count->second -= 1;
            }
        });
        state.gui().request_repaint();
    } catch (const std::exception& e) {
        fmt::print(stderr, "watching {}: {}\n", app, e.what());
    } catch (...) {
        fmt::print(stderr, "watching {} failed\n", app);
    }
}

} // namespace presence
