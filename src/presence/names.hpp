#pragma once
// Who and where this launcher is, as its beacons say: the instance id that lets a launcher
// recognise its own broadcasts, the user's name and the machine's name.

#include <optional>
#include <string>
#include <vector>

namespace presence {

// 16 lower-case hex digits: a hash, keyed at random once per process, of the process id and the
// current time. Every call in one process gives a new id; two processes never share one.
std::string instance_id();

// The program's trimmed standard output when it started, exited with status 0 and printed
// something. It runs without the launcher's secrets in its environment.
std::optional<std::string> command_output(const std::string& program, const std::vector<std::string>& args);

// `id -F`, else USER, else USERNAME; the first that exists, cleaned, or "Someone".
std::string local_user_name();
// `scutil --get LocalHostName`, else `hostname`, without trailing ".local"; "" when unusable.
std::string host_name();

} // namespace presence
