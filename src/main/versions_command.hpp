#pragma once
// `ovra-launcher versions <app-id>`: the published versions of one app that have a build for
// this machine, the installed one marked, and the pin. Always ends with status 0.

#include <cstdio>
#include <string>
#include <vector>

#include "main/check.hpp"

namespace launcher {

// `args` are the arguments after "versions"; only the first is used.
// Stops with a sentence on `err` once `limit` has passed.
void versions_command(const std::vector<std::string>& args, const GitlabAccess& access, std::FILE* out, std::FILE* err,
                      std::chrono::milliseconds limit = kCommandTimeLimit);
// With command_access(), stdout and stderr.
void versions_command(const std::vector<std::string>& args);

} // namespace launcher
