#include "main/self_update.hpp"

#include <system_error>

namespace launcher {

std::optional<std::filesystem::path> launcher_exe()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    auto canonical = std::filesystem::canonical(exe, ec);
    if (ec) return std::nullopt;
    for (auto p = canonical; ; p = p.parent_path()) {
        if (p.filename() == "target") return std::nullopt;
        if (p == p.parent_path()) break;
    }
    return canonical;
}

void remove_old_copy()
{
    auto exe = launcher_exe();
    if (!exe) return;
    std::error_code ec;
    std::filesystem::remove(exe->parent_path() / ".ovra-launcher-old", ec);
}

} // namespace launcher
