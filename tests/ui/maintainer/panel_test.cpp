/*
 * Exercises the maintainer panel on its own: art slots, staging, depth maps, the drop zone and the
 * publish line. Rig holds a library entry and view settings, draws the panel from them in a
 * headless window and returns the pushed actions without applying them, so state changes only when
 * a test sets it. Tests arrange that state, draw a few frames to settle the layout, then look up
 * texts and colours or click by label. Table tests make a new Rig for each case, and the
 * measurements rest on the fixed place and width Rig gives the panel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "records/jobs.hpp"
#include "support/app_fixture.hpp"
#include "support/drawn_vertices.hpp"
#include "ui/art_cache.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/maintainer/drop_zone.hpp"
#include "ui/maintainer/panel.hpp"
#include "ui/maintainer/slots.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using art::ArtKind;
using launcher::ArtStaging;
using launcher::DepthPreviewState;
using launcher::PublishStatus;
using ui::UiAction;
namespace style = ui::style;

// The panels draw their shapes without fringes (test::sharp_edges): measured boxes are the shapes'
// own, up to float sums.
constexpr double exact = 0.01;

// The box of the vertices painted in exactly `color` above `y`.
std::optional<toolkit::Rect> color_bounds_above(const toolkit::Headless& ui, ImU32 color, float y)
{
    // Grows over single vertices, so a shape that crosses `y` counts with its upper corners alone.
    // Stays empty when the colour isn't found or no frame has been drawn.
    std::optional<toolkit::Rect> box;
    const ImDrawData* data = ui.draw_data();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
            if (v.col != color || v.pos.y >= y) continue;
            if (!box) box = toolkit::Rect{v.pos, v.pos};
            box->min = ImVec2(std::min(box->min.x, v.pos.x), std::min(box->min.y, v.pos.y));
            box->max = ImVec2(std::max(box->max.x, v.pos.x), std::max(box->max.y, v.pos.y));
        }
    return box;
}

launcher::ArtImage image(int w, int h)
{
    // Four bytes to a pixel, all set to 200: a 400 × 600 picture takes 960,000 bytes. The shared
    // pointer to const lets several entries hold the same picture.
    return std::make_shared<const util::RgbaImage>(
        util::RgbaImage{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h * 4), 200)});
}

art::StagedArt staged(int w, int h, std::vector<std::string> hints = {})
{
    // The source is made twice the upload size, so staged(600, 900) stands for a 1200 × 1800 file
    // scaled down before upload.
    art::StagedArt s;
    s.source_name = "big-cover.png";
    s.extension = "png";
    s.upload_size = {w, h};
    s.source_size = {w * 2, h * 2};
    s.hints = std::move(hints);
    return s;
}

// The panel alone over an entry it reads: no application, the actions it pushes collected.
struct Rig {
    // Starts from a panel that may publish and takes drops, so a test has to switch off just what
    // it is about.
    Rig()
    {
        entry_.maintainer = true;
        view_.publishing_allowed = true;
        view_.drop_accepted = true;
    }
    maintainer::PanelView view() const
    {
        // Built anew for each frame from entry_ and the settings kept in view_, so a test can
        // change either between frames. Busy comes from the publish state and not from view_.busy,
        // and a busy job also turns drops away.
        maintainer::PanelView v{entry_};
        v.busy = entry_.publish.busy();
        v.publishing_allowed = view_.publishing_allowed;
        v.files_hovering = view_.files_hovering;
        v.drop_accepted = view_.drop_accepted && !v.busy;
        v.depth = view_.depth;
        v.disk_use = view_.disk_use;
        v.upload_notes = view_.upload_notes;
        return v;
    }
    toolkit::Headless::Draw draw(ui::Actions& actions)
    {
        return [this, &actions](const toolkit::Context& ctx) {
            // The panel's left edge at 40 and its width of 520 are the numbers the position checks
            // add up from: its right edge is at 560.
            ImGui::SetCursorPos(ImVec2(40, 20));
            ImGui::BeginChild("panel", ImVec2(520, 0), ImGuiChildFlags_AutoResizeY);
            // With no spacing between items, the gaps measured below are the ones the panel makes
            // itself.
            ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
            maintainer::maintainer_tools_panel(view(), ctx, actions);
            ImGui::PopStyleVar();
            ImGui::EndChild();
        };
    }
    ui::Actions frames(int n)
    {
        // Gathers what all n frames pushed; entry_ stays untouched, as there is no core here to
        // carry the actions out.
        ui::Actions actions;
        for (int i = 0; i < n; ++i) ui_.frame_in_window(draw(actions));
        return actions;
    }
    // Move, press, release over the centre of the text as the last frame laid it out.
    // The text as drawn topmost: a combo box's option (in its popup, painted over the window)
    // before the box showing it; else the last one drawn.
    ui::Actions click_text(const std::string& text)
    {
        const ImDrawData* data = ui_.draw_data();
        // Command lists are painted in the order of this array, so a higher index lies on top; -1
        // stands for a list that isn't part of the frame.
        auto layer = [data](const ImDrawList* list) {
            for (int i = 0; data && i < data->CmdListsCount; ++i)
                if (data->CmdLists[i] == list) return i;
            return -1;
        };
        const toolkit::DrawnText* last = nullptr;
        // On equal layers the later text wins, which is why the comparison includes equality.
        for (const auto& t : ui_.texts())
            if (t.text == text && (!last || layer(t.list) >= layer(last->list))) last = &t;
        EXPECT_TRUE(last) << text;
        if (!last) return {};
        // Aims 3 points in from the left edge of the text and a little below its middle, which
        // lands on the label however long it is.
        return click_at(ImVec2(last->pos.x + 3, last->pos.y + last->size * 0.6f));
    }
    ui::Actions click_at(ImVec2 at)
    {
        // Three frames, one each for hovering, pressing and releasing: ImGui buttons fire on a
        // release over the item that was pressed before.
        ui::Actions actions;
        ui_.mouse_move(at);
        ui_.frame_in_window(draw(actions));
        ui_.mouse_button(0, true);
        ui_.frame_in_window(draw(actions));
        ui_.mouse_button(0, false);
        ui_.frame_in_window(draw(actions));
        return actions;
    }
    ui::Actions click_all(const std::vector<std::string>& texts)
    {
        // Lets the layout settle before the first click; what these frames push is dropped.
        frames(3);
        ui::Actions all;
        for (const std::string& text : texts) {
            auto pushed = click_text(text);
            all.insert(all.end(), pushed.begin(), pushed.end());
            // A list opened by one click needs a frame or two before its options can be found, as
            // when "Games" opens it and "Software" is picked from it.
            frames(2);
        }
        return all;
    }

    toolkit::Headless ui_{test::sharp_edges(ui::install_fonts)};
    // Declared before view_, which is initialised from it.
    launcher::LibraryEntry entry_{test::sample_app("alpha", "Alpha")};
    maintainer::PanelView view_{entry_};
};

// Puts Rig's helpers and state straight into the tests; table tests use separate Rigs so that no
// case sees what another one set.
struct Panel : ::testing::Test, Rig {};

// ---- art slots ------------------------------------------------------------------------------

TEST(SlotFrame, EachKindKeepsItsShapeInsideItsBox)
{
    struct Case {
        ArtKind kind;
        float width, height;
    };
    // The hero keeps a ratio of 96 to 31, so at 232 wide it is about 74.9 high; the cover is 2 to
    // 3 and the icon is square.
    const Case cases[] = {{ArtKind::Cover, 80, 120}, {ArtKind::Hero, 232, 232 * 31.0f / 96}, {ArtKind::Icon, 120, 120}};
    for (const Case& c : cases) {
        const float w = maintainer::slot_width(c.kind);
        // The box is 120 high, from 50 to 170, and as wide as the kind's slot. The cover's frame
        // is 80 wide and the hero's is lower than the box, so the checks on the centres below show
        // that the spare room is split evenly.
        const toolkit::Rect box{ImVec2(10, 50), ImVec2(10 + w, 170)};
        const toolkit::Rect frame = maintainer::slot_frame(box, c.kind);
        EXPECT_NEAR(frame.width(), c.width, 0.01) << maintainer::kind_title(c.kind);
        EXPECT_NEAR(frame.height(), c.height, 0.01) << maintainer::kind_title(c.kind);
        EXPECT_NEAR(frame.center().x, box.center().x, 0.01);
        EXPECT_NEAR(frame.center().y, box.center().y, 0.01);
    }
}

TEST_F(Panel, SlotsPaintTheArtIntoTheirFramesAndCaptionIt)
{
    // The pictures have the ratios of their frames, 2 to 3 and 96 to 31, so a filled frame and an
    // undistorted picture give the same box.
    entry_.art_images[art::index(ArtKind::Cover)] = image(400, 600);
    entry_.art_images[art::index(ArtKind::Hero)] = image(960, 310);
    entry_.staged[art::index(ArtKind::Cover)] = staged(600, 900, {"it's smaller than 600×900"});
    frames(3);

    // Each picture fills its frame: the cover's 80 × 120, the hero's 232 wide, 16 px apart.
    const toolkit::Texture* cover = ui::art_texture(ui_.ctx(), entry_, ArtKind::Cover);
    const toolkit::Texture* hero = ui::art_texture(ui_.ctx(), entry_, ArtKind::Hero);
    ASSERT_TRUE(cover && hero);
    const auto cover_box = ui_.texture_bounds(cover->id());
    const auto hero_box = ui_.texture_bounds(hero->id());
    ASSERT_TRUE(cover_box && hero_box);
    EXPECT_NEAR(cover_box->width(), 80, exact);
    EXPECT_NEAR(cover_box->height(), 120, exact);
    EXPECT_NEAR(hero_box->width(), 232, exact);
    EXPECT_NEAR(hero_box->height(), 232 * 31.0 / 96, exact);
    // A cover 80 wide leaves 20 free on either side of its 120 cell, so the cell begins 20 to the
    // left of the picture and the hero follows 120 + 16 = 136 after that.
    EXPECT_NEAR(hero_box->min.x - (cover_box->min.x - 20), 120 + 16, 0.5) << "the cover sits centred in its 120 cell";
    EXPECT_NEAR(cover_box->center().y, hero_box->center().y, 0.5);

    EXPECT_TRUE(ui_.find_text("STAGED"));
    EXPECT_EQ(ui_.find_text("STAGED")->color, style::accent);
    EXPECT_TRUE(ui_.find_text("600×900"));
    EXPECT_TRUE(ui_.find_text("Current")) << "the hero's repository art";
    EXPECT_TRUE(ui_.find_text("Not set")) << "no icon";
    EXPECT_TRUE(ui_.find_text("None")) << "the empty icon frame";
    EXPECT_EQ(std::ranges::count_if(ui_.texts(), [](const auto& t) { return t.text == "Drop to replace"; }), 2);
    // A hint staged with the image is shown behind the name of its kind, in the warning colour.
    const auto* hint = ui_.find_text("⚠ Cover: it's smaller than 600×900");
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->color, style::caution);

    // The staged caption tells where the image goes.
    const auto caption = ui_.text_rect("600×900");
    ASSERT_TRUE(caption);
    // The file name and target path show up on hovering, which takes frames with the mouse at rest
    // over the caption.
    ui_.mouse_move(caption->center());
    frames(3);
    EXPECT_TRUE(ui_.find_text("big-cover.png (1200×1800), uploads as .ovra/cover.png"));
}

TEST_F(Panel, AStagedSlotIsRingedInTheAccent)
{
    entry_.staged[art::index(ArtKind::Icon)] = staged(512, 512);
    frames(3);
    // The ring and the badge are the accent's only paint: the icon's 120 × 120 frame at the
    // row's right end, the badge above it.
    // (Below the slots, the summary's "Publish assets" is filled with the accent too.)
    const auto summary = ui_.text_rect("1 change staged");
    ASSERT_TRUE(summary);
    // Ends the search a little above the summary's text, because the button beside it is taller
    // than the text and its fill may begin higher.
    const float slots_end = summary->min.y - 10;
    // Seen from the left, 40 + 120 + 16 + 232 + 16 + 120 = 544 is the icon frame's right edge, and
    // the ring adds half a point.
    const auto accent = color_bounds_above(ui_, style::accent, slots_end);
    const auto badge = ui_.text_rect("STAGED");
    ASSERT_TRUE(accent && badge);
    // ImGui strokes a rectangle's outline on a path about half a point inside it (0.49 at the
    // lower right): the 2-point ring reaches half a point past the frame.
    EXPECT_NEAR(accent->max.x, 40 + 120 + 16 + 232 + 16 + 120 + 0.5, 0.1);
    EXPECT_NEAR(accent->max.y - badge->max.y, 6 + 120 + 3, 4) << "the frame 6 below its title row";
    // The unstaged slots lie left of the icon, so their borders have to begin left of the ring.
    const auto outline = color_bounds_above(ui_, style::outline, slots_end);
    ASSERT_TRUE(outline) << "the slots not staged keep a thin border";
    EXPECT_LT(outline->min.x, accent->min.x);
}

// ---- controls and what they push -------------------------------------------------------------

TEST_F(Panel, EachControlPushesItsAction)
{
    // A case prepares a new Rig, clicks the labels in order and judges the whole list of pushed
    // actions. An empty setup leaves the Rig at its defaults.
    struct Case {
        const char* name;
        std::function<void(Rig&)> setup;
        std::vector<std::string> clicks;
        std::function<bool(const ui::Actions&)> pushed;
    };
    // Requires exactly one action over all the clicks, so a click that just opens a list must not
    // push one of its own.
    auto one = [](auto check) {
        return [check](const ui::Actions& a) { return a.size() == 1 && check(a[0]); };
    };
    // Checks that the action is a staging operation for this app, then hands the operation itself
    // to the inner check.
    auto staging = [](auto check) {
        return [check](const UiAction& a) {
            const auto* s = a.get<UiAction::ArtStaging>();
            return s && s->app == "alpha" && check(s->op.op);
        };
    };
    // Index 0 is the cover, 1 the hero and 2 the icon, both here and in the staged and preview
    // arrays.
    auto stage_cover = [](Rig& p) {
        p.entry_.art_images[0] = image(400, 600);
        p.entry_.staged[0] = staged(600, 900);
    };
    auto installed = [](Rig& p) {
        p.entry_.art_images[0] = image(400, 600);
        p.view_.depth = depthgen::DepthStatus{depthgen::DepthStatus::Installed{}};
    };
    auto all_art = [](Rig& p) {
        p.entry_.art_images = {image(400, 600), image(960, 310), image(256, 256)};
    };
    // Choosing what is already set, the current category or the staged image's own kind, is
    // expected to push nothing at all.
    const Case cases[] = {
        {"close", {}, {"×"}, one([](const UiAction& a) {
             // Closing the panel is the same action as opening it, with no app named.
             const auto* s = a.get<UiAction::ShowAppSettings>();
             return s && !s->app;
         })},
        {"category", all_art, {"Games", "Software"}, one([](const UiAction& a) {
             // The first click opens the list and the second picks from it; the action belongs to
             // the pick.
             const auto* s = a.get<UiAction::SetCategory>();
             return s && s->app == "alpha" && s->kind == AppKind::Software;
         })},
        {"the current category", [](Rig& p) { p.entry_.app.topics = {"game"}; }, {"Games", "Games"},
         [](const ui::Actions& a) { return a.empty(); }},
        {"as hero", stage_cover, {"As cover", "Hero"}, one(staging([](const auto& op) {
             // Choosing another kind for a staged image moves it there, and the action names both
             // ends.
             const auto* m = std::get_if<ArtStaging::Move>(&op);
             return m && m->from == ArtKind::Cover && m->to == ArtKind::Hero;
         }))},
        {"as its own kind", stage_cover, {"As cover", "Cover"}, [](const ui::Actions& a) { return a.empty(); }},
        {"discard", stage_cover, {"Discard"}, one(staging([](const auto& op) {
             return std::holds_alternative<ArtStaging::DiscardAll>(op);
         }))},
        {"publish assets", stage_cover, {"Publish assets"}, one(staging([](const auto& op) {
             return std::holds_alternative<ArtStaging::Publish>(op);
         }))},
        {"make depth map", installed, {"Make depth map"}, one(staging([](const auto& op) {
             // With the cover as the only art there is one such button, so the label alone finds
             // the right row.
             const auto* m = std::get_if<ArtStaging::MakeDepth>(&op);
             return m && m->kind == ArtKind::Cover;
         }))},
        {"remake depth map",
         [](Rig& p) {
             // A hero that already has a depth map gets the "Remake" label, but the action is the
             // same as for a first map.
             p.entry_.art_images[1] = image(960, 310);
             p.entry_.depth[1] = art::DepthMap{1, 1, {0.5f}};
             p.view_.depth = depthgen::DepthStatus{depthgen::DepthStatus::Installed{}};
         },
         {"Remake depth map"}, one(staging([](const auto& op) {
             const auto* m = std::get_if<ArtStaging::MakeDepth>(&op);
             return m && m->kind == ArtKind::Hero;
         }))},
        {"drop it",
         [](Rig& p) {
             // A finished preview that hasn't been published can be discarded; this pushes
             // DropDepth for the one kind and leaves staged images alone.
             p.entry_.art_images[1] = image(960, 310);
             p.entry_.previews[1].state = DepthPreviewState::Ready{};
             p.view_.depth = depthgen::DepthStatus{depthgen::DepthStatus::Installed{}};
         },
         {"Drop it"}, one(staging([](const auto& op) {
             const auto* m = std::get_if<ArtStaging::DropDepth>(&op);
             return m && m->kind == ArtKind::Hero;
         }))},
        {"try the depth map again",
         [](Rig& p) {
             // "Try again" beside a failed preview remakes that depth map. The same label after a
             // failed install, further down, starts the tools' install again.
             p.entry_.art_images[0] = image(400, 600);
             p.entry_.previews[0].state = DepthPreviewState::Failed{"the depth script stopped"};
             p.view_.depth = depthgen::DepthStatus{depthgen::DepthStatus::Installed{}};
         },
         {"Try again"}, one(staging([](const auto& op) {
             const auto* m = std::get_if<ArtStaging::MakeDepth>(&op);
             return m && m->kind == ArtKind::Cover;
         }))},
        {"install the tools", [](Rig& p) { p.entry_.art_images[0] = image(400, 600); }, {"Download and install"},
         one([](const UiAction& a) {
             // The setup leaves the depth status at its default, for which the panel offers the
             // install.
             const auto* d = a.get<UiAction::DepthTools>();
             return d && d->op == depthgen::DepthToolsOp::Install;
         })},
        {"cancel the install",
         [](Rig& p) {
             p.entry_.art_images[0] = image(400, 600);
             p.view_.depth = depthgen::DepthStatus{depthgen::DepthStatus::Installing{2, "Downloading", ""}};
         },
         {"Cancel"}, one([](const UiAction& a) {
             const auto* d = a.get<UiAction::DepthTools>();
             return d && d->op == depthgen::DepthToolsOp::Cancel;
         })},
        {"remove the tools", installed, {"Remove"}, one([](const UiAction& a) {
             const auto* d = a.get<UiAction::DepthTools>();
             return d && d->op == depthgen::DepthToolsOp::Remove;
         })},
        {"retry a failed install",
         [](Rig& p) {
             p.entry_.art_images[0] = image(400, 600);
             p.view_.depth = depthgen::DepthStatus{depthgen::DepthStatus::Failed{"pip failed"}};
         },
         {"Try again"}, one([](const UiAction& a) {
             const auto* d = a.get<UiAction::DepthTools>();
             return d && d->op == depthgen::DepthToolsOp::Install;
         })},
        {"cancel the sign-in", [](Rig& p) { p.entry_.publish.state = PublishStatus::WaitingForSignIn{}; }, {"Cancel"},
         one([](const UiAction& a) { return a.is<UiAction::CancelPublishSignIn>(); })},
    };
    for (const Case& c : cases) {
        Rig p;
        // Calling an empty std::function throws, and the "close" case has no setup.
        if (c.setup) c.setup(p);
        const ui::Actions pushed = p.click_all(c.clicks);
        EXPECT_TRUE(c.pushed(pushed)) << c.name << ": " << pushed.size() << " actions";
    }
}

TEST_F(Panel, UnstagePushesForItsSlot)
{
    entry_.art_images[2] = image(256, 256);
    // A staged icon has an "×" of its own, so the label appears twice and click_text can't be told
    // which one is meant.
    entry_.staged[2] = staged(256, 256);
    frames(3);
    // The icon row's "×" (the header's close button is the other one, at the top).
    const toolkit::DrawnText* lowest = nullptr;
    // The larger y is further down the screen, which leaves the slot's "×" and passes over the
    // header's.
    for (const auto& t : ui_.texts())
        if (t.text == "×" && (!lowest || t.pos.y > lowest->pos.y)) lowest = &t;
    ASSERT_TRUE(lowest);
    const ui::Actions actions = click_at(ImVec2(lowest->pos.x + 4, lowest->pos.y + 8));
    ASSERT_EQ(actions.size(), 1u);
    const auto* s = actions[0].get<UiAction::ArtStaging>();
    ASSERT_TRUE(s);
    const auto* unstage = std::get_if<ArtStaging::Unstage>(&s->op.op);
    ASSERT_TRUE(unstage);
    EXPECT_EQ(unstage->kind, ArtKind::Icon);
}

// While the maintainer job runs nothing the panel offers starts another.
TEST_F(Panel, WhileBusyTheControlsWait)
{
    // An upload in progress makes view() report the panel as busy; no other flag has to be set.
    entry_.publish.state = PublishStatus::Uploading{"alpha-linux-x64.AppImage", 0.25f};
    entry_.art_images = {image(400, 600), image(960, 310), image(256, 256)};
    entry_.staged[0] = staged(600, 900);
    view_.depth = depthgen::DepthStatus{depthgen::DepthStatus::Installed{}};
    // click_text fails the test when a label isn't drawn, so this also proves that the controls
    // stay visible while they don't answer.
    const ui::Actions pushed = click_all({"Games", "As cover", "Discard", "Publish assets", "Make depth map"});
    EXPECT_TRUE(pushed.empty()) << pushed.size();
    EXPECT_FALSE(ui_.find_text("Software")) << "the category list stays shut";
    // The slot's own title may account for one "Hero", so more than one is needed to tell an open
    // list.
    EXPECT_FALSE(ui_.find_text("Icon") && ui_.find_text("As cover") &&
                 std::ranges::count_if(ui_.texts(), [](const auto& t) { return t.text == "Hero"; }) > 1)
        << "the slot's list stays shut";
    const auto* busy = ui_.find_text("Busy…");
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->color, style::text_secondary);
    // The depth tools are not the job's: "Remove" still answers.
    const ui::Actions remove = click_text("Remove");
    ASSERT_EQ(remove.size(), 1u);
    EXPECT_TRUE(remove[0].is<UiAction::DepthTools>());
}

// ---- the 3D depth section --------------------------------------------------------------------

TEST_F(Panel, TheDepthSectionFollowsTheToolsStatus)
{
    using depthgen::DepthStatus;
    struct Case {
        const char* name;
        DepthStatus status;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    // The step number, the title and the latest output line of a running install turn up as "Step
    // 2 of 3", the text after it and a line of their own. The depth rows appear once the tools are
    // installed and not before.
    const Case cases[] = {
        {"not installed", DepthStatus{DepthStatus::NotInstalled{}}, {"Download and install"}, {"Cover:", "Remove"}},
        {"installing", DepthStatus{DepthStatus::Installing{2, "Downloading PyTorch and friends (about 1 GB)", "Collecting torch"}},
         {"Step 2 of 3: Downloading PyTorch and friends (about 1 GB)…", "Cancel", "Collecting torch"},
         {"Cover:", "Download and install"}},
        {"installed", DepthStatus{DepthStatus::Installed{}},
         {"Cover:", "This cover has no depth map.", "Make depth map", "3D tools installed · 2.3 GB", "Remove"},
         {"Hero:", "Icon:", "Download and install"}},
        {"failed", DepthStatus{DepthStatus::Failed{"pip exited with 1"}}, {"Install failed: pip exited with 1", "Try again"},
         {"Cover:"}},
    };
    for (const Case& c : cases) {
        Rig p;
        p.entry_.art_images[0] = image(400, 600); // a cover; no hero, and the icon never has a row
        p.entry_.art_images[2] = image(256, 256);
        p.view_.depth = c.status;
        // Counted in units of 1000, so 2,345,000,000 bytes read as 2.3 GB; in units of 1024 it
        // would round to 2.2.
        p.view_.disk_use = 2'345'000'000;
        p.frames(3);
        EXPECT_TRUE(p.ui_.find_text("3D depth")) << c.name;
        for (const auto& text : c.shown) EXPECT_TRUE(p.ui_.find_text(text)) << c.name << ": " << text;
        for (const auto& text : c.absent) EXPECT_FALSE(p.ui_.find_text(text)) << c.name << ": " << text;
    }

    // Without cover and hero art there is no section at all, whatever the tools do.
    Rig icon_only;
    // An icon gets no depth map, so art of this kind alone doesn't bring the section up.
    icon_only.entry_.art_images[2] = image(256, 256);
    icon_only.view_.depth = DepthStatus{DepthStatus::Installed{}};
    icon_only.frames(3);
    EXPECT_FALSE(icon_only.ui_.find_text("3D depth"));
    EXPECT_FALSE(icon_only.ui_.find_text("3D tools installed"));
}

TEST_F(Panel, DepthRowsTellThePreviewOfEachKind)
{
    // The fixture's own entry and view serve as a template here: each case copies the tools'
    // status and the two pictures into a new Rig and adds its own state on top.
    view_.depth = depthgen::DepthStatus{depthgen::DepthStatus::Installed{}};
    entry_.art_images[0] = image(400, 600);
    entry_.art_images[1] = image(960, 310);
    struct Case {
        const char* name;
        std::function<void(launcher::LibraryEntry&)> setup;
        std::string cover, hero;
    };
    const Case cases[] = {
        {"staged cover, hero with depth",
         [](launcher::LibraryEntry& e) {
             // A newly staged cover is reported as new and without a map, though a current cover
             // is there as well.
             e.staged[0] = staged(600, 900);
             e.depth[1] = art::DepthMap{1, 1, {0.5f}};
         },
         "The new cover has no depth map yet.", "This hero has a depth map."},
        {"running and ready",
         [](launcher::LibraryEntry& e) {
             // Previews are kept per kind, so one can be running while the other is done, and each
             // row tells its own state. The text for a finished one differs by kind, since the
             // cover and the hero are previewed in different places.
             e.previews[0].state = DepthPreviewState::Pending{};
             e.previews[1].state = DepthPreviewState::Ready{};
         },
         "Making the depth map…", "✔ Depth layers ready. Hover the app page's banner to preview it."},
        {"ready cover, failed hero",
         [](launcher::LibraryEntry& e) {
             e.previews[0].state = DepthPreviewState::Ready{};
             e.previews[1].state = DepthPreviewState::Failed{"the depth script stopped"};
         },
         "✔ Depth map ready. Hover the library card to preview it.", "the depth script stopped"},
    };
    for (const Case& c : cases) {
        Rig p;
        p.view_.depth = view_.depth;
        p.entry_.art_images = entry_.art_images;
        c.setup(p.entry_);
        p.frames(3);
        const auto cover = p.ui_.text_rect(c.cover);
        const auto hero = p.ui_.text_rect(c.hero);
        // Checked before the positions are compared, as an absent text has no rectangle to read.
        ASSERT_TRUE(cover) << c.name << ": " << c.cover;
        ASSERT_TRUE(hero) << c.name << ": " << c.hero;
        EXPECT_LT(cover->min.y, hero->min.y) << c.name << ": the cover's row comes first";
    }
    Rig ready;
    ready.entry_.art_images = entry_.art_images;
    ready.view_.depth = view_.depth;
    ready.entry_.previews[0].state = DepthPreviewState::Ready{};
    ready.frames(3);
    // A finished map is told apart by its colour too, not just by its words.
    EXPECT_EQ(ready.ui_.find_text("✔ Depth map ready. Hover the library card to preview it.")->color, style::success);
}

// ---- the staged summary ----------------------------------------------------------------------

TEST_F(Panel, TheSummaryCountsStagedImagesAndReadyDepthMaps)
{
    struct Case {
        int staged, ready;
        const char* line; // none: no summary
    };
    // Images and finished depth maps count alike, so one of either gives the singular line and 3 +
    // 2 gives "5 changes staged". With three kinds, 3 + 3 = 6 is the most there can be.
    const Case cases[] = {{0, 0, nullptr}, {1, 0, "1 change staged"}, {0, 1, "1 change staged"},
                          {3, 2, "5 changes staged"}, {3, 3, "6 changes staged"}};
    for (const Case& c : cases) {
        Rig p;
        // Fills the kinds from index 0 upwards; the sum doesn't depend on which kinds are set.
        for (int k = 0; k < c.staged; ++k) p.entry_.staged[static_cast<std::size_t>(k)] = staged(600, 900);
        for (int k = 0; k < c.ready; ++k) p.entry_.previews[static_cast<std::size_t>(k)].state = DepthPreviewState::Ready{};
        EXPECT_EQ(maintainer::staged_changes(p.entry_), c.staged + c.ready);
        p.frames(3);
        // With no changes neither the buttons nor the line may appear, and there is nothing left
        // to measure for this case.
        if (!c.line) {
            EXPECT_FALSE(p.ui_.find_text("Publish assets"));
            EXPECT_FALSE(p.ui_.find_text_containing("staged"));
            continue;
        }
        const auto line = p.ui_.text_rect(c.line);
        const auto publish = p.ui_.text_rect("Publish assets");
        const auto discard = p.ui_.text_rect("Discard");
        ASSERT_TRUE(line && publish && discard) << c.line;
        EXPECT_TRUE(p.ui_.find_text("· preview only you see"));
        EXPECT_LT(discard->max.x, publish->min.x) << "right to left: Publish assets, then Discard";
        // The label ends 16 before the button's own edge, which should meet the panel's right edge
        // at 40 + 520 = 560.
        EXPECT_NEAR(publish->max.x + 16, 40 + 520, 1.5) << "Publish assets ends the row";
    }
}

// ---- publishing a build ----------------------------------------------------------------------

TEST(DropZone, LitOnlyWhileFilesHoverAnOpenZone)
{
    // `lit` is passed in as already decided; in the panel it depends on hovering files and on
    // whether drops are accepted.
    struct Case {
        bool busy, lit;
        const char* first;
        ImU32 fill, first_color;
    };
    // The lit fill is the accent at an alpha of 46 out of 255, a colour of its own that can be
    // searched for apart from the solid border.
    const Case cases[] = {
        {false, true, "Drop to publish", style::with_alpha(style::accent, 46), style::text},
        {false, false, "Drag builds here", style::panel, style::text},
        {true, false, "Busy…", style::panel, style::text_secondary},
    };
    for (const Case& c : cases) {
        toolkit::Headless ui(test::sharp_edges(ui::install_fonts));
        ui.frame_in_window([&](const toolkit::Context& ctx) {
            ImGui::SetCursorScreenPos(ImVec2(30, 40));
            // The child is 200 high while the zone is expected to take 120, so the zone must be
            // setting its own height and not filling the room it gets.
            ImGui::BeginChild("zone", ImVec2(520, 200));
            maintainer::drop_zone(ctx, c.busy, c.lit);
            ImGui::EndChild();
        });
        const auto fill = ui.color_bounds(c.fill);
        ASSERT_TRUE(fill) << c.first;
        EXPECT_NEAR(fill->min.x, 30, exact);
        EXPECT_NEAR(fill->width(), 520, exact);
        EXPECT_NEAR(fill->height(), 120, exact);
        const auto border = ui.color_bounds(c.lit ? style::accent : style::outline);
        ASSERT_TRUE(border) << c.first;
        const auto* first = ui.find_text(c.first);
        ASSERT_TRUE(first) << c.first;
        EXPECT_EQ(first->color, c.first_color);
        const auto first_box = ui.text_rect(c.first);
        // The zone's middle is at 40 + 60 = 100: the first line is centred 12 above it, at 88, and
        // the second 14 below, at 114. Across, the middle is 30 + 260 = 290.
        EXPECT_NEAR(first_box->center().y, 40 + 60 - 12, 1.0);
        EXPECT_NEAR(first_box->center().x, 30 + 260, 1.0);
        const auto second = ui.text_rect(".dmg, .zip, .exe, .AppImage or .tar.gz. Uploads to everyone right away.");
        ASSERT_TRUE(second);
        EXPECT_NEAR(second->center().y, 40 + 60 + 14, 1.0);
    }
}

TEST_F(Panel, PublishingOffForAppsBuiltElsewhere)
{
    frames(3);
    EXPECT_TRUE(ui_.find_text("Drag builds here"));
    EXPECT_TRUE(ui_.find_text_containing("Release notes for this upload"));
    // Takes effect with the next frame, since view() copies the flag each time. The notes field
    // has to go together with the drop zone.
    view_.publishing_allowed = false;
    frames(2);
    EXPECT_TRUE(ui_.find_text("This app's builds come from its GitLab releases or CI, so publishing here is off."));
    EXPECT_FALSE(ui_.find_text("Drag builds here"));
    EXPECT_FALSE(ui_.find_text_containing("Release notes for this upload"));
}

TEST_F(Panel, TheDropZoneLightsWhileFilesHover)
{
    view_.files_hovering = true;
    frames(3);
    EXPECT_TRUE(ui_.find_text("Drop to publish"));
    // Files are still hovering, but without acceptance the zone has to go back to its plain look,
    // in both words and fill.
    view_.drop_accepted = false; // a dialog of dropped builds is open
    frames(2);
    EXPECT_TRUE(ui_.find_text("Drag builds here"));
    EXPECT_FALSE(ui_.color_bounds(style::with_alpha(style::accent, 46)));
}

TEST_F(Panel, TheJobLineByPublishState)
{
    struct Case {
        PublishStatus status;
        std::vector<std::string> shown;
        // The idle case shows no text, so its 0 is a filler that is never compared.
        ImU32 color; // of the first text
    };
    // An upload without a file name is labelled "Uploading" alone, and the fraction becomes a
    // whole percentage: 0.25 reads as 25%.
    const Case cases[] = {
        {PublishStatus{PublishStatus::Idle{}}, {}, 0},
        {PublishStatus{PublishStatus::WaitingForSignIn{}}, {"Approve publishing access in your browser…", "Cancel"}, style::text},
        {PublishStatus{PublishStatus::Uploading{"", 0.5f}}, {"Uploading", "50%"}, style::text},
        {PublishStatus{PublishStatus::Uploading{"alpha-linux-x64.AppImage", 0.25f}},
         {"Uploading alpha-linux-x64.AppImage", "25%"}, style::text},
        {PublishStatus{PublishStatus::Working{}}, {"Saving…"}, style::text_secondary},
        {PublishStatus{PublishStatus::Done{"Build published."}}, {"✔ Build published."}, style::success},
        {PublishStatus{PublishStatus::Failed{"upload failed (500): oops"}}, {"upload failed (500): oops"}, style::danger},
    };
    for (const Case& c : cases) {
        Rig p;
        p.entry_.publish = c.status;
        p.frames(3);
        for (const auto& text : c.shown) EXPECT_TRUE(p.ui_.find_text(text)) << text;
        // Guards the read of the first text for the idle case, whose list is empty.
        if (!c.shown.empty()) {
            EXPECT_EQ(p.ui_.find_text(c.shown[0])->color, c.color) << c.shown[0];
        }
    }

    // The bar, 300 wide and 6 high under its label, filled from the left over the fraction.
    for (float fraction : {0.25f, 1.0f}) {
        Rig p;
        // Nothing is staged here, so no ring, badge or publish button shares the accent and the
        // bar's fill can be measured by colour alone.
        p.entry_.publish.state = PublishStatus::Uploading{"", fraction};
        p.frames(3);
        const auto fill = p.ui_.color_bounds(style::accent);
        const auto label = p.ui_.text_rect("Uploading");
        const auto percent = p.ui_.text_rect(fraction < 1 ? "25%" : "100%");
        ASSERT_TRUE(fill && label && percent);
        EXPECT_NEAR(fill->min.x, label->min.x, exact);
        // A quarter gives 75 points of the 300 and a full upload gives all of them.
        EXPECT_NEAR(fill->width(), 300 * fraction, exact);
        EXPECT_NEAR(fill->height(), 6, exact);
        EXPECT_GE(fill->min.y, label->max.y - 1) << "the bar lies under its label";
        EXPECT_NEAR(percent->max.x, label->min.x + 300, 1.0) << "the percentage ends where the bar does";
    }
}

// ---- the art hand-over -----------------------------------------------------------------------

TEST_F(Panel, PickedFilesAreStagedOneAFrame)
{
    util::Channel<std::pair<ArtKind, std::filesystem::path>> pick;
    // The entry gets a copy of the channel, and both copies share one queue: what the test sends
    // on `pick` arrives in the panel.
    entry_.art_pick = pick;
    // Polling an empty channel mustn't block the frame or push anything.
    ASSERT_TRUE(frames(2).empty()) << "an empty hand-over gives nothing";
    pick.send({ArtKind::Hero, "/pics/wide.png"});
    pick.send({ArtKind::Icon, "/pics/square.jpg"});
    ui::Actions first;
    // Drawn singly and not through frames(), so that the test can tell which frame took which
    // file. Two are waiting, yet this frame may take just the first.
    ui_.frame_in_window(draw(first));
    ASSERT_EQ(first.size(), 1u);
    const auto* s = first[0].get<UiAction::ArtStaging>();
    ASSERT_TRUE(s);
    const auto* stage = std::get_if<ArtStaging::Stage>(&s->op.op);
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->kind, ArtKind::Hero);
    EXPECT_EQ(stage->path, "/pics/wide.png");
    ui::Actions second;
    ui_.frame_in_window(draw(second));
    ASSERT_EQ(second.size(), 1u);
    // The second file waited in the queue and comes out in the order sent.
    EXPECT_EQ(std::get<ArtStaging::Stage>(second[0].get<UiAction::ArtStaging>()->op.op).kind, ArtKind::Icon);
    // Closing differs from being empty: the panel has to cope with a sender that has gone for
    // good.
    pick.close();
    EXPECT_TRUE(frames(2).empty()) << "a closed hand-over gives nothing";
}

} // namespace
