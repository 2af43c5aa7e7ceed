#pragma once
// Big picture mode over a whole application, as the window runs it: the views of the application
// the window builds (each kept for the test's life), and the mode's frame with the window's parts
// (the wizard's keys, the notice cards) and what the window does with its answers. The setup
// wizard and the live pad view request are the controllers window's records: the test's own when
// it passes them, else the view's.

#include <deque>
#include <functional>
#include <vector>

#include "controllers/pad_nav.hpp"
#include "main/app.hpp"
#include "main/core_view.hpp"
#include "support/app_fixture.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/controllers/wizard.hpp"
#include "ui/toasts/draw.hpp"

namespace test {

class AppView {
public:
    explicit AppView(launcher::LauncherApp& app, controllers::ControllersUi* window = nullptr)
        : app_([&app]() -> launcher::LauncherApp& { return app; }), window_(window)
    {
    }
    // The fixture's application, also after a restart.
    explicit AppView(AppFixture& fx, controllers::ControllersUi* window = nullptr)
        : app_([&fx]() -> launcher::LauncherApp& { return fx.app(); }), window_(window)
    {
    }

    bigpicture::View operator()()
    {
        launcher::LauncherApp& app = app_();
        const launcher::CoreView& core = cores_.emplace_back(launcher::core_view(app));
        return {core, app.pads ? &*app.pads : nullptr, app.sounds.get(), &window().wizard, &app.notices};
    }

    // One frame of the mode as the window's frame runs it; the actions it pushed.
    ui::Actions frame(bigpicture::Record& record, const toolkit::Context& ctx, std::vector<pad::NavEvent>& pad_events)
    {
        launcher::LauncherApp& app = app_();
        bigpicture::FrameIo io{app.open_app ? app.index_of(*app.open_app) : std::nullopt};
        const bigpicture::FrameParts parts{[&](ui::Actions& out) { controllers::wizard_input(window().wizard, ctx, out); },
                                           [&](ui::Actions& out) {
                                               toasts::notice_stack({launcher::core_view(app), app.notices}, ctx, out);
                                           }};
        ui::Actions out = bigpicture::frame((*this)(), record, ctx, pad_events, io, parts);
        if (io.pad_view_drawn) window().pad_view_requested = true;
        return out;
    }

    controllers::ControllersUi& window() { return window_ ? *window_ : own_window_; }

private:
    std::function<launcher::LauncherApp&()> app_;
    controllers::ControllersUi* window_;
    controllers::ControllersUi own_window_;
    std::deque<launcher::CoreView> cores_;
};

} // namespace test
