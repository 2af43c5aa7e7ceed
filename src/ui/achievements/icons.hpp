#pragma once
// Achievement icons: image files in the app's repository under ".ovra/", fetched once per run
// through GitLab on a thread each, decoded into at most 128 × 128, kept for the whole run (a
// failed one is not tried again); and the painters of the three looks (hidden, unlocked,
// locked), the progress bar and the lock badge.

#include <optional>
#include <string>
#include <utility>

#include <imgui.h>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/rect.hpp"
#include "ui/toolkit/texture.hpp"
#include "util/image.hpp"

namespace launcher {
class LauncherApp;
struct LibraryEntry;
} // namespace launcher
namespace social {
struct Achievement;
}

namespace achievements {

// The icon's texture for the library entry's app; none while it loads, after it failed, and
// without a GitLab client (a later frame tries again). The first call starts the fetch.
const toolkit::Texture* load_icon(const launcher::LauncherApp& app, const toolkit::Context& ctx,
                                  const launcher::LibraryEntry& entry, const std::string& icon);
// PNG, JPEG or WebP bytes; fitted into 128 × 128 when larger.
std::optional<util::RgbaImage> decode_icon(const std::string& bytes);
// Whether a fetch was ever started for (app, icon) (tests).
bool icon_known(const std::string& app, const std::string& icon);

void paint_icon(const toolkit::Context& ctx, ImDrawList* list, toolkit::Rect square, const social::Achievement& a,
                const toolkit::Texture* texture);
void paint_progress_bar(ImDrawList* list, toolkit::Rect rect, ImU32 colour, float fraction);

} // namespace achievements
