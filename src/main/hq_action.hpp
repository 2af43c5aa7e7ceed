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

namespace launcher {
class LauncherApp;
}

namespace hq {
void handle_action(launcher::LauncherApp& app, HqAction action);
}
