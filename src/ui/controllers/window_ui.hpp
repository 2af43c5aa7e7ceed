#pragma once
// The controllers window's own records, kept by the main window (ui::FrameUi): where the window is
// open, the pad under TEST, its one-line notice, the running setup wizard (big picture mode draws
// the same one) and whether a live pad view was shown this frame. The drain's interface step
// changes them for the controllers' actions, just before the core performs its part.

#include <cstddef>
#include <optional>
#include <string>

#include "controllers/wizard.hpp"
#include "main/controller_action.hpp"
#include "ui/forward.hpp"

namespace launcher {
struct CoreView;
struct UiAction;
struct WindowLink;
}

namespace controllers {

struct ControllersUi {
    std::optional<ControllersTarget> target; // none: the window is closed
    std::size_t selected_pad = 0;            // the pad under TEST, an index into the connected ones
    std::optional<std::string> notice;       // what the last save or removal of a layout did
    std::optional<SetupWizard> wizard;
    // A live pad view was drawn: the pump moves it into the reader's fast polling, then clears it.
    bool pad_view_requested = false;

    ControllersUi() = default;
    // A copy starts without the wizard, whose remap thread has one owner. The window never copies
    // its records; a test's frame function that holds them by value is copied with them.
    ControllersUi(const ControllersUi& other)
        : target(other.target), selected_pad(other.selected_pad), notice(other.notice),
          pad_view_requested(other.pad_view_requested)
    {}
    ControllersUi& operator=(const ControllersUi& other)
    {
        if (this != &other) *this = ControllersUi(other);
        return *this;
    }
    ControllersUi(ControllersUi&&) = default;
    ControllersUi& operator=(ControllersUi&&) = default;
    ~ControllersUi() = default;
};

// The window's part of one action as the drain performs it: opening and closing, cycling the pad
// under TEST, starting (for a connected pad, with a remap thread while the reader runs), stepping,
// cancelling and ending the wizard, and the notice a save or a removal leaves. It reads the core
// as the action finds it: the notices say what the core's part then does. `window`: the window's
// repaint handle (the remap thread wakes it) and its frame clock (the wizard's steps are timed).
void window_step(ControllersUi& own, const launcher::CoreView& core, const launcher::UiAction& action,
                 const launcher::WindowLink& window);

} // namespace controllers
