#pragma once
// Which launcher build's "What's new" the user has acknowledged, kept under "whats_new" in
// state.json.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "json/read.hpp"
#include "json/write.hpp"

namespace whatsnew {

struct Seen {
    std::string version; // required
    // A build version and how many start-up checks in a row found no notes for it; written as
    // a two-element array and left out when none.
    std::optional<std::pair<std::string, std::uint32_t>> missed;

    void serialize(json::Writer& out) const;
    bool operator==(const Seen&) const = default;
};

const json::Record<Seen>& seen_reader();

} // namespace whatsnew
