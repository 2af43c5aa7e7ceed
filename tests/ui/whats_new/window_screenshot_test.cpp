#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <imgui.h>

#include "markdown/markdown.hpp"
#include "support/screenshot.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/whats_new/window.hpp"

namespace {

using WhatsNewScreenshot = test::DisplayTest;

constexpr const char* kNotes = R"(## Highlights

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

// A page behind the window, so the backdrop has something to dim.
void page_behind(const toolkit::Context& ctx)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetWindowPos();
    list->AddRectFilled(o, ImVec2(o.x + 264, o.y + 800), ui::style::card);
    ui::paint_text(ctx, list, ImVec2(o.x + 300, o.y + 40), "Home", {ui::bold, 30}, ui::style::text);
    for (int i = 0; i < 5; ++i)
        list->AddRectFilled(ImVec2(o.x + 300 + i * 206, o.y + 110), ImVec2(o.x + 484 + i * 206, o.y + 356),
                            IM_COL32(40 + i * 20, 60, 120 - i * 10, 255), 10);
}

TEST_F(WhatsNewScreenshot, TheWindowOverTheLibrary)
{
    auto image = test::screenshot("What's new", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto shown = std::make_shared<whatsnew::WhatsNewState>("1.0.0");
        auto& state = *shown;
        state.shown.succeed({
            {state.launcher_version, markdown::parse(kNotes), "10 Nov 2026"},
            {"0.9.0", markdown::parse("First public build.\n\n- Library, store and game pages"), "2 Oct 2026"},
        });
        auto actions = std::make_shared<ui::Actions>();
        return [shown, actions](const toolkit::Context& c) {
            page_behind(c);
            whats_new::window(*shown, c, *actions);
            actions->clear();
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    auto count = [&](ImU32 want) { return static_cast<int>(test::count_pixels(*image, want)); };
    EXPECT_GT(count(ui::style::dialog), 300 * 200); // the window's fill
    EXPECT_GT(count(ui::style::accent), 100 * 30);  // "Got it"
}

} // namespace
