/*
 * Picks one of three runs from the arguments: a command found by name, the self-check, or the
 * window, opened through the function the caller passed in. The commands share one signature, so a
 * single table can hold them, and those whose work ends in a Status go through reported, which
 * makes the exit status of it. The table is asked before the flags, so a command word in first
 * place wins over them.
 */
#include "main/entry.hpp"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "controllers/pad_reader.hpp"
#include "main/art3d_command.hpp"
#include "main/check.hpp"
#include "main/dev_user.hpp"
#include "main/self_update.hpp"
#include "main/versions_command.hpp"
#include "presence/commands.hpp"
#include "publish/publish.hpp"
#include "util/error.hpp"

namespace launcher {

namespace {

using Args = std::vector<std::string>;

int reported(const util::Status& done)
{
    if (done) return 0;
    fmt::print(stderr, "error: {}\n", done.error().to_string());
    return 1;
}

int pad_probe(const Args&)
{
    fmt::print("{}", pad::probe_report(pad::DevicePaths{}));
    return 0;
}

int versions(const Args& rest)
{
    versions_command(rest);
    return 0;
}

int publish_command(const Args& rest) { return reported(publish::run_publish(rest)); }
int release_command(const Args& rest) { return reported(publish::run_release(rest)); }
int art_3d(const Args& rest) { return reported(art3d_command(rest)); }

// Both run until interrupted; they come back only with an error message.
int lan_listen(const Args&)
{
    fmt::print(stderr, "error: {}\n", presence::listen_command());
    return 1;
}

int lan_announce(const Args& rest)
{
    fmt::print(stderr, "error: {}\n", presence::announce_command(rest));
    return 1;
}

struct Command {
    const char* name;
    int (*run)(const Args& rest); // the arguments after the command's name
};

// The one list of commands: is_command reads it too, so every name it accepts has its work.
constexpr Command commands[] = {
    {"art-3d", art_3d},
    {"listen", lan_listen},
    {"publish", publish_command},
    {"release", release_command},
    {"versions", versions},
    {"announce", lan_announce},
    {"pad-probe", pad_probe},
};

// The result points into the static table, so it stays valid for the whole run; an unknown word
// gives null.
const Command* find_command(const std::string& word)
{
    auto it = std::find_if(std::begin(commands), std::end(commands), [&](const Command& c) { return word == c.name; });
    return it == std::end(commands) ? nullptr : it;
}

} // namespace

bool is_command(const std::string& word)
{
    return find_command(word) != nullptr;
}

int run(const std::vector<std::string>& args, StartWindow start_window)
{
    // Stands before the dispatch, so commands and the self-check pass through it too, not only the
    // window.
    remove_old_copy();
    if (!args.empty()) {
        // Only the first argument can name a command: "publish x" runs publish_command with just
        // "x", while "--check publish" goes on to the self-check. Taking begin() + 1 needs the
        // test for empty arguments above.
        if (const Command* command = find_command(args[0])) return command->run(Args(args.begin() + 1, args.end()));
    }
    // Flags count at any position, and words that match nothing are ignored. "--check" is tested
    // first, so together with "--big-picture" no window opens.
    auto has = [&](const char* flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
    if (has("--check")) {
        self_check();
        return 0;
    }
    return start_window(has("--big-picture"));
}

} // namespace launcher
