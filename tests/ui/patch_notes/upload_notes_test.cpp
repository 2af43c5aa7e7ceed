/*
 * Drives the upload-notes editor in a headless ImGui window and checks the text it leaves in the
 * application's patch-notes store. A frame draws the field from the store's current text, collects
 * the actions the editor pushes and applies them at once, so the next frame reads back what the
 * last one wrote. Mouse and key changes are made between frames and count once a frame is drawn,
 * so the helpers draw one after each press and each release. The last test draws nothing and
 * checks the store's functions and the drain directly.
 */
#include <gtest/gtest.h>

#include <imgui.h>

#include "main/drain.hpp"
#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/patch_notes/upload_notes.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using ui::UiAction;

// Both hints are looked up in the drawn text, so a change of wording in the editor has to be made
// here too.
constexpr const char* without_notes =
    "With notes, the upload also makes a GitLab release (tag v<version>) whose description is its patch notes.";
constexpr const char* with_notes =
    "These become the release's description: everyone sees them as this version's patch notes.";

// The editor over the application's real patch-notes store, its edits applied by the drain.
struct UploadNotes : ::testing::Test {
    // The drain takes notes for listed apps only, so without "alpha" in the list the typed edits
    // would never reach the store.
    UploadNotes() { fx_.set_apps({test::sample_app("alpha", "Alpha")}); }
    launcher::LauncherApp& app() { return fx_.app(); }
    const auto& notes() { return app().patch_notes.upload_notes->by_app; }
    // One frame; what it pushed is applied, as after every frame of the window.
    ui::Actions frame()
    {
        // A new list each frame: one kept across frames would apply the same edits again.
        ui::Actions actions;
        ui_.frame_in_window([&](const toolkit::Context& ctx) {
            ImGui::SetCursorPos(ImVec2(20, 20));
            ImGui::BeginChild("panel", ImVec2(520, 300));
            patch_notes::draw_upload_notes_editor("alpha", patchnotes::upload_notes_text(app().patch_notes, "alpha"),
                                                  busy_, ctx, actions);
            ImGui::EndChild();
        });
        // Applied once the draw is over, so the store does not change under the frame; the field
        // and its hint show the edit from the next frame on.
        launcher::apply_actions(app(), actions);
        return actions;
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) frame();
    }
    // Finds the field by its hint text, so at least one frame must have been drawn before. Move,
    // press and release each get their own frame because ImGui works out hovering and clicks by
    // comparing one frame's mouse state with the last. A failed ASSERT_TRUE leaves only this
    // helper, not the test that called it.
    void click_field()
    {
        const auto hint = ui_.text_rect("Release notes for this upload (optional, Markdown)");
        ASSERT_TRUE(hint);
        ui_.mouse_move(hint->center());
        frame();
        ui_.mouse_button(0, true);
        frame();
        ui_.mouse_button(0, false);
        frame();
    }
    // The key is released between presses so that n counts exactly n characters; a key held down
    // would depend on ImGui's repeat timing.
    void backspaces(int n)
    {
        for (int i = 0; i < n; ++i) {
            ui_.key(ImGuiKey_Backspace, true);
            frame();
            ui_.key(ImGuiKey_Backspace, false);
            frame();
        }
    }

    // Must stay above fx_, which is built from this window's context: members are built in this
    // order and destroyed in reverse.
    toolkit::Headless ui_{ui::install_fonts};
    test::AppFixture fx_{ui_.ctx()};
    bool busy_ = false;
};

TEST_F(UploadNotes, TypedNotesAreTheAppsUntilEveryCharacterIsGone)
{
    frames(3);
    EXPECT_TRUE(ui_.find_text(without_notes));
    click_field();
    ui_.type("Fix");
    frames(2);
    EXPECT_EQ(notes().at("alpha"), "Fix");
    EXPECT_TRUE(ui_.find_text(with_notes));
    EXPECT_FALSE(ui_.find_text(without_notes));

    // One press per character: "Fix", "Fi", "F", then empty. The field keeps the focus, so the
    // spaces typed further down need no second click.
    backspaces(3);
    frames(2);
    EXPECT_FALSE(notes().contains("alpha")) << "an emptied field removes the app's notes";
    EXPECT_TRUE(ui_.find_text(without_notes));

    // Spaces alone keep an entry, but the upload takes them as no notes.
    ui_.type("  ");
    frames(2);
    EXPECT_EQ(notes().at("alpha"), "  ");
    EXPECT_TRUE(ui_.find_text(without_notes));
    EXPECT_EQ(patchnotes::take_upload_notes(app().patch_notes, "alpha"), std::nullopt);
}

TEST_F(UploadNotes, NotesFromTheStoreShowAndStayWhileBusy)
{
    patchnotes::set_upload_notes(app().patch_notes, "alpha", "## New\n- night races");
    busy_ = true;
    frames(3);
    EXPECT_TRUE(ui_.find_text(with_notes));
    EXPECT_TRUE(ui_.find_text_containing("night races"));
    const auto* text = ui_.find_text_containing("night races");
    ASSERT_TRUE(text);
    // The field holds text now, so it is reached through that text; the offset puts the pointer
    // inside the first letters instead of on their corner.
    ui_.mouse_move(ImVec2(text->pos.x + 20, text->pos.y + 6));
    frame();
    ui_.mouse_button(0, true);
    frame();
    ui_.mouse_button(0, false);
    frame();
    ui_.type("more");
    // Collected over several frames, since an edit could be pushed later than the first frame
    // after the typing.
    ui::Actions pushed;
    for (int i = 0; i < 3; ++i) {
        auto more = frame();
        pushed.insert(pushed.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(pushed.empty()) << "the field is disabled while the upload runs";
    EXPECT_EQ(notes().at("alpha"), "## New\n- night races");
}

TEST(UploadNotesStore, SetReplacesAndEmptyRemoves)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    auto& store = fx.app().patch_notes;
    patchnotes::set_upload_notes(store, "alpha", "one");
    patchnotes::set_upload_notes(store, "alpha", "two");
    EXPECT_EQ(patchnotes::upload_notes_text(store, "alpha"), "two");
    patchnotes::set_upload_notes(store, "alpha", "");
    // upload_notes_text gives an empty text for an app without an entry, so the map itself is
    // asked whether the entry is gone.
    EXPECT_FALSE(store.upload_notes->by_app.contains("alpha"));
    EXPECT_EQ(patchnotes::upload_notes_text(store, "alpha"), "");
    // The drain takes it for listed apps only.
    fx.set_apps({test::sample_app("alpha", "Alpha")});
    launcher::apply_actions(fx.app(), {UiAction::SetUploadNotes{"alpha", "three"}, UiAction::SetUploadNotes{"zeta", "x"}});
    EXPECT_EQ(patchnotes::upload_notes_text(store, "alpha"), "three");
    EXPECT_FALSE(store.upload_notes->by_app.contains("zeta"));
}

} // namespace
