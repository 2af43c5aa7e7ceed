#pragma once
// A launcher in a temporary folder with joystick FIFOs for its pad reader, drawing the
// controllers window headless from the core's view and the window's own records; actions pushed
// by a frame are applied after it, the window's part then the core's, as the frame does.

#include <imgui.h>

#include "main/app.hpp"
#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "ui/controllers/window.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"
#include "fake_pads.hpp"

namespace test {

using controllers::ControllerAction;

class ControllersRig {
public:
    toolkit::Headless ui{ui::install_fonts};
    AppFixture fx{ui.ctx()};
    FakePads pads;
    controllers::ControllersUi own; // the window's records
    ui::Actions actions; // the last frame's

    launcher::LauncherApp& app() { return fx.app(); }

    // Plugs pads into slots 0.. and gives the application a reader on them.
    void connect(const std::vector<std::string>& names)
    {
        for (std::size_t n = 0; n < names.size(); ++n) pads.plug(static_cast<int>(n), names[n]);
        app().pads.emplace(pads.reader());
        ASSERT_TRUE(eventually([&] { return app().pads->connected_pads().size() == names.size(); }));
    }
    void apply(ControllerAction::Variant action) { drain({ui::UiAction::Controllers{ControllerAction{std::move(action)}}}); }
    // The window's step of each action, then the core's.
    void drain(ui::Actions pushed)
    {
        launcher::apply_actions(app(), std::move(pushed), [this](const launcher::CoreView& now, const ui::UiAction& a) {
            controllers::window_step(own, now, a, app().window);
        });
    }
    // The controllers window alone, inside a window covering the display; applies what it pushed.
    toolkit::Headless::Draw window()
    {
        return [this](const toolkit::Context& ctx) {
            actions.clear();
            controllers::controllers_window(own, launcher::core_view(app()), ctx, actions);
            drain(actions);
        };
    }
    void frames(int n) { ui.frames(n, window()); }
    bool click(std::string_view text)
    {
        auto rect = ui.text_rect(text);
        if (!rect) return false;
        ui.click(rect->center(), window());
        return true;
    }
    std::vector<ControllerAction::Variant> pushed() const
    {
        std::vector<ControllerAction::Variant> out;
        for (const ui::UiAction& a : actions)
            if (auto* c = a.get<ui::UiAction::Controllers>()) out.push_back(c->controller.action);
        return out;
    }
    std::string state_json() const
    {
        const auto path = fx.data_dir() / "state.json";
        return std::filesystem::exists(path) ? read_text(path) : "";
    }
};

} // namespace test
