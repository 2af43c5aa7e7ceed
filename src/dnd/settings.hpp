#pragma once
// The do-not-disturb settings kept under "dnd" in state.json, with their reader and writer.
// Whether do-not-disturb is on, its texts and its buttons live beside the shell's pages.

#include <cstdint>
#include <optional>

#include "json/read.hpp"
#include "json/write.hpp"

namespace dnd {

// The user's explicit choice.
struct Manual {
    enum class Kind { Unset, On, Off };
    Kind kind = Kind::Unset;
    std::optional<std::int64_t> until; // On only: Unix seconds; none: until turned off

    static Manual unset() { return {}; }
    static Manual on(std::optional<std::int64_t> until) { return {Kind::On, until}; }
    static Manual off() { return {Kind::Off, std::nullopt}; }
    bool operator==(const Manual&) const = default;
};

struct Settings {
    bool automatic = true;       // key "auto": on by itself while a launched game runs
    bool invites_through = true; // game invites still pop up while on
    Manual manual;

    bool is_default() const { return *this == Settings{}; }
    // Writes the record as the value at the writer's place (all three keys).
    void serialize(json::Writer& out) const;
    bool operator==(const Settings&) const = default;
};

// "unset", "off", {"unset": null}, {"off": null}, {"on": {"until": N | null}} or {"on": [N]}.
const json::CustomReader<Manual>& manual_reader();
// An object with any of the three keys, or an array of up to three values in field order.
const json::Record<Settings>& settings_reader();

} // namespace dnd
