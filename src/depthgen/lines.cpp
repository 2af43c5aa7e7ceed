/*
 * Splits text into lines, from a pipe as it arrives or from a string already held, and can keep
 * just the last few. The pipe functions share one loop that carries an unfinished line over to the
 * next read, and they fail on text that is not UTF-8, while the string version converts such text
 * instead.
 */
#include "depthgen/lines.hpp"

#include <cerrno>

#include <unistd.h>

#include "util/text.hpp"

namespace depthgen {

namespace {

std::string_view without_cr(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string join(const std::deque<std::string>& lines)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines[i];
    }
    return out;
}

} // namespace

bool read_lines(int fd, const std::function<void(std::string_view)>& line)
{
    bool ok = true;
    std::string pending;
    auto deliver = [&](std::string_view text) {
        if (!ok) return;
        text = without_cr(text);
        if (!util::is_valid_utf8(text)) {
            ok = false;
            return;
        }
        line(text);
    };
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t start = 0;
        // Only complete lines are delivered here: "ab\ncd" delivers "ab", moves start to 3 and
        // leaves "cd" for the next read to extend. Checking whole lines also means a character
        // split between two reads is not mistaken for bad UTF-8.
        for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
            deliver(std::string_view(pending).substr(start, nl - start));
        pending.erase(0, start);
        // A failed reading keeps draining without holding on to what it reads.
        if (!ok) pending.clear();
    }
    if (!pending.empty()) deliver(pending);
    return ok;
}

std::optional<std::string> last_lines(int fd, std::size_t keep)
{
    std::deque<std::string> lines;
    const bool ok = read_lines(fd, [&](std::string_view l) {
        lines.emplace_back(l);
        // Dropping the oldest at once holds at most keep + 1 lines, however much the child prints.
        if (lines.size() > keep) lines.pop_front();
    });
    if (!ok) return std::nullopt;
    return join(lines);
}

std::string last_lines_of(std::string_view text, std::size_t keep)
{
    std::deque<std::string> lines;
    std::size_t start = 0;
    // A final newline adds no empty line: for "a\nb\n" start reaches 4, the size, and the loop
    // ends with two lines.
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string_view l = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        lines.push_back(util::to_valid_utf8(without_cr(l)));
        if (lines.size() > keep) lines.pop_front();
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return join(lines);
}

std::string first_chars(std::string_view text, std::size_t max)
{
    std::size_t pos = 0;
    // Each round moves pos past one decoded character, so the cut does not fall inside a
    // multi-byte one.
    for (std::size_t count = 0; count < max && pos < text.size(); ++count) util::decode_utf8(text, pos);
    return std::string(text.substr(0, pos));
}

} // namespace depthgen
