#pragma once
// What the party controls ask for, performed after the frame, and the following of the party
// leader's launch on a member's launcher.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace launcher {
class LauncherApp;
struct UiAction;
} // namespace launcher
namespace social {
struct Follow;
}

namespace party {

// Every party control pushes one of these inside SocialAction::Party.
struct PartyAction {
    struct Invite {
        std::int64_t user = 0;
    };
    struct Accept {
        std::string invite; // a received party invite's id
    };
    struct Decline {
        std::string invite;
    };
    struct Withdraw {
        std::string invite; // one of the party's own pending invites
    };
    struct Leave {};
    struct Kick {
        std::int64_t user = 0;
    };
    struct MakeLeader {
        std::int64_t user = 0;
    };
    struct SetApp {
        std::optional<std::string> app; // none: no game
    };
    // The leader's "Launch with party" for an app of the list (by id, as every UiAction names apps).
    struct Launch {
        std::string app;
    };
    using Variant = std::variant<Invite, Accept, Decline, Withdraw, Leave, Kick, MakeLeader, SetApp, Launch>;
    Variant action;

    template <class A>
    const A* get() const
    {
        return std::get_if<A>(&action);
    }
};

// Performs one party action through the hub; the follow-up actions (the leader's own game start
// for a launch). Without a hub the action is dropped.
std::vector<launcher::UiAction> handle_action(launcher::LauncherApp& app, const PartyAction& action);

// One launch of the party's leader, handed over by the hub once: shows the "joining" notice,
// then starts the game with the launch's join text, or installs it first and starts it when the
// install ends; nothing more for an app the list lacks or one already running or starting.
void on_party_event(launcher::LauncherApp& app, const social::Follow& follow);

} // namespace party
