#pragma once
// Big picture mode on, for tests without a window: frames are headless and the catalogue is
// filled in memory. BigPictureFixture draws and moves over the core's records alone (no
// application); BigPictureAppFixture runs a launcher in a temporary folder (installs are real
// files in the install folder) for the tests of what the drain does with the mode's actions.

#include <memory>
#include <string>
#include <vector>

#include "app_view.hpp"
#include "main/drain.hpp"
#include "parts_view.hpp"
#include "support/app_fixture.hpp"
#include "support/core_parts.hpp"
#include "ui/bigpicture/mod.hpp"
#include "ui/controllers/window_ui.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/toolkit/headless.hpp"

namespace test {

// What both fixtures share: the window's record of the mode, the controllers window's records,
// the layout of the current view and events over it. `view()` and `frame()` are the fixture's.
class BigPictureBase : public ::testing::Test {
protected:
    explicit BigPictureBase(ImVec2 display)
        : ui(toolkit::Headless::Options{.display = display, .setup = ui::install_fonts})
    {}

    virtual bigpicture::View view() = 0;
    // One frame of the mode as the window runs it.
    virtual ui::Actions frame(const toolkit::Context& ctx, std::vector<pad::NavEvent>& pad_events) = 0;

    bigpicture::BigPicture& record() { return *big_picture; }
    void enter() { bigpicture::enter(big_picture, ui.ctx(), false); }

    bigpicture::PageLayout layout(float width = 1280)
    {
        return bigpicture::big_picture_pages(view(), record(), width, 720);
    }
    // One event over the layout of the current view.
    bool send(pad::NavEvent event)
    {
        return bigpicture::handle_frame(view(), record(), layout(), event, actions);
    }
    bool move(bigpicture::Direction dir) { return send({pad::NavCode::Move, static_cast<std::int8_t>(dir), 0}); }
    bool code(pad::NavCode c) { return send({c, 0, 0}); }

    // Apps "a0" … with the given names; each has a build for this machine at version 2.0.
    static std::vector<CatalogApp> records_named(const std::vector<std::string>& names)
    {
        std::vector<CatalogApp> records;
        for (std::size_t i = 0; i < names.size(); ++i) records.push_back(sample_app("a" + std::to_string(i), names[i]));
        return records;
    }

    toolkit::Headless ui;
    bigpicture::Record big_picture; // the window's record
    controllers::ControllersUi controllers; // the controllers window's records (the setup wizard)
    ui::Actions actions;
};

// Over the core's records the test makes, installs in a folder of their own; no joystick reader
// unless the test gives one.
class BigPictureFixture : public BigPictureBase {
protected:
    explicit BigPictureFixture(ImVec2 display = {1280, 720})
        : BigPictureBase(display), install(core), parts(core, &controllers)
    {}

    bigpicture::View view() override { return parts(); }
    ui::Actions frame(const toolkit::Context& ctx, std::vector<pad::NavEvent>& pad_events) override
    {
        return parts.frame(big_picture, ctx, pad_events);
    }
    void apps(const std::vector<std::string>& names)
    {
        core.set_apps(records_named(names));
        for (std::size_t i = 0; i < names.size(); ++i) core.apps[i].newest = sample_build("a" + std::to_string(i), "2.0");
    }

    CoreParts core;
    Installs install; // install("a0", "1.0")
    PartsView parts;
};

// Over a whole application, whose drain applies what the mode pushed.
class BigPictureAppFixture : public BigPictureBase {
protected:
    explicit BigPictureAppFixture(ImVec2 display = {1280, 720})
        : BigPictureBase(display), fx(ui.ctx()), app_view(fx, &controllers)
    {}

    launcher::LauncherApp& app() { return fx.app(); }
    bigpicture::View view() override { return app_view(); }
    ui::Actions frame(const toolkit::Context& ctx, std::vector<pad::NavEvent>& pad_events) override
    {
        return app_view.frame(big_picture, ctx, pad_events);
    }
    void apps(const std::vector<std::string>& names)
    {
        fx.set_apps(records_named(names));
        for (std::size_t i = 0; i < names.size(); ++i) app().apps[i].newest = sample_build("a" + std::to_string(i), "2.0");
    }
    // The drain of these actions: the controllers window's step of each, then the core's.
    void apply(ui::Actions pushed)
    {
        launcher::apply_actions(app(), std::move(pushed), [this](const launcher::CoreView& now, const ui::UiAction& a) {
            controllers::window_step(controllers, now, a, app().window);
        });
    }

    AppFixture fx;
    AppView app_view;
};

} // namespace test
