/*
 * String checks and conversions used when install paths are built: both checks rest on
 * is_plain_name and differ only in their error text, while the staging names are formatted
 * unchecked, so an id must pass check_app_id first.
 */
#include "install/names.hpp"

#include <fmt/format.h>

#include "util/text.hpp"

namespace install {

bool is_plain_name(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

util::Status check_app_id(std::string_view app_id)
{
    if (!is_plain_name(app_id)) return util::failf("{} isn't a valid app id", app_id);
    return {};
}

util::Status check_file_name(std::string_view name)
{
    if (!is_plain_name(name)) return util::failf("{} isn't a usable file name", name);
    return {};
}

std::string name_key(std::string_view text)
{
    std::string key;
    key.reserve(text.size());
    for (char c : text) {
        // Digits stay, and everything else, including each byte of a non-ASCII letter, is dropped,
        // so a name without ASCII letters or digits gives an empty key.
        if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            key += c;
    }
    return key;
}

std::string lowered_path(const std::filesystem::path& path)
{
    return util::to_lower(util::to_valid_utf8(path.native()));
}

std::string staging_new_name(std::string_view app_id) { return fmt::format(".{}-new", app_id); }
std::string staging_old_name(std::string_view app_id) { return fmt::format(".{}-old", app_id); }

} // namespace install
