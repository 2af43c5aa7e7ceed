#pragma once
// Big picture mode over the core's records a test makes (test::CoreParts), without an
// application: the mode's view of them (each core view kept for the test's life, as the mode's
// view borrows it), and the mode's frame with the window's parts (the wizard's keys, the notice
// cards). No sounds; the joystick reader is the records' own (none unless the test gives one).
// The setup wizard is the controllers window's record: the test's own when it passes one.

#include <deque>
#include <string>
#include <vector>

#include "controllers/pad_nav.hpp"
#include "main/core_view.hpp"
#include "support/core_parts.hpp"
#include "support/test_support.hpp"
#include "toasts/stack.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/bigpicture/view.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/controllers/wizard.hpp"
#include "ui/toasts/draw.hpp"

namespace test {

// Installs as they are left on disk: the recorded install and its program file in a temporary
// install folder of the records (an update is only due for a program that is there).
class Installs {
public:
    explicit Installs(CoreParts& core) : core_(core) { core_.install_dir = dir_.path(); }
    Installs(const Installs&) = delete;
    Installs& operator=(const Installs&) = delete;

    void operator()(const std::string& id, const std::string& version)
    {
        write_text(dir_ / id / "game", "#!/bin/sh\n");
        core_.install(id, version);
    }

private:
    CoreParts& core_;
    TempDir dir_;
};

class PartsView {
public:
    explicit PartsView(CoreParts& core, controllers::ControllersUi* window = nullptr) : core_(core), window_(window) {}

    bigpicture::View operator()()
    {
        const launcher::CoreView& now = cores_.emplace_back(core_.view());
        return {now, core_.pads ? &*core_.pads : nullptr, nullptr, &window().wizard, &notices};
    }

    // One frame of the mode as the window's frame runs it (no app page open); the actions it pushed.
    ui::Actions frame(bigpicture::Record& record, const toolkit::Context& ctx, std::vector<pad::NavEvent>& pad_events)
    {
        bigpicture::FrameIo io;
        const bigpicture::FrameParts parts{
            [&](ui::Actions& out) { controllers::wizard_input(window().wizard, ctx, out); },
            [&](ui::Actions& out) {
                const launcher::CoreView now = core_.view();
                toasts::notice_stack({now, notices}, ctx, out);
            }};
        ui::Actions out = bigpicture::frame((*this)(), record, ctx, pad_events, io, parts);
        if (io.pad_view_drawn) window().pad_view_requested = true;
        return out;
    }

    controllers::ControllersUi& window() { return window_ ? *window_ : own_window_; }

    toasts::NoticeStack notices; // the cards the core keeps (none unless the test shows some)

private:
    CoreParts& core_;
    controllers::ControllersUi* window_;
    controllers::ControllersUi own_window_;
    std::deque<launcher::CoreView> cores_;
};

} // namespace test
