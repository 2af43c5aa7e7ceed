#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "util/env.hpp"

namespace platform {

std::optional<std::filesystem::path> home_dir()
{
    if (auto home = util::env_nonempty("HOME")) return std::filesystem::path(*home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] != '\0')
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> xdg_dir(const char* variable)
{
    auto value = util::env_text(variable);
    if (!value || !value->starts_with('/')) return std::nullopt;
    return std::filesystem::path(*value);
}

} // namespace platform
