/*
 * Reads the development identity from the environment and puts it in the window title; apart from
 * trimming, an unfit value is dropped, not repaired.
 */
#include "main/dev_user.hpp"

#include <fmt/format.h>

#include "util/env.hpp"
#include "util/text.hpp"

namespace launcher {

std::optional<std::string> dev_user()
{
    auto value = util::env_text("OVRA_DEV_USER");
    if (!value) return std::nullopt;
    std::string name(util::trim(*value));
    if (name.empty() || name.size() > 32) return std::nullopt;
    for (char c : name) {
        // Capitals are refused, not folded: "dev-1" passes, "Dev-1" yields none.
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return std::nullopt;
    }
    return name;
}

std::string window_title(const std::optional<std::string>& user)
{
    if (!user) return "Ovra Launcher";
    return fmt::format("Ovra Launcher ({}, dev)", *user);
}

} // namespace launcher
