#pragma once
// The signed-in user Mae on her own profile page, over the core's records with a hub pointed at
// the fake social server's sample world (its profile, catalogue and gamerpic packs already
// fetched), a library of four apps, and a tall headless window to draw the editor in.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <imgui.h>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "social/avatars.hpp"
#include "social/catalog.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/state.hpp"
#include "social/people.hpp"
#include "support/core_parts.hpp"
#include "support/hub_drain.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/profile/editor.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/social_ui.hpp"

namespace editor_test {

inline std::string sample(const std::string& name)
{
    return ::test::read_text(std::filesystem::path(OVRA_FAKE_SOCIAL_SAMPLE_DIR) / name);
}

inline social::EarnedBadge badge(std::string id, std::string kind, std::optional<social::BadgeTier> tier,
                                 std::string label, std::optional<std::string> app = std::nullopt)
{
    social::EarnedBadge b;
    b.id = std::move(id);
    b.badge = std::move(kind);
    b.tier = tier;
    b.label = std::move(label);
    b.app = std::move(app);
    b.icon = "trophy";
    b.description = "Earned in play";
    return b;
}

// Mae signed in on her own profile page: four apps, her profile with four badges, the catalogue
// and the gamerpic packs as the hub fetched them from the sample world.
inline void open_own_profile(::test::CoreParts& core, ::test::SocialRecords& own)
{
    core.set_apps({::test::sample_app("starfall", "Starfall"), ::test::sample_app("pixel-forge", "Pixel Forge"),
                 ::test::sample_app("orbit", "Orbit Run"), ::test::sample_app("tides", "Tides")});
    auto me = social::read_profile(sample("me.json"));
    me->badges = {badge("e-host", "host", social::BadgeTier::Silver, "Party Host", "starfall"),
                  badge("e-owl", "night_owl", std::nullopt, "Night Owl"),
                  badge("e-bird", "early_bird", std::nullopt, "Early Bird"),
                  badge("e-host2", "host", social::BadgeTier::Bronze, "Party Host", "pixel-forge")};
    auto catalog = social::read_catalog(sample("catalog.json"));
    auto packs = social::read_avatar_packs(sample("avatars.json"));
    hub::Hub& hub = *core.hub;
    hub.shared()->with([&](hub::HubState& s) {
        s.status = hub::ServerStatus::Reachable;
        s.me = *me;
        s.catalog = *catalog;
        s.avatars = *packs;
        s.avatars_fetched_at = hub::Clock::now() + std::chrono::hours(1); // no fetch while the test runs
    });
    ui::follow_hub(own.social, own.reviews, core.view());
    own.social.profile = profile::PageState{.user = 42};
}

struct EditorWorld {
    fakes::FakeGitlab gitlab;
    fakes::FakeSocial social;
    toolkit::Headless ui{toolkit::Headless::Options{ImVec2(1180, 2600), std::chrono::milliseconds(16), ui::install_fonts}};
    ::test::CoreParts core;
    launcher::Actions actions;
    ::test::SocialRecords own; // the window's records, the open profile page's among them

    EditorWorld()
    {
        social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        core.hub.emplace(social.url(), [] { return std::optional<std::string>("test-token"); }, gitlab.url(),
                         ui.ctx().repaint());
        open_own_profile(core, own);
    }

    hub::Hub& hub() { return *core.hub; }
    hub::ProfileDraft& draft() { return *own.social.profile->editor; }
    social::Profile me() { return *hub().me(); }

    // Performs the actions the frame pushed, as the window's drain does (the window's step, then
    // the hub), and forgets them.
    void apply()
    {
        ::test::apply_to_hub(core, own, std::move(actions));
        actions.clear();
    }
    void edit() { ::test::apply_to_hub(core, own, {launcher::UiAction::Social{launcher::SocialAction::EditProfile{}}}); }

    // The editor card as the profile page holds it.
    toolkit::Headless::Draw card()
    {
        return [this](const toolkit::Context& ctx) {
            profile::draw_editor_card(core.view(), hub(), me(), draft(), ctx, actions);
            ::test::apply_reads(hub(), actions);
        };
    }
    // Two frames: the card takes its height from the frame before.
    void frame()
    {
        ui.frame_in_window(card());
        ui.frame_in_window(card());
    }
    // The card inside the same window frame_in_window draws, so ids stay put between frames.
    toolkit::Headless::Draw in_window()
    {
        return [this](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                               ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove;
            if (ImGui::Begin("headless", nullptr, flags)) card()(ctx);
            ImGui::End();
        };
    }
    void click_at(ImVec2 point) { ui.click(point, in_window()); }
    void click_text(std::string_view text)
    {
        frame();
        const auto rect = ui.text_rect(text);
        ASSERT_TRUE(rect) << "no \"" << text << "\" on screen";
        click_at(rect->center());
    }

    // Waits for the save to end (a real PATCH over loopback).
    hub::ProfileSaveStatus wait_for_save()
    {
        for (int i = 0; i < 2000; ++i) {
            const auto status = hub().profile_save_status();
            if (status.kind != hub::ProfileSaveStatus::Kind::Saving) return status;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return hub().profile_save_status();
    }
};

} // namespace editor_test
