#pragma once
// Names that become parts of paths under the install folder and the temporary folder, and the
// name key that matches a program's file name to its app id.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace install {

// One plain path component: not empty, not "." or "..", no "/" and no NUL. App ids and build file
// names come from the server, so they are checked with this before any path is built from them.
bool is_plain_name(std::string_view name);

// "{} isn't a valid app id" unless the id is a plain name.
util::Status check_app_id(std::string_view app_id);
// "{} isn't a usable file name" unless the name is a plain name.
util::Status check_file_name(std::string_view name);

// The text reduced to its ASCII letters and digits, letters lower-cased ("My-Game_2" gives "mygame2").
std::string name_key(std::string_view text);

// The whole path as text (bytes that are not UTF-8 replaced), lower-cased: what file-name tests
// such as the ".exe" suffix look at, so GAME.EXE counts too.
std::string lowered_path(const std::filesystem::path& path);

// The staging folders beside an app's folder: ".{app}-new" and ".{app}-old".
std::string staging_new_name(std::string_view app_id);
std::string staging_old_name(std::string_view app_id);

} // namespace install
