#pragma once
// Reading a child's output pipe line by line. A line ends at "\n" (a "\r" before it is dropped
// too); a last line without one counts. Once a line is not UTF-8 the reading has failed, but the
// pipe is still drained to its end so the child never blocks on a full pipe.

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace depthgen {

// Calls `line` for every line until the end of the pipe; false when the reading failed (a read
// error or a line that is not UTF-8), after which `line` is no longer called. Closes nothing.
bool read_lines(int fd, const std::function<void(std::string_view)>& line);

// The last `keep` lines of the pipe joined by "\n"; none when the reading failed.
std::optional<std::string> last_lines(int fd, std::size_t keep);

// The last `keep` lines of a text (lines as above), decoded leniently, joined by "\n".
std::string last_lines_of(std::string_view text, std::size_t keep);

// The first `max` characters (code points) of a UTF-8 text.
std::string first_chars(std::string_view text, std::size_t max);

} // namespace depthgen
