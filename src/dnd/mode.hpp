#pragma once
// Whether do-not-disturb is on, its status texts, how a user's choice changes the settings and
// when a choice runs out. Time and the local offset are passed in so the rules can be tested.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dnd/settings.hpp"

namespace dnd {

enum class DndMode { Off, Always, Timed, Automatic };

// Local time's offset from UTC in seconds at an instant (east positive).
using UtcOffset = std::function<std::int64_t(std::int64_t)>;
std::int64_t local_offset(std::int64_t instant);

// `playing`: a game started from the launcher is running; `now`: Unix seconds.
DndMode mode(const Settings& settings, bool playing, std::int64_t now);
bool is_on(const Settings& settings, bool playing, std::int64_t now);

// 08:00 local time of the next morning (of today when it is before 04:00).
std::int64_t tomorrow_morning(std::int64_t now, std::int64_t offset_now);
// "8:00", "14:05": the local time of day of `instant` with the offset in force now.
std::string clock_text(std::int64_t instant, std::int64_t offset_now);

std::string status_text(const Settings& settings, bool playing, std::int64_t now, std::int64_t offset_now);

// "", "\n1 notification waiting" or "\n{} notifications waiting".
std::string waiting_line(std::size_t held);
// The moon button's hover text.
std::string button_hover_text(const Settings& settings, bool playing, std::int64_t now, std::int64_t offset_now,
                              std::size_t held);

// What the menus and the button ask for.
struct DndChange {
    enum class Kind { On, Off, Auto, InvitesThrough };
    Kind kind = Kind::Off;
    std::optional<std::int64_t> until; // On
    bool value = false;                // Auto, InvitesThrough

    static DndChange on(std::optional<std::int64_t> until) { return {Kind::On, until, false}; }
    static DndChange off() { return {Kind::Off, std::nullopt, false}; }
    static DndChange automatic(bool on) { return {Kind::Auto, std::nullopt, on}; }
    static DndChange invites_through(bool on) { return {Kind::InvitesThrough, std::nullopt, on}; }
    bool operator==(const DndChange&) const = default;
};

// Applies a change; the caller saves the state afterwards.
void apply_change(Settings& settings, const DndChange& change, bool playing);

// The per-frame expiries: a timed choice that has run out, and an "Off" once no game runs.
// Returns whether the settings changed (and so must be saved).
bool expire(Settings& settings, bool playing, std::int64_t now);

// The four chips of the menus, in order, and which one shows as selected (none in the automatic mode).
enum class Chip { Off, OneHour, Tomorrow, Always };
std::optional<Chip> selected_chip(const Settings& settings, bool playing, std::int64_t now, std::int64_t offset_now);
DndChange chip_change(Chip chip, std::int64_t now, std::int64_t offset_now);

// The moon crescent as a triangle mesh: 50 vertices, 48 triangles (index triples).
struct Point {
    float x = 0, y = 0;
};
struct MoonMesh {
    std::vector<Point> vertices;
    std::vector<unsigned> indices;
};
MoonMesh moon_mesh(Point centre, float radius);

} // namespace dnd
