/*
 * Works out whether do-not-disturb is on from the stored choice, a running game and the clock, and
 * turns the answer into texts and a selected menu chip. One function holds the rule, and the texts
 * and chips go through it instead of judging the settings themselves. A chip becomes a change,
 * which is then applied to the settings; a separate expiry step clears choices that are over.
 * Instants are UTC seconds: the offset is added to get local time and taken off again to get back.
 * The moon's mesh is computed independently of all this.
 */
#include "dnd/mode.hpp"

#include <cmath>
#include <ctime>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "util/time.hpp"

namespace dnd {

namespace {

using util::floor_div;

// For a positive b the result lies in 0 to b - 1 even when a is negative: -1 with 86400 gives
// 86399, where % would give -1.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

} // namespace

std::int64_t local_offset(std::int64_t instant)
{
    std::time_t t = static_cast<std::time_t>(instant);
    std::tm local{};
    // If the time can't be converted, local time is treated as UTC.
    if (!::localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}

DndMode mode(const Settings& settings, bool playing, std::int64_t now)
{
    switch (settings.manual.kind) {
    // An explicit Off returns before the automatic rule is looked at, so it wins over a running
    // game.
    case Manual::Kind::Off: return DndMode::Off;
    case Manual::Kind::On:
        if (!settings.manual.until) return DndMode::Always;
        // The end itself no longer counts as on, which matches the <= in expire. A choice that has
        // run out falls through to the automatic rule, so the answer is right even before expire
        // has cleared it.
        if (now < *settings.manual.until) return DndMode::Timed;
        break;
    case Manual::Kind::Unset: break;
    }
    return playing && settings.automatic ? DndMode::Automatic : DndMode::Off;
}

bool is_on(const Settings& settings, bool playing, std::int64_t now)
{
    return mode(settings, playing, now) != DndMode::Off;
}

std::int64_t tomorrow_morning(std::int64_t now, std::int64_t offset_now)
{
    std::int64_t local = now + offset_now;
    std::int64_t day = floor_div(local, 86400);
    std::int64_t secs = floor_mod(local, 86400);
    // 14400 is 04:00 and 28800 is 08:00. At 02:00 the target is the same day's 08:00, six hours
    // ahead; at 23:00 it is the next day's, nine hours ahead.
    std::int64_t target = secs < 14400 ? day : day + 1;
    return target * 86400 + 28800 - offset_now;
}

std::string clock_text(std::int64_t instant, std::int64_t offset_now)
{
    std::int64_t secs = floor_mod(instant + offset_now, 86400);
    // Hours are not padded but minutes are: 29,100 seconds into the day gives "8:05".
    return fmt::format("{}:{:02}", secs / 3600, (secs / 60) % 60);
}

std::string status_text(const Settings& settings, bool playing, std::int64_t now, std::int64_t offset_now)
{
    switch (mode(settings, playing, now)) {
    case DndMode::Always: return "On until you turn it off";
    case DndMode::Timed: {
        // Reading until is valid here, because mode answers Timed only when an end is set.
        std::int64_t remaining = *settings.manual.until - now;
        // Minutes are rounded up, so 61 seconds shows 2, 3,599 shows 60, and the last second still
        // shows 1 rather than 0.
        if (remaining < 3600) return fmt::format("On for {} more min", (remaining + 59) / 60);
        return fmt::format("On until {}", clock_text(*settings.manual.until, offset_now));
    }
    case DndMode::Automatic: return "On while playing";
    case DndMode::Off: break;
    }
    return "Off";
}

std::string waiting_line(std::size_t held)
{
    if (held == 0) return "";
    if (held == 1) return "\n1 notification waiting";
    return fmt::format("\n{} notifications waiting", held);
}

std::string button_hover_text(const Settings& settings, bool playing, std::int64_t now, std::int64_t offset_now,
                              std::size_t held)
{
    if (!is_on(settings, playing, now)) return "Do not disturb\nClick to turn on · right-click for how long";
    std::string status = status_text(settings, playing, now, offset_now);
    for (auto& c : status)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return fmt::format("Do not disturb: {}{}\nClick to turn off · right-click for more", status, waiting_line(held));
}

void apply_change(Settings& settings, const DndChange& change, bool playing)
{
    switch (change.kind) {
    case DndChange::Kind::On: settings.manual = Manual::on(change.until); break;
    case DndChange::Kind::Off:
        // Off has to be remembered only while a game would otherwise turn the mode on. In other
        // cases Unset already means off, and it lets the next game switch the mode on.
        settings.manual = playing && settings.automatic ? Manual::off() : Manual::unset();
        break;
    case DndChange::Kind::Auto:
        settings.automatic = change.value;
        // With the automatic rule disabled a stored Off has nothing left to override. If it were
        // kept, enabling the rule again during the same game would have no effect.
        if (!change.value && settings.manual.kind == Manual::Kind::Off) settings.manual = Manual::unset();
        break;
    case DndChange::Kind::InvitesThrough: settings.invites_through = change.value; break;
    }
}

bool expire(Settings& settings, bool playing, std::int64_t now)
{
    const Manual& m = settings.manual;
    // m refers to settings.manual itself, so both tests must be finished before it is overwritten
    // below.
    bool ran_out = m.kind == Manual::Kind::On && m.until && *m.until <= now;
    bool off_done = m.kind == Manual::Kind::Off && !playing;
    if (!ran_out && !off_done) return false;
    settings.manual = Manual::unset();
    return true;
}

std::optional<Chip> selected_chip(const Settings& settings, bool playing, std::int64_t now, std::int64_t offset_now)
{
    switch (mode(settings, playing, now)) {
    case DndMode::Off: return Chip::Off;
    case DndMode::Always: return Chip::Always;
    case DndMode::Timed:
        return *settings.manual.until == tomorrow_morning(now, offset_now) ? Chip::Tomorrow : Chip::OneHour;
    case DndMode::Automatic: break;
    }
    return std::nullopt;
}

DndChange chip_change(Chip chip, std::int64_t now, std::int64_t offset_now)
{
    switch (chip) {
    case Chip::Off: return DndChange::off();
    case Chip::OneHour: return DndChange::on(now + 3600);
    case Chip::Tomorrow: return DndChange::on(tomorrow_morning(now, offset_now));
    case Chip::Always: break;
    }
    return DndChange::on(std::nullopt);
}

MoonMesh moon_mesh(Point centre, float r)
{
    // Cosine and sine of 0.45 radians; place uses them to turn each point about the centre, which
    // tilts the crescent.
    constexpr float c = 0.90044713f, s = 0.43496552f;
    MoonMesh mesh;
    auto place = [&](float x, float y) { mesh.vertices.push_back({centre.x + c * x + s * y, centre.y + c * y - s * x}); };
    for (unsigned i = 0; i <= 24; ++i) {
        // The angle runs from -90 to 90 degrees in 24 steps, and each step adds an outer and an
        // inner point at the same height.
        float a = (static_cast<float>(i) / 24.f - 0.5f) * std::numbers::pi_v<float>;
        // At the middle the outer x is -0.7r and the inner x is 0, the thickest place. At both
        // ends the cosine is 0 and both are 0.3r, so the arcs meet in the tips.
        place(0.3f * r - r * std::cos(a), r * std::sin(a));
        place(0.3f * r * (1 - std::cos(a)), r * std::sin(a));
        if (i >= 1) {
            // Joins the previous pair of points to the new one with two triangles: i = 1 gives 0,
            // 1, 2 and 1, 3, 2. The first pair has none before it.
            mesh.indices.insert(mesh.indices.end(), {2 * i - 2, 2 * i - 1, 2 * i, 2 * i - 1, 2 * i + 1, 2 * i});
        }
    }
    return mesh;
}

} // namespace dnd
