#pragma once
// A launcher in a temporary folder with big picture mode on, for tests without a window: the
// catalogue is filled in memory, installs are real files in the install folder, and frames are
// headless.

#include <memory>
#include <string>
#include <vector>

#include "app_view.hpp"
#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"

namespace test {

class BigPictureFixture : public ::testing::Test {
protected:
    explicit BigPictureFixture(ImVec2 display = {1280, 720})
        : ui(toolkit::Headless::Options{.display = display, .setup = ui::install_fonts}), fx(ui.ctx()), view(fx, &controllers)
    {}

    launcher::LauncherApp& app() { return fx.app(); }
    bigpicture::BigPicture& record() { return *big_picture; }
    void enter() { bigpicture::enter(big_picture, ui.ctx(), false); }
    // One frame of the mode as the window runs it.
    ui::Actions frame(const toolkit::Context& ctx, std::vector<pad::NavEvent>& pad_events)
    {
        return view.frame(big_picture, ctx, pad_events);
    }

    // Apps "a0" … with the given names; each has a build for this machine at version 2.0.
    void apps(const std::vector<std::string>& names)
    {
        std::vector<CatalogApp> records;
        for (std::size_t i = 0; i < names.size(); ++i) records.push_back(sample_app("a" + std::to_string(i), names[i]));
        fx.set_apps(records);
        for (std::size_t i = 0; i < names.size(); ++i) app().apps[i].newest = sample_build("a" + std::to_string(i), "2.0");
    }

    bigpicture::PageLayout layout(float width = 1280)
    {
        return bigpicture::big_picture_pages(view(), record(), width, 720);
    }
    // One event over the layout of the current view.
    bool send(pad::NavEvent event)
    {
        return bigpicture::handle_frame(view(), record(), layout(), event, actions);
    }
    // The drain of these actions: the controllers window's step of each, then the core's.
    void apply(ui::Actions pushed)
    {
        launcher::apply_actions(app(), std::move(pushed), [this](const launcher::CoreView& now, const ui::UiAction& a) {
            controllers::window_step(controllers, now, a, app().window);
        });
    }
    bool move(bigpicture::Direction dir) { return send({pad::NavCode::Move, static_cast<std::int8_t>(dir), 0}); }
    bool code(pad::NavCode c) { return send({c, 0, 0}); }

    toolkit::Headless ui;
    AppFixture fx;
    AppView view;
    bigpicture::Record big_picture; // the window's record
    controllers::ControllersUi controllers; // the controllers window's records (the setup wizard)
    ui::Actions actions;
};

} // namespace test
