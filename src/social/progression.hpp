#pragma once
// A user's level tracks in one app: the main track gives the level in the app, the others what
// the user has mastered in it. Read, never written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "util/error.hpp"

namespace social {

// One track ("struct TrackProgress"): only "track" is required.
struct TrackProgress {
    std::string track;
    std::optional<std::string> key; // none on the main track; what is mastered on the others
    std::int64_t xp = 0;
    std::int64_t level = 0;
    std::optional<std::string> level_name;
    std::int64_t level_xp = 0;            // the xp total at which the current level began
    std::optional<std::int64_t> next_xp;  // the xp total of the next level; none at the top level
    std::int64_t max_level = 0;

    // The way from this level to the next, 0 to 1; 1 when the track has no next level above
    // level_xp.
    double fraction() const;
    bool operator==(const TrackProgress&) const = default;
};

// The reply of a user's progression in an app ("struct Progress").
struct Progress {
    std::vector<TrackProgress> tracks;

    // The first track without a key, if any.
    const TrackProgress* main_track() const;
    // The tracks with a key, highest level first, then most xp; otherwise in the server's order.
    std::vector<TrackProgress> mastery_tracks() const;
    bool operator==(const Progress&) const = default;
};

const json::Record<TrackProgress>& track_progress_reader();
const json::Record<Progress>& progress_reader();
util::Result<Progress> read_progress(std::string_view body);

} // namespace social
