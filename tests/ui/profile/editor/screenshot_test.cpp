// The profile editor on a real window, its card shown three times side by side: the top
// (fields, palette, pictures), the middle (frames, badges, banner) and the end (showcase, Save). OVRA_KEEP_SCREENSHOT=path keeps it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <imgui.h>

#include "editor_world.hpp"
#include "support/screenshot.hpp"

namespace {

using EditorScreenshot = test::DisplayTest;

// A soft diagonal gradient between two colours, w × h.
std::shared_ptr<util::RgbaImage> gradient(int w, int h, std::array<int, 3> a, std::array<int, 3> b)
{
    auto image = std::make_shared<util::RgbaImage>();
    image->width = w;
    image->height = h;
    // Four bytes per pixel, RGBA. The cast comes first so that the whole product is computed in
    // size_t rather than int.
    image->pixels.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The mean of the two relative positions runs from 0 at the top left to just under 1
            // at the bottom right, so each channel stays between its two end colours. For the fox
            // at x = y = 32 of 64, t is 0.5 and red is 240 - 60 × 0.5 = 210.
            const double t = (static_cast<double>(x) / w + static_cast<double>(y) / h) / 2;
            std::uint8_t* p = &image->pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(a[c] + (b[c] - a[c]) * t);
            p[3] = 255;
        }
    return image;
}

// Member order matters: members are destroyed in reverse, so the core with its hub goes before the
// two fake servers it was given the addresses of.
struct ShotWorld {
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    test::CoreParts core;
    launcher::Actions actions;
    test::SocialRecords own;

    // The steps depend on each other: the hub must exist before the profile is opened, and
    // EditProfile must be applied before the editor's draft is dereferenced.
    explicit ShotWorld(const toolkit::Context& ctx)
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        core.hub.emplace(social.url(), [] { return std::optional<std::string>("test-token"); }, gitlab.url(),
                         ctx.repaint());
        editor_test::open_own_profile(core, own);
        hub::Hub& hub = *core.hub;
        core.apps[0].art_images[art::index(art::ArtKind::Hero)] = gradient(480, 155, {40, 60, 140}, {230, 120, 60});
        // Ready-made images are stored under the pictures' addresses, so the cards have something
        // to draw without a real picture behind them.
        hub.shared()->with([](hub::HubState& s) {
            s.images["http://127.0.0.1:1/avatars/fox.png"] = hub::ImageReady{gradient(64, 64, {240, 140, 40}, {180, 60, 20})};
            s.images["http://127.0.0.1:1/avatars/owl.png"] = hub::ImageReady{gradient(64, 64, {90, 90, 200}, {30, 30, 90})};
            s.images["http://127.0.0.1:1/avatars/pilot.png"] = hub::ImageReady{gradient(64, 64, {60, 200, 160}, {20, 90, 80})};
        });
        test::apply_to_hub(core, own, {launcher::UiAction::Social{launcher::SocialAction::EditProfile{}}});
        hub::ProfileDraft& draft = *own.social.profile->editor;
        // The test counts pixels of exactly this teal, so a change here needs the same change
        // there.
        draft.accent_color = "#36b3a8";
        draft.avatar_frame = "silver";
        draft.featured_badges = {"e-owl", "e-host"};
        draft.banner_focus = 0.3f;
        draft.avatar = {hub::AvatarChoice::Kind::Gamerpic, "fox", "http://127.0.0.1:1/avatars/fox.png"};
        draft.bio += "\nAlso plays a lot of Pixel Forge.";
    }

    void draw(const toolkit::Context& ctx)
    {
        hub::Hub& hub = *core.hub;
        const social::Profile me = *hub.me();
        hub::ProfileDraft& draft = *own.social.profile->editor;
        // Three views of one card: its top, its middle and its end.
        const ImVec2 avail = ImGui::GetContentRegionAvail();
        // Three views and two gaps of 16 fill the row: at 1232 available, each is (1232 - 32) / 3
        // = 400 wide.
        const float width = (avail.x - 32) / 3;
        for (int part = 0; part < 3; ++part) {
            if (part > 0) ImGui::SameLine(0, 16);
            // All three children are named "part" and hold the same widgets. Without a separate ID
            // for each, ImGui would treat them as one window with one scroll position.
            ImGui::PushID(part);
            ImGui::BeginChild("part", ImVec2(width, avail.y), ImGuiChildFlags_None, ImGuiWindowFlags_NoScrollbar);
            profile::draw_editor_card(core.view(), hub, me, draft, ctx, actions);
            // Scrolls to 0, half and all of the range. ImGui knows the range from an earlier
            // frame's content and applies the scroll on a later one, so the views need a few
            // frames to settle. The call must come before EndChild to reach the child.
            ImGui::SetScrollY(ImGui::GetScrollMaxY() * static_cast<float>(part) / 2);
            ImGui::EndChild();
            ImGui::PopID();
        }
        test::apply_reads(hub, actions);
        // Emptied each frame, or the same actions would be handed to the hub again on the next
        // one.
        actions.clear();
    }
};

TEST_F(EditorScreenshot, TheWholeEditorInThreeViews)
{
    std::shared_ptr<ShotWorld> world;
    auto image = test::screenshot("Profile editor", [&](const toolkit::Context& ctx) {
        ui::install_fonts(ctx);
        // Built inside the callback because the constructor needs the window's context. The
        // returned draw function holds its own shared pointer, so the world lives as long as it is
        // drawn.
        world = std::make_shared<ShotWorld>(ctx);
        return [world](const toolkit::Context& c) { world->draw(c); };
    });
    ASSERT_TRUE(image) << image.error().to_string();
    EXPECT_GT(test::count_pixels_near(*image, 0x16, 0x16, 0x19, 1), 100000u) << "the card's fill";
    EXPECT_GT(test::count_pixels_near(*image, 0x00, 0x74, 0xe4, 2), 500u) << "the accent: selected cards, Save";
    EXPECT_GT(test::count_pixels_near(*image, 0x36, 0xb3, 0xa8, 2), 100u) << "the chosen teal swatch";
}

} // namespace
