#pragma once
// What a cached view found due. The views only read, so the interface can draw from a const hub:
// a view hands back its copy and, when its fetch is due, the fetch it wants. The page pushes that
// as an action and the drain starts it after the frame (Hub::fetch), which checks again that it
// is still due, so two pages wanting one fetch start it once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "social/hub/fwd.hpp"

namespace hub {

struct Want {
    enum class Kind : std::uint8_t {
        AppAchievements, // app
        UserAchievements, // user
        Lobbies,         // app
        Boards,          // app
        BoardEntries,    // app, board, period, scope
        Ranks,           // user
        Progression,     // app, user
        Avatars,         // the gamerpic packs
        AvatarImage,     // address
        HeroImage,       // address
        Blocks,          // the blocked list
        Reviews,         // app: the first page again
        Hq,              // the dev log's first page and the polls
        ReviewSummaries, // apps
    };
    Kind kind = Kind::Avatars;
    std::string app;     // the app, or the picture's address
    std::string board;
    std::int64_t user = 0;
    BoardPeriod period = BoardPeriod::All;
    BoardScope scope = BoardScope::Global;
    std::vector<std::string> apps;
    bool operator==(const Want&) const = default;
};

// A cached view's copy, and the fetch it wants when its copy is missing or old.
template <class V>
struct Cached {
    V value{};
    std::optional<Want> wanted;
};

} // namespace hub
