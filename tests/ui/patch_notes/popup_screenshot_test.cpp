/*
 * Renders the patch notes popup and the game page's patch notes section to images and counts the
 * pixels of theme colours in them. Each test hands test::screenshot a setup callback, which
 * installs the fonts, fills a Notes record and returns the callback that draws from it. The record
 * is held by shared_ptr because the drawing callback outlives the setup's locals. The image comes
 * back as a result that is checked before it is read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <imgui.h>

#include "support/core_parts.hpp"
#include "support/page_behind.hpp"
#include "support/page_views.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/patch_notes/popup.hpp"
#include "ui/style/style.hpp"
#include "whatsnew/whats_new.hpp"

namespace {

using PatchNotesScreenshot = test::DisplayTest;

constexpr const char* kGameNotes = R"(## New
- A coastal map with **night races**
- Ghost laps for your best time
  - shared with friends on the same network

## Fixed
- Steering no longer drifts with some gamepads
- The *photo mode* keeps its settings between runs

Full list in the [changelog](https://example.com/star-rally/changes).)";

// Casts to int so that EXPECT_GT compares like with like: the bounds are int products such as 300
// * 200 = 60000.
int count(const util::RgbaImage& image, ImU32 want)
{
    return static_cast<int>(test::count_pixels(image, want));
}

// The records the popup and the section read: the core's, the patch notes (whose cache folder
// drawing never reads) and the launcher's own What's new window, closed.
struct Notes {
    // Runs once the members exist, so the path can be taken here; programs is declared before core
    // and is therefore destroyed after it.
    Notes() { core.install_dir = programs.path(); }

    test::TempDir programs; // the installs' programs
    test::CoreParts core;
    test::PageStores stores;
    whatsnew::WhatsNewState whats_new{"1.0.0"};
};

// The library page behind the popup.
void library_behind(const toolkit::Context& ctx)
{
    // Index 0 gives (120, 50, 90), index 1 gives (110, 65, 90). IM_COL32 only shifts the channels
    // together, so from i = 13 a negative red would spill into the others.
    test::page_behind(ctx, [](int i) { return IM_COL32(120 - i * 10, 50 + i * 15, 90, 255); });
}

TEST_F(PatchNotesScreenshot, TheUpdatePopup)
{
    auto image = test::screenshot("Patch notes popup", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto fx = std::make_shared<Notes>();
        fx->core.set_apps({test::sample_app("star-rally", "Star Rally")});
        fx->stores.patch_notes.popup = patchnotes::NotesPopup{
            "star-rally", "Star Rally",
            patchnotes::VersionNotes{"2.4.0", "12 Nov 2026", patchnotes::NotesOrigin::Release, kGameNotes}};
        auto actions = std::make_shared<ui::Actions>();
        return [fx, actions](const toolkit::Context& c) {
            library_behind(c);
            patch_notes::draw_popup({fx->core.view(), fx->stores.patch_notes}, std::nullopt, fx->whats_new, c,
                                    *actions);
            // Nothing here carries actions out, so they are dropped after each frame instead of
            // piling up.
            actions->clear();
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    // Lower bounds, not exact counts: 60000 dialog and 3000 accent pixels leave room for small
    // layout changes, while a blank image fails.
    EXPECT_GT(count(*image, ui::style::dialog), 300 * 200);
    EXPECT_GT(count(*image, ui::style::accent), 100 * 30);
}

TEST_F(PatchNotesScreenshot, TheGamePageSection)
{
    auto image = test::screenshot("Patch notes section", [](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        auto fx = std::make_shared<Notes>();
        fx->core.set_apps({test::sample_app("star-rally", "Star Rally")});
        // Newest 2.4.0 over installed 2.3.1 gives a page with an update pending.
        fx->core.apps[0].newest = test::sample_build("star-rally", "2.4.0");
        test::install_program(fx->core, "star-rally", "2.3.1");
        patchnotes::GitlabData data;
        // Six of these are older than 2.4.0, more than the four that are listed without a button.
        for (const char* v : {"2.4.0", "2.3.1", "2.3.0", "2.2.0", "2.1.0", "2.0.0", "1.9.0"})
            data.versions.push_back({v, "12 Nov 2026"});
        // Two maps feed the section: fetches holds the version list by app, notes the text by app
        // and version.
        auto& shared = *fx->stores.patch_notes.shared;
        shared.fetches.insert_or_assign("star-rally", patchnotes::NotesFetch::ready(data));
        shared.notes.insert_or_assign(patchnotes::NotesKey{"star-rally", "2.4.0"},
                                      patchnotes::VersionNotes{"2.4.0", "12 Nov 2026", patchnotes::NotesOrigin::Release, kGameNotes});
        shared.notes.insert_or_assign(patchnotes::NotesKey{"star-rally", "2.3.1"},
                                      patchnotes::VersionNotes{"2.3.1", std::nullopt, patchnotes::NotesOrigin::Changelog,
                                                               "- Fixed a crash when the pad disconnects"});
        // The installed version's row open.
        auto actions = std::make_shared<ui::Actions>();
        auto opened = std::make_shared<bool>(false);
        return [fx, actions, opened](const toolkit::Context& c) {
            // Painted first because a draw list keeps its order: a fill added later would cover
            // the section.
            ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetWindowPos(), ImVec2(ImGui::GetWindowPos().x + 1280,
                                                      ImGui::GetWindowPos().y + 800), ui::style::background);
            ImGui::SetCursorPos(ImVec2(40, 0));
            // The group makes x = 40 the left edge of each new line; without it ImGui would return
            // to the window's own.
            ImGui::BeginGroup();
            patch_notes::draw_section({fx->core.view(), fx->stores.patch_notes}, c, 0, *actions);
            ImGui::EndGroup();
            actions->clear();
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(count(*image, ui::style::panel), 400 * 200); // the card and the rows frame
}

} // namespace
