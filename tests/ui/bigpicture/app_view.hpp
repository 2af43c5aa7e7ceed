#pragma once
// Big picture mode over a whole application, as the window runs it: the views of the application
// the window builds (each kept for the test's life), and the mode's frame with the window's parts
// (the wizard's keys, the notice cards) and what the window does with its answers.

#include <deque>
#include <functional>
#include <vector>

#include "controllers/pad_nav.hpp"
#include "main/app.hpp"
#include "main/core_view.hpp"
#include "support/app_fixture.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/controllers/wizard.hpp"
#include "ui/toasts/draw.hpp"

namespace test {

class AppView {
public:
    explicit AppView(launcher::LauncherApp& app) : app_([&app]() -> launcher::LauncherApp& { return app; }) {}
    // The fixture's application, also after a restart.
    explicit AppView(AppFixture& fx) : app_([&fx]() -> launcher::LauncherApp& { return fx.app(); }) {}

    bigpicture::View operator()()
    {
        launcher::LauncherApp& app = app_();
        const launcher::CoreView& core = cores_.emplace_back(launcher::core_view(app));
        return {core, app.pads ? &*app.pads : nullptr, app.sounds.get(), &app.wizard, &app.notices};
    }

    // One frame of the mode as the window's frame runs it; the actions it pushed.
    ui::Actions frame(bigpicture::Record& record, const toolkit::Context& ctx, std::vector<pad::NavEvent>& pad_events)
    {
        launcher::LauncherApp& app = app_();
        bigpicture::FrameIo io{app.selected};
        const bigpicture::FrameParts parts{[&](ui::Actions& out) { controllers::wizard_input(app, ctx, out); },
                                           [&](ui::Actions& out) { toasts::notice_stack(app, ctx, out); }};
        ui::Actions out = bigpicture::frame((*this)(), record, ctx, pad_events, io, parts);
        if (io.pad_view_drawn) app.pad_view_requested = true;
        return out;
    }

private:
    std::function<launcher::LauncherApp&()> app_;
    std::deque<launcher::CoreView> cores_;
};

} // namespace test
