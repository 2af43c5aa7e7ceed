/*
 * Reads a user's tracks in an app and answers questions about them. Whether a track has a key
 * decides its role: main_track picks the first one without, mastery_tracks collects and sorts
 * those with one. Nothing is cached, so each call works from the tracks as they are at that
 * moment.
 */
#include "social/progression.hpp"

#include <algorithm>

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

double TrackProgress::fraction() const
{
    // Catches the top level and also a next_xp at or below level_xp, so the span below is above
    // zero and the division is sound.
    if (!next_xp || *next_xp <= level_xp) return 1.0;
    // In long double: the differences of two 64-bit totals do not fit an int64_t in general.
    const long double done = static_cast<long double>(xp) - static_cast<long double>(level_xp);
    // With level_xp 100, next_xp 300 and xp 150 this gives 50 / 200 = 0.25. An xp of 80 would give
    // -0.1, which the clamp turns into 0.
    const long double span = static_cast<long double>(*next_xp) - static_cast<long double>(level_xp);
    return static_cast<double>(std::clamp(done / span, 0.0L, 1.0L));
}

// The pointer leads into tracks, so it is valid only while this Progress lives and its tracks are
// not changed.
const TrackProgress* Progress::main_track() const
{
    for (const auto& track : tracks) {
        if (!track.key) return &track;
    }
    return nullptr;
}

std::vector<TrackProgress> Progress::mastery_tracks() const
{
    std::vector<TrackProgress> out;
    for (const auto& track : tracks) {
        if (track.key) out.push_back(track);
    }
    // Tracks equal in level and xp must stay in the order received, which std::sort would not
    // promise. Level and xp pairs 3/10, 5/0 and 3/40 come out as 5/0, 3/40, 3/10.
    std::stable_sort(out.begin(), out.end(), [](const TrackProgress& a, const TrackProgress& b) {
        return a.level != b.level ? a.level > b.level : a.xp > b.xp;
    });
    return out;
}

const json::Record<TrackProgress>& track_progress_reader()
{
    static const auto& reader = *new json::Record<TrackProgress>{"struct TrackProgress", {
        json::required("track", &TrackProgress::track),
        json::optional_defaulted("key", &TrackProgress::key),
        json::defaulted("xp", &TrackProgress::xp),
        json::defaulted("level", &TrackProgress::level),
        json::optional_defaulted("level_name", &TrackProgress::level_name),
        json::defaulted("level_xp", &TrackProgress::level_xp),
        json::optional_defaulted("next_xp", &TrackProgress::next_xp),
        json::defaulted("max_level", &TrackProgress::max_level),
    }};
    return reader;
}

const json::Record<Progress>& progress_reader()
{
    static const auto& reader = *new json::Record<Progress>{"struct Progress", {
        json::defaulted("tracks", &Progress::tracks, json::list(track_progress_reader())),
    }};
    return reader;
}

util::Result<Progress> read_progress(std::string_view body) { return json::read(body, progress_reader()); }

} // namespace social
