/*
 * Takes a screenshot of the What's new window over a library page and checks it by counting pixels
 * of two colours. A setup callback installs the fonts, fills the state with two releases and
 * returns the callback that draws the frames. Each frame draws the page first and the window after
 * it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <imgui.h>

#include "markdown/markdown.hpp"
#include "support/page_behind.hpp"
#include "support/screenshot.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/whats_new/window.hpp"

namespace {

using WhatsNewScreenshot = test::DisplayTest;

constexpr const char* kLauncherNotes = R"(## Highlights

The library opens **twice as fast** on large groups, and covers load while you scroll.

- Big-picture mode follows the system's *reduced motion* setting
- Downloads resume after a lost connection
  - also when the launcher was closed meanwhile
- New `--safe-mode` switch

### Fixes

Crashes on start with an empty `config.toml` are gone. See the [guide](https://example.com/guide) for details.

```
ovra-launcher --safe-mode
```)";

// The library page behind the window.
void page_behind(const toolkit::Context& ctx)
{
    test::page_behind(ctx, [](int i) { return IM_COL32(40 + i * 20, 60, 120 - i * 10, 255); });
}

TEST_F(WhatsNewScreenshot, TheWindowOverTheLibrary)
{
    auto image = test::screenshot("What's new", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        // The returned callback copies both shared pointers, so the state and the actions outlive
        // this setup call; the plain reference is used only inside it.
        auto shown = std::make_shared<whatsnew::WhatsNewState>("1.0.0");
        auto& state = *shown;
        state.shown.succeed({
            {state.launcher_version, markdown::parse(kLauncherNotes), "10 Nov 2026"},
            {"0.9.0", markdown::parse("First public build.\n\n- Library, store and game pages"), "2 Oct 2026"},
        });
        auto actions = std::make_shared<ui::Actions>();
        return [shown, actions](const toolkit::Context& c) {
            page_behind(c);
            whats_new::window(*shown, c, *actions);
            // Nothing applies the actions here, so they are dropped before they pile up from frame
            // to frame.
            actions->clear();
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) { return static_cast<int>(test::count_pixels(*image, want)); };
    // These are lower bounds, 60000 and 3000 pixels, because text drawn over a fill takes pixels
    // away from it.
    EXPECT_GT(count(ui::style::dialog), 300 * 200); // the window's fill
    EXPECT_GT(count(ui::style::accent), 100 * 30);  // "Got it"
}

} // namespace
