/*
 * Draws the account entry screens and the settings menu through test::screenshot and judges the
 * picture by counting pixels near expected colours. Each test passes shoot a function that edits a
 * fresh Scene; shoot's draw function then picks the page from the library state, adds the settings
 * button and drops the collected actions. The counts are lower bounds, so a missing card or menu
 * fails while a slightly moved one passes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <imgui.h>

#include "records/jobs.hpp"
#include "support/core_parts.hpp"
#include "support/page_views.hpp"
#include "support/screenshot.hpp"
#include "ui/account/welcome.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/dnd/menu.hpp"
#include "ui/settings_menu.hpp"
#include "util/image.hpp"

namespace {

int pixels_of(const util::RgbaImage& image, int r, int g, int b)
{
    return static_cast<int>(test::count_pixels_near(image, r, g, b, 2));
}

// The core's records per window, as a launcher without GitLab access has them (the welcome page),
// drawn as the central area draws the entry screens.
struct Scene {
    Scene()
    {
        // The config has to be filled before the next line reaches into it.
        core.config = test::parsed_config();
        core.config->social_url = ""; // the social server off
        core.library.state = ui::LibraryState::SignedOut{};
    }

    test::CoreParts core;
    test::PageStores stores;                  // the support address and the measured sizes
    launcher::LauncherUpdate launcher_update; // no update of the launcher looked for
    ui::Actions actions;
    bool open_menu = false;
};

// The outer function runs as setup: fonts, then a Scene, then prepare. The inner one draws a frame
// and shares ownership of the Scene, which must outlive the setup call.
util::Result<util::RgbaImage> shoot(const std::string& title, std::function<void(Scene&)> prepare)
{
    return test::screenshot(title, [prepare](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto scene = std::make_shared<Scene>();
        prepare(*scene);
        return [scene](const toolkit::Context& c) {
            const test::CoreParts& parts = scene->core;
            ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(16, 16, 18, 255));
            if (auto* out = parts.library.get<ui::LibraryState::SignedOut>())
                account::draw_signed_out(parts.view(), scene->stores.server_info, c, out->message, scene->actions);
            else if (auto* in = parts.library.get<ui::LibraryState::SigningIn>())
                account::draw_signing_in(c, in->url, scene->actions);
            ImVec2 size = ImGui::GetWindowSize();
            // Screen coordinates make the place independent of what the page drew: in a window at
            // the origin and 800 high the cursor lands at (16, 748).
            ImGui::SetCursorScreenPos(ImVec2(ImGui::GetWindowPos().x + 16, ImGui::GetWindowPos().y + size.y - 52));
            // Opening is a one-time request, so the flag is cleared and later frames don't reopen
            // the popup.
            if (scene->open_menu) {
                ImGui::OpenPopup("settings-popup");
                scene->open_menu = false;
            }
            const launcher::CoreView core = parts.view();
            const dnd::MenuView dnd = dnd::menu_view(core, 0); // no notices held
            ui::settings_button({core, scene->stores.sizes, scene->launcher_update, dnd}, c, scene->actions);
            ImGui::PopStyleColor();
            // Nothing here carries the actions out; without this they would pile up from frame to
            // frame.
            scene->actions.clear();
        };
    });
}

using EntryScreenshot = test::DisplayTest;

TEST_F(EntryScreenshot, WelcomePageWithAFailedSignIn)
{
    auto image = shoot("Welcome", [](Scene& s) {
        // Scene switches the social server off, which would leave the Discord button muted and its
        // colour uncounted.
        s.core.config->social_url = "https://server.ovra.gg";
        s.core.config->gitlab_url = "https://gitlab.ovra.gg";
        s.core.library.state = ui::LibraryState::SignedOut{std::string("sign-in cancelled")};
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(pixels_of(*image, 22, 22, 25), 50000) << "the card";
    // The pointer may rest on the button, which then shows its hover fill.
    ImU32 hover = ui::colored_button_fill(IM_COL32(88, 101, 242, 255), 1, false);
    // Pixels of both fills are added, so the bound holds wherever the pointer is. The shifts take
    // the single channels out of the packed hover colour.
    int discord = pixels_of(*image, 88, 101, 242) +
                  pixels_of(*image, (hover >> IM_COL32_R_SHIFT) & 0xFF, (hover >> IM_COL32_G_SHIFT) & 0xFF,
                            (hover >> IM_COL32_B_SHIFT) & 0xFF);
    EXPECT_GT(discord, 5000) << "the Discord button";
    EXPECT_GT(pixels_of(*image, 0, 116, 228), 2000) << "the product mark";
}

TEST_F(EntryScreenshot, WaitingForTheBrowser)
{
    auto image = shoot("Waiting", [](Scene& s) {
        // The null is the cancel flag, not needed since the actions are dropped.
        s.core.library.state =
            ui::LibraryState::SigningIn{std::string("https://gitlab.ovra.gg/oauth/authorize"), nullptr};
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(pixels_of(*image, 22, 22, 25), 30000) << "the card";
    EXPECT_GT(pixels_of(*image, 32, 32, 37), 1000) << "the two buttons";
}

// The library state stays SignedOut, so the welcome page is drawn behind the menu; server_user
// alone supplies the signed-in person.
TEST_F(EntryScreenshot, SettingsMenuSignedIn)
{
    auto image = shoot("Settings", [](Scene& s) {
        s.core.server_user = social::Who{42, "mae", "Mae Maintainer", std::nullopt};
        s.core.install("alpha", "1.0");
        s.core.install("beta", "2.0");
        s.open_menu = true;
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(pixels_of(*image, 30, 30, 35), 40000) << "the menu";
}

} // namespace
