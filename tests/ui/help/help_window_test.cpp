/*
 * Runs the help dialog headless: frames go through `show_help_window`, then the tests read back
 * the drawn texts and the actions that a click or key left in `actions`. The dialog does not close
 * itself; it pushes a `ShowHelp` with `open` false and leaves the rest to whoever applies it.
 * Since most tests apply nothing, `help_open` stays true and `actions` has to be cleared between
 * steps. One test goes further and gives the actions to the real drain, with a fake opener first
 * in PATH that records its arguments in a directory.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "support/core_parts.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/help/help.hpp"
#include "ui/help/mails.hpp"
#include "main/server_info.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The arguments of the one xdg-open start recorded in `dir`, once it has arrived.
std::vector<std::string> opened_arguments(const fs::path& dir)
{
    // Polls for about 5 s (1000 rounds of 5 ms), since the opener's record can arrive after the
    // drain has returned.
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(dir))
            for (const auto& e : fs::directory_iterator(dir)) {
                // Files without the .rec extension don't count as an arrived record; if there are
                // only such files, the wait goes on.
                if (e.path().extension() != ".rec") continue;
                std::vector<std::string> args;
                std::string text = test::read_text(e.path());
                std::size_t pos = 0;
                while (pos < text.size()) {
                    std::size_t end = text.find('\n', pos);
                    // Without a final newline `end` is npos, and the oversized length makes substr
                    // take the rest of the text.
                    std::string line = text.substr(pos, end - pos);
                    if (line.starts_with("arg ")) args.push_back(line.substr(4));
                    // npos + 1 would wrap to 0 and start over at the first line for ever, so the
                    // last line jumps to the end of the text instead.
                    pos = end == std::string::npos ? text.size() : end + 1;
                }
                return args;
            }
        std::this_thread::sleep_for(5ms);
    }
    // An empty list after the timeout makes the callers' check for one argument fail instead of
    // hanging the test.
    return {};
}

class HelpWindow : public ::testing::Test {
protected:
    HelpWindow() { core.config = test::parsed_config(); }

    // The member shares its name with the namespace; `ui::` still finds the namespace, because a
    // name before `::` is never looked up as a variable.
    toolkit::Headless ui{ui::install_fonts};
    test::CoreParts core;
    launcher::ServerInfo server_info;
    bool help_open = false;
    ui::Actions actions;

    // The closure holds `this`, not copies, so a change to `help_open`, `server_info` or the
    // config between two frames shows in the next one.
    toolkit::Headless::Draw draw()
    {
        return [this](const toolkit::Context& ctx) {
            help::show_help_window(core.view(), server_info, help_open, ctx, actions);
        };
    }
    void open()
    {
        help_open = true;
        // The dialog fits its height to the content and is centred again in the frames after.
        ui.frames(4, draw());
        // What the opening frames pushed is dropped, so a test sees only the actions of its own
        // click or key.
        actions.clear();
    }
    // A missing text fails the test without stopping it; the click that follows then lands at (0,
    // 0).
    ImVec2 center_of(const std::string& text)
    {
        auto r = ui.text_rect(text);
        EXPECT_TRUE(r) << text;
        return r ? r->center() : ImVec2(0, 0);
    }
    bool pushed_close() const
    {
        // Exactly one action is required, so a close pushed twice, or together with anything else,
        // fails too.
        return actions.size() == 1 && actions[0].is<ui::UiAction::ShowHelp>() &&
               !actions[0].get<ui::UiAction::ShowHelp>()->open;
    }
};

TEST_F(HelpWindow, ShowsRowsAddressAndVersion)
{
    // The rows show this address without its scheme, as in "social.example/terms", while the links
    // they open keep it.
    core.config->social_url = "https://social.example";
    ui.frame(draw());
    EXPECT_EQ(ui.find_text("Help & support"), nullptr) << "closed: nothing drawn";
    open();
    const auto* title = ui.find_text("Help & support");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->family, "bold");
    EXPECT_EQ(title->size, 20);
    for (const char* t : {"Contact support", "Account, billing, or anything else", "Report a bug",
                          "Your launcher version and OS are filled in", "Terms of Service", "social.example/terms",
                          "Privacy Policy", "social.example/privacy", "Copy address", "↗", "›"})
        EXPECT_NE(ui.find_text(t), nullptr) << t;
    const auto* address = ui.find_text(std::string(help::DEFAULT_SUPPORT_EMAIL));
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->color, ui::style::text_secondary);
    EXPECT_NE(ui.find_text(help::version_line()), nullptr);

    // An address announced by the server replaces the default from the next frame on.
    server_info.slot->support_email.succeed("desk@ovra.gg");
    // One frame is enough: the address is read from the slot while drawing, not remembered from
    // the opening.
    ui.frame(draw());
    EXPECT_NE(ui.find_text("desk@ovra.gg"), nullptr);
}

TEST_F(HelpWindow, LinksUseTheDefaultServerWithoutConfiguration)
{
    // With no configuration at all the dialog must still draw, and its links fall back to the
    // default server.
    core.config.reset();
    open();
    EXPECT_NE(ui.find_text("server.ovra.gg/terms"), nullptr);
    EXPECT_NE(ui.find_text("server.ovra.gg/privacy"), nullptr);
}

TEST_F(HelpWindow, EveryWayOfClosingPushesOneClose)
{
    open();
    ui.click(center_of("×"), draw());
    EXPECT_TRUE(pushed_close()) << "the header's ×";

    actions.clear();
    open();
    ui.press_key(ImGuiKey_Escape, draw());
    EXPECT_TRUE(pushed_close()) << "Escape";

    actions.clear();
    open();
    // (5, 5) is in the window's corner, well outside the centred dialog.
    ui.click(ImVec2(5, 5), draw());
    EXPECT_TRUE(pushed_close()) << "the backdrop";

    actions.clear();
    open();
    // The counterpart to the backdrop: a click on the title must not fall through and count as one
    // outside.
    ui.click(center_of("Help & support"), draw());
    EXPECT_TRUE(actions.empty()) << "a click inside the dialog";
}

TEST_F(HelpWindow, EscapeWaitsForAPopupAboveTheDialog)
{
    open();
    bool menu = true;
    // A menu opened from inside the dialog stands above it until it closes.
    auto with_menu = [&](const toolkit::Context& ctx) {
        help::show_help_window(core.view(), server_info, help_open, ctx, actions);
        // Beginning the modal again under the same name appends to the dialog, so the menu opened
        // here is its child and stands above it in the popup stack.
        if (ImGui::BeginPopupModal("help-support")) {
            // While `menu` is set, a menu that Escape has closed is opened again in the next
            // frame; only clearing the flag gets rid of it.
            if (menu && !ImGui::IsPopupOpen("probe-menu")) ImGui::OpenPopup("probe-menu");
            if (ImGui::BeginPopup("probe-menu")) {
                ImGui::TextUnformatted("menu entry");
                // CloseCurrentPopup acts on the popup being built, so it has to be called between
                // BeginPopup and EndPopup.
                if (!menu) ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
            ImGui::EndPopup();
        }
    };
    ui.frames(2, with_menu);
    ASSERT_NE(ui.find_text("menu entry"), nullptr);
    ui.press_key(ImGuiKey_Escape, with_menu);
    EXPECT_TRUE(actions.empty()) << "Escape with a menu over the dialog";
    menu = false;
    // A few frames let the menu close and disappear before Escape is tried on the dialog itself.
    ui.frames(3, with_menu);
    EXPECT_EQ(ui.find_text("menu entry"), nullptr);
    ui.press_key(ImGuiKey_Escape, with_menu);
    EXPECT_TRUE(pushed_close()) << "Escape once the menu is gone";
}

TEST_F(HelpWindow, RowsOpenMailsAndPagesAsOneArgument)
{
    const test::TempDir dir;
    // The fake directory comes first, so its xdg-open is found before a real one; the old PATH
    // stays behind it for everything else.
    test::ScopedEnv path{"PATH", test::fake_bin_dir().string() + ":" + std::getenv("PATH")};
    test::ScopedEnv log{"OVRA_FAKE_LOG", (dir / "opened").string()};
    test::AppFixture fx{ui.ctx()}; // the drain that opens
    core.config->social_url = "https://social.example/";
    open();
    // Drawing only pushes the opening; the drain hands it to the opener.
    auto click_and_apply = [&](const std::string& row, const std::string& target) {
        ui.click(center_of(row), draw());
        // A failed ASSERT leaves only this lambda; the test body carries on after the call.
        ASSERT_EQ(actions.size(), 1u) << row;
        const auto* open = actions[0].get<ui::UiAction::OpenLink>();
        ASSERT_NE(open, nullptr) << row << " pushed alternative " << actions[0].action.index();
        EXPECT_EQ(open->target, target);
        EXPECT_FALSE(fs::exists(dir / "opened")) << "opened while drawing";
        launcher::apply_actions(fx.app(), std::move(actions));
        // A moved-from container has no guaranteed content, so it is emptied before the next click
        // counts its actions.
        actions.clear();
    };
    const std::string bug_mail = help::bug_report_mail(std::string(help::DEFAULT_SUPPORT_EMAIL));
    click_and_apply("Report a bug", bug_mail);
    auto args = opened_arguments(dir / "opened");
    // The mail address holds "&", "?" and "%", yet must reach the opener whole, as a single
    // argument.
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], bug_mail);

    // The first record has to go: the next call checks that nothing exists before the drain, and
    // `opened_arguments` could otherwise return the old one.
    fs::remove_all(dir / "opened");
    click_and_apply("Privacy Policy", "https://social.example/privacy");
    args = opened_arguments(dir / "opened");
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], "https://social.example/privacy");
}

TEST_F(HelpWindow, NarrowWindowGetsADialog104Narrower)
{
    struct Case {
        float display;
        float content;
    };
    // The content is the display's width less 104, up to 440: 500 gives 396, while 1180 would give
    // 1076 and is held at 440. The window measures 56 more than its content, so 452 and 496.
    for (Case c : {Case{500, 396}, Case{1180, 440}}) {
        toolkit::Headless narrow(toolkit::Headless::Options{ImVec2(c.display, 700), std::chrono::milliseconds(16),
                                                             ui::install_fonts});
        float width = 0;
        auto measure = [&](const toolkit::Context& ctx) {
            help::show_help_window(core.view(), server_info, help_open, ctx, actions);
            // The lookup gives null until the window has been created; `width` then stays 0 and
            // the comparison fails.
            if (ImGuiWindow* w = ImGui::FindWindowByName("help-support")) width = w->Size.x;
        };
        help_open = true;
        narrow.frames(3, measure);
        EXPECT_EQ(width, c.content + 56) << c.display;
    }
}

} // namespace
