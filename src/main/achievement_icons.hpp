#pragma once
// Achievement icons: image files in an app's repository under ".ovra/", fetched once per run
// through GitLab on a job each, decoded into at most 128 × 128 and kept for the whole run (a
// failed one is not tried again). The drain starts the fetches the interface asks for; the
// interface only reads the images.

#include <memory>
#include <optional>
#include <string>

#include "util/image.hpp"

namespace launcher {
class LauncherApp;
}

namespace achievements {

// What is known of (app id, icon file name): nothing before its fetch started; its image once it
// arrived (none while it loads and after it failed).
struct IconLook {
    bool known = false;
    std::shared_ptr<const util::RgbaImage> image;
};
IconLook icon_look(const std::string& app, const std::string& icon);
// Whether a fetch was ever started for (app, icon).
bool icon_known(const std::string& app, const std::string& icon);
// A file name the repository's ".ovra/" folder can hold.
bool usable_icon_name(const std::string& icon);

// The drain's handler: starts the fetch of the app's icon unless one ever started; nothing
// without a GitLab client, for an app not in the list or for an unusable name.
void fetch_icon(launcher::LauncherApp& app, const std::string& app_id, const std::string& icon);

// PNG, JPEG or WebP bytes; fitted into 128 × 128 when larger.
std::optional<util::RgbaImage> decode_icon(const std::string& bytes);

} // namespace achievements
