#pragma once
// What the controllers window, its options and its setup wizard ask for (and the launcher menu
// and big picture mode); performed after the frame by controllers::apply_controller_action.

#include <cstdint>
#include <optional>
#include <string>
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
    struct WizardSave {};
    struct RemoveLayout {
        std::string guid;
    };
    using Variant = std::variant<Open, Close, Set, ResetGame, TestRumble, CyclePad, StartWizard, WizardSkip, WizardBack,
                                 WizardCancel, WizardSave, RemoveLayout>;
    Variant action;
};

} // namespace controllers
