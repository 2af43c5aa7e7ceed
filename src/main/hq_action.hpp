#pragma once
// What the HQ page asks for; performed after the frame by hq::handle_action.

#include <cstdint>
#include <optional>
#include <variant>

namespace hq {

struct HqAction {
    // Votes for `option`, or takes the vote back without one.
    struct Vote {
        std::int64_t poll = 0;
        std::optional<std::int64_t> option;
        bool operator==(const Vote&) const = default;
    };
    // Hearts the post, or takes the heart back.
    struct Heart {
        std::int64_t post = 0;
        bool hearted = false;
        bool operator==(const Heart&) const = default;
    };
    struct LoadMore {
        bool operator==(const LoadMore&) const = default;
    };
    // Stores the hub's current seen marks in state.json.
    struct MarkSeen {
        bool operator==(const MarkSeen&) const = default;
    };
    std::variant<Vote, Heart, LoadMore, MarkSeen> action;
    bool operator==(const HqAction&) const = default;
};

} // namespace hq

namespace hub {
class Hub;
}
namespace launcher {
class LauncherApp;
}

namespace hq {
// Votes, hearts and older posts, nothing without a hub; MarkSeen writes the hub's seen marks into
// the state.
void handle_action(launcher::LauncherApp& app, HqAction action);
// The requests to the hub (votes, hearts, older posts); false, doing nothing, for MarkSeen, which
// is the core's state.
bool perform_on_hub(hub::Hub& hub, const HqAction& action);
}
