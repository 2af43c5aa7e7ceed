#pragma once

#include <cstdio>
#include <utility>

#include <fmt/format.h>

namespace util {

// One line of a command's output, written at once, also when the stream is a pipe: a parent
// reading the command sees each line as soon as it is known.
template <class... Args>
void print_line(std::FILE* stream, fmt::format_string<Args...> format, Args&&... args)
{
    fmt::print(stream, format, std::forward<Args>(args)...);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace util
