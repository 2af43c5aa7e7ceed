/*
 * Copies environment variables out of getenv's storage, treating text that isn't valid UTF-8 as
 * unset; only the presence test, which skips that check, still reports such a variable.
 */
#include "util/env.hpp"

#include <cstdlib>

#include "util/text.hpp"

namespace util {

std::optional<std::string> env_text(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    std::string text(value);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> env_nonempty(const char* name)
{
    auto value = env_text(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

bool env_present(const char* name) { return std::getenv(name) != nullptr; }

} // namespace util
