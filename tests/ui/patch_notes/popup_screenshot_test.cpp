#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <imgui.h>

#include "support/app_fixture.hpp"
#include "support/screenshot.hpp"
#include "ui/kit.hpp"
#include "ui/patch_notes/popup.hpp"
#include "ui/style/style.hpp"

namespace {

using PatchNotesScreenshot = test::DisplayTest;

constexpr const char* kNotes = R"(## New
- A coastal map with **night races**
- Ghost laps for your best time
  - shared with friends on the same network

## Fixed
- Steering no longer drifts with some gamepads
- The *photo mode* keeps its settings between runs

Full list in the [changelog](https://example.com/star-rally/changes).)";

int count(const util::RgbaImage& image, ImU32 want)
{
    return static_cast<int>(test::count_pixels(image, want));
}

void page_behind(const toolkit::Context& ctx)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ImVec2 o = ImGui::GetWindowPos();
    list->AddRectFilled(o, ImVec2(o.x + 264, o.y + 800), ui::style::card);
    ui::paint_text(ctx, list, ImVec2(o.x + 300, o.y + 40), "Home", {ui::bold, 30}, ui::style::text);
    for (int i = 0; i < 5; ++i)
        list->AddRectFilled(ImVec2(o.x + 300 + i * 206, o.y + 110), ImVec2(o.x + 484 + i * 206, o.y + 356),
                            IM_COL32(120 - i * 10, 50 + i * 15, 90, 255), 10);
}

TEST_F(PatchNotesScreenshot, TheUpdatePopup)
{
    auto image = test::screenshot("Patch notes popup", [](const toolkit::Context& ctx) {
        auto fx = std::make_shared<test::AppFixture>(ctx);
        fx->set_apps({test::sample_app("star-rally", "Star Rally")});
        fx->app().patch_notes.popup = patchnotes::NotesPopup{
            "star-rally", "Star Rally",
            patchnotes::VersionNotes{"2.4.0", "12 Nov 2026", patchnotes::NotesOrigin::Release, kNotes}};
        auto actions = std::make_shared<ui::Actions>();
        return [fx, actions](const toolkit::Context& c) {
            page_behind(c);
            patch_notes::draw_popup({launcher::core_view(fx->app()), fx->app().patch_notes}, std::nullopt,
                                    fx->app().whats_new, c, *actions);
            actions->clear();
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(count(*image, ui::style::dialog), 300 * 200);
    EXPECT_GT(count(*image, ui::style::accent), 100 * 30);
}

TEST_F(PatchNotesScreenshot, TheGamePageSection)
{
    auto image = test::screenshot("Patch notes section", [](const toolkit::Context& ctx) {
        auto fx = std::make_shared<test::AppFixture>(ctx);
        fx->set_apps({test::sample_app("star-rally", "Star Rally")});
        auto& app = fx->app();
        app.apps[0].newest = test::sample_build("star-rally", "2.4.0");
        fx->install("star-rally", "2.3.1");
        patchnotes::GitlabData data;
        for (const char* v : {"2.4.0", "2.3.1", "2.3.0", "2.2.0", "2.1.0", "2.0.0", "1.9.0"})
            data.versions.push_back({v, "12 Nov 2026"});
        auto& shared = *app.patch_notes.shared;
        shared.fetches.insert_or_assign("star-rally", patchnotes::NotesFetch::ready(data));
        shared.notes.insert_or_assign(patchnotes::NotesKey{"star-rally", "2.4.0"},
                                      patchnotes::VersionNotes{"2.4.0", "12 Nov 2026", patchnotes::NotesOrigin::Release, kNotes});
        shared.notes.insert_or_assign(patchnotes::NotesKey{"star-rally", "2.3.1"},
                                      patchnotes::VersionNotes{"2.3.1", std::nullopt, patchnotes::NotesOrigin::Changelog,
                                                               "- Fixed a crash when the pad disconnects"});
        // The installed version's row open.
        auto actions = std::make_shared<ui::Actions>();
        auto opened = std::make_shared<bool>(false);
        return [fx, actions, opened](const toolkit::Context& c) {
            ImGui::GetWindowDrawList()->AddRectFilled(ImGui::GetWindowPos(), ImVec2(ImGui::GetWindowPos().x + 1280,
                                                      ImGui::GetWindowPos().y + 800), ui::style::background);
            ImGui::SetCursorPos(ImVec2(40, 0));
            ImGui::BeginGroup();
            patch_notes::draw_section({launcher::core_view(fx->app()), fx->app().patch_notes}, c, 0, *actions);
            ImGui::EndGroup();
            actions->clear();
        };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(count(*image, ui::style::panel), 400 * 200); // the card and the rows frame
}

} // namespace
