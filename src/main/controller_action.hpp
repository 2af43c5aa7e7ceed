#pragma once
// What the controllers window, its options and its setup wizard ask for (and the launcher menu
// and big picture mode). The window's part (where it is open, the pad under TEST, the wizard, the
// notice) is the interface's step of the drain; the core's part (the settings, the saved layouts,
// rumble) is controllers::apply_controller_action's.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "controllers/prefs.hpp"

namespace controllers {

// The controllers window is open for the global settings (no app) or for one app's.
struct ControllersTarget {
    std::optional<std::string> app;
    bool operator==(const ControllersTarget&) const = default;
};

struct ControllerAction {
    struct Open {
        std::optional<std::string> app; // none: the global settings
    };
    struct Close {};
    struct Set {
        std::optional<std::string> app;
        InputChange change;
        bool save = true;
    };
    struct ResetGame {
        std::string app;
    };
    struct TestRumble {
        std::optional<std::string> app;
        std::uint64_t pad = 0;
    };
    struct CyclePad {
        int step = 1;
    };
    struct StartWizard {
        std::uint64_t pad = 0;
    };
    struct WizardSkip {};
    struct WizardBack {};
    struct WizardCancel {};
    // Ends the wizard and stores the layout it made: the mapping line of its answers, taken when
    // the save was asked for (empty while steps 0 and 1 lack answers: nothing is stored).
    struct WizardSave {
        std::string line;
    };
    struct RemoveLayout {
        std::string guid;
    };
    using Variant = std::variant<Open, Close, Set, ResetGame, TestRumble, CyclePad, StartWizard, WizardSkip, WizardBack,
                                 WizardCancel, WizardSave, RemoveLayout>;
    Variant action;

    template <class A>
        requires std::is_constructible_v<Variant, A&&>
    ControllerAction(A&& a) : action(std::forward<A>(a))
    {}
    // Compiled once, in controller_actions.cpp, instead of in every page that pushes one.
    ControllerAction(const ControllerAction&);
    ControllerAction(ControllerAction&&) noexcept;
    ControllerAction& operator=(const ControllerAction&);
    ControllerAction& operator=(ControllerAction&&) noexcept;
    ~ControllerAction();
};

} // namespace controllers
