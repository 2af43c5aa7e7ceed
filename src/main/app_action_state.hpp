#pragma once
// What the user can do with one app now: the one answer the game page's button, the carousel's
// call to action, the pad's primary button and big picture's tile all start from. The facts are
// read from the records once (the install job, the installed version, the running games, the
// launches under way); the answer is a plain function of them, so a table of facts tests it.

#include <cstddef>
#include <optional>
#include <string>

#include "main/actions.hpp"

namespace launcher {

class LauncherApp;
struct CoreView;

// An app's facts as the records hold them this frame.
struct AppFacts {
    enum class Job { none, checking, downloading, installing, uninstalling, failed };
    bool listed = false;                  // the index names an app of the list
    std::string id;
    std::string name;
    Job job = Job::none;
    float fraction = 0;                   // while downloading; 0..1, a broken report reads as 0
    bool cancelling = false;              // the download was told to stop
    bool cancellable = false;             // the download has a handle to stop it by
    std::optional<std::string> installed; // the installed version, while its program is there
    bool update_available = false;        // a newer build for this machine, not pinned
    bool build_for_this_machine = false;
    bool builds_fetched = false;
    bool no_builds = false;               // the fetched list is empty
    bool running = false;
    bool stopping = false;
    bool starting = false;                // a launch is under way
};

AppFacts app_facts(const CoreView& core, std::size_t index);
AppFacts app_facts(const LauncherApp& app, std::size_t index);

struct AppActionState {
    enum class Verb { none, install, update, play, stop, cancel };
    Verb verb = Verb::none;
    std::string label;                  // the verb's word, or what stands in for it while nothing can be done
    std::optional<UiAction> action;     // what the button pushes; none while nothing can be done
    bool busy = false;                  // a job or a launch is under way
    std::optional<float> progress;      // while downloading
    std::string reason;                 // why nothing (or only stopping) can be done now
};

// First match wins: a job under way, a game stopping, running or starting, a check of an app
// not installed yet, an install, an update, play; else why not.
AppActionState app_action_state(const AppFacts& facts);

inline AppActionState app_action_state(const CoreView& core, std::size_t index)
{
    return app_action_state(app_facts(core, index));
}

inline AppActionState app_action_state(const LauncherApp& app, std::size_t index)
{
    return app_action_state(app_facts(app, index));
}

} // namespace launcher
