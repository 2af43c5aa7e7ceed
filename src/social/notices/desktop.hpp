#pragma once
// Desktop notices through the desktop's notify-send, started like every other program the
// launcher runs (without its secrets), each argument on its own, never through a shell.

#include <string>

namespace notices {

// Starts notify-send on a thread of its own and returns at once. A missing notify-send, or one
// that fails, drops the notice silently.
void send_desktop_notice(std::string title, std::string body);

// What that thread does: runs notify-send and waits for it.
void run_desktop_notice(const std::string& title, const std::string& body);

} // namespace notices
