/*
 * Keeps achievement icons in a process-wide cache filled by background jobs. `fetch_icon` claims a
 * key and starts a job, which downloads, decodes and stores the result, then asks for a repaint;
 * `icon_look` reads whatever state the cache has reached. An entry moves from Loading to Loaded or
 * Failed and is never removed.
 */
#include "main/achievement_icons.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <utility>
#include <variant>

#include "main/app.hpp"
#include "util/job.hpp"

namespace achievements {

namespace {

using Key = std::pair<std::string, std::string>; // (app id, icon file name)

// Stored before the job starts, which marks the key as taken.
struct Loading {};
struct Loaded {
    std::shared_ptr<const util::RgbaImage> image;
};
struct Failed {};
using IconState = std::variant<Loading, Loaded, Failed>;

// One map for the whole run, shared by the interface thread and the fetch jobs.
struct IconCache {
    // Held for every access to `icons`, and only briefly: never during a download or decoding.
    std::mutex mutex;
    std::map<Key, IconState> icons;
};
IconCache& cache()
{
    static IconCache* instance = new IconCache; // never destroyed: fetch jobs may outlive main
    return *instance;
}

// Parameters are taken by value, so the job works on its own copies, independent of the app
// object.
void fetch_icon_job(gitlab::GitlabClient client, Key key, std::string project, std::string ref,
                    util::Repaint repaint)
{
    // Starting from Failed means a failed download, an absent file, undecodable bytes or an
    // exception all end there without further code.
    IconState state = Failed{};
    try {
        auto bytes = client.raw_file(project, ref, ".ovra/" + key.second);
        if (bytes && *bytes)
            if (auto image = decode_icon(**bytes))
                state = Loaded{std::make_shared<const util::RgbaImage>(std::move(*image))};
    } catch (...) {
        // A failed icon keeps its vector look; nothing is shown or logged.
    }
    {
        std::lock_guard lock(cache().mutex);
        cache().icons[key] = std::move(state);
    }
    // Asked for after the store, so the next frame finds the new state.
    repaint.request_repaint();
}

} // namespace

IconLook icon_look(const std::string& app, const std::string& icon)
{
    std::lock_guard lock(cache().mutex);
    auto found = cache().icons.find(Key{app, icon});
    if (found == cache().icons.end()) return {};
    const auto* loaded = std::get_if<Loaded>(&found->second);
    // Loading and Failed look the same to the caller: known, without an image. The shared pointer
    // keeps the image alive after the lock is released.
    return {true, loaded ? loaded->image : nullptr};
}

bool icon_known(const std::string& app, const std::string& icon) { return icon_look(app, icon).known; }

// The name is appended to a directory path, where `.` and `..` would denote directories.
bool usable_icon_name(const std::string& icon) { return !icon.empty() && icon != "." && icon != ".."; }

void fetch_icon(launcher::LauncherApp& app, const std::string& app_id, const std::string& icon)
{
    if (!usable_icon_name(icon) || !app.gitlab) return;
    const auto index = app.index_of(app_id);
    if (!index) return;
    const CatalogApp& entry = app.apps[*index].app;
    const Key key{app_id, icon};
    {
        std::lock_guard lock(cache().mutex);
        // `emplace` refuses a key in any state, so simultaneous calls start one job and a failed
        // icon is not retried during this run.
        if (!cache().icons.emplace(key, Loading{}).second) return;
    }
    util::start_job("fetching an achievement icon of " + app_id,
                    std::bind_front(fetch_icon_job, *app.gitlab, key, entry.project, entry.ref, app.window.repaint));
}

std::optional<util::RgbaImage> decode_icon(const std::string& bytes)
{
    auto image = util::decode_image(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
    if (!image) return std::nullopt;
    // Either side over the limit triggers scaling: 200 by 100 is fitted, 128 by 128 is returned as
    // decoded.
    if (image->width > 128 || image->height > 128) return util::fit_within(*image, 128, 128);
    return std::move(*image);
}

} // namespace achievements
