/*
 * Copies a badge and puts its app's display name into the description, skipping the replacement
 * when app id or resolver is missing, or the name equals the id.
 */
#include "ui/profile/badge_text.hpp"

namespace cosmetics {

social::EarnedBadge fill_app_name(const social::EarnedBadge& badge,
                                  const std::function<std::string(std::string_view)>& resolve)
{
    social::EarnedBadge copy = badge;
    if (!badge.app || badge.app->empty() || !resolve) return copy;
    const std::string name = resolve(*badge.app);
    if (name == *badge.app) return copy;
    copy.description = social::fill_app_name(badge.description, *badge.app, name);
    return copy;
}

} // namespace cosmetics
