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

// Commands whose work lands in later releases of this build answer honestly until then.
int not_available(const std::string& command)
{
    fmt::print(stderr, "error: {} is not available in this build\n", command);
    return 1;
}

int pad_probe()
{
    fmt::print("{}", pad::probe_report(pad::DevicePaths{}));
    return 0;
}

} // namespace

bool is_command(const std::string& word)
{
    static const char* const commands[] = {"art-3d", "listen", "publish", "release", "versions", "announce", "pad-probe"};
    return std::any_of(std::begin(commands), std::end(commands), [&](const char* c) { return word == c; });
}

int run(const std::vector<std::string>& args, StartWindow start_window)
{
    remove_old_copy();
    if (!args.empty() && is_command(args[0])) {
        const std::string& command = args[0];
        if (command == "pad-probe") return pad_probe();
        if (command == "versions") {
            versions_command(std::vector<std::string>(args.begin() + 1, args.end()));
            return 0;
        }
        if (command == "publish" || command == "release") {
            const std::vector<std::string> rest(args.begin() + 1, args.end());
            auto done = command == "publish" ? publish::run_publish(rest) : publish::run_release(rest);
            if (done) return 0;
            fmt::print(stderr, "error: {}\n", done.error().to_string());
            return 1;
        }
        if (command == "art-3d") {
            auto done = art3d_command(std::vector<std::string>(args.begin() + 1, args.end()));
            if (done) return 0;
            fmt::print(stderr, "error: {}\n", done.error().to_string());
            return 1;
        }
        if (command == "listen" || command == "announce") {
            // Both run until interrupted; they come back only with an error message.
            const std::vector<std::string> rest(args.begin() + 1, args.end());
            const std::string error =
                command == "listen" ? presence::listen_command() : presence::announce_command(rest);
            fmt::print(stderr, "error: {}\n", error);
            return 1;
        }
        return not_available(command);
    }
    auto has = [&](const char* flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
    if (has("--check")) {
        self_check();
        return 0;
    }
    return start_window(has("--big-picture"));
}

} // namespace launcher
