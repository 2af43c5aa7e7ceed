#pragma once
// The profile page over the core's records with a hub that talks to the fake social server (its
// sample world: the signed-in Mae, id 42, and her friend Juno, id 101), drawn in headless frames.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <imgui.h>

#include "fakes/fake_social.hpp"
#include "patchnotes/store.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/core_parts.hpp"
#include "support/hub_drain.hpp"
#include "ui/actions.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/social_ui.hpp"
#include "ui/profile/page.hpp"
#include "ui/toolkit/headless.hpp"

namespace profiletest {

inline constexpr std::int64_t mae = 42;
inline constexpr std::int64_t juno = 101;

// What the hub's workers would have stored of the sample world, fetched from the fake server: the
// signed-in profile, Juno's, Mae's wall, the catalogue and both people's ranks, achievements and
// progression, as fresh cached views, so that nothing arrives while a test draws.
inline void seed_sample_world(hub::Hub& hub)
{
    hub.shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
    auto& client = hub.impl().client;
    auto me = client.me();
    auto friend_profile = client.user_profile(juno);
    auto wall = client.list_comments(mae);
    auto catalog = client.catalog();
    EXPECT_TRUE(me && friend_profile && wall && catalog);
    const auto now = hub::Clock::now();
    std::map<std::int64_t, hub::CacheEntry<social::UserAchievements>> achievements;
    std::map<std::pair<std::string, std::int64_t>, hub::CacheEntry<social::Progress>> progression;
    std::map<std::int64_t, hub::CacheEntry<std::vector<social::Rank>>> ranks;
    for (std::int64_t user : {mae, juno}) {
        auto best = client.user_ranks(user);
        ranks[user] = {best ? std::optional(best->ranks) : std::nullopt, now};
        auto got = client.user_achievements(user);
        achievements[user] = {got ? std::optional(*got) : std::nullopt, now};
        for (const char* app : {"starfall", "pixel-forge"}) {
            auto p = client.progression(app, user);
            progression[{app, user}] = {p ? std::optional(*p) : std::nullopt, now};
        }
    }
    hub.shared()->with([&](hub::HubState& s) {
        if (me) s.me = *me, s.profiles[mae] = *me;
        if (friend_profile) s.profiles[juno] = *friend_profile;
        if (wall) s.comments[mae] = hub::CommentWall{wall->comments, wall->more, true, false};
        s.user_achievements = achievements;
        s.progression = progression;
        s.ranks = ranks;
        s.blocks = std::vector<social::Blocked>{};
        s.blocks_fetched_at = now;
        if (catalog) s.catalog = *catalog;
    });
}

// The core's records with a hub at the fake social server and the sample world, for any GUI
// context (headless or a window's); what the page pushes is performed on that hub.
class World {
public:
    World()
    {
        fake.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        core.set_apps({test::sample_app("starfall", "Starfall"), test::sample_app("pixel-forge", "Pixel Forge")});
        core.hub.emplace(fake.url(), [] { return std::optional<std::string>("tok-1"); }, "http://127.0.0.1:9/gitlab",
                         util::Repaint{});
        seed_sample_world(hub());
        ui::follow_hub(own.social, own.reviews, core.view());
    }

    hub::Hub& hub() { return *core.hub; }
    template <class F>
    decltype(auto) with_state(F&& f)
    {
        return hub().shared()->with(std::forward<F>(f));
    }
    void open(std::int64_t user) { own.social.profile = profile::PageState{.user = user}; }
    // Opens the page as a click does: the window's step opens its record, the hub loads it.
    void open_and_load(std::int64_t user)
    {
        test::apply_to_hub(core, own, {launcher::UiAction::Social{launcher::SocialAction::OpenProfile{user}}});
    }
    std::optional<profile::PageState>& page_record() { return own.social.profile; }
    profile::PageState& view() { return *own.social.profile; }
    // The page inside a window that covers the display, as the central panel draws it.
    void draw_in_window(const toolkit::Context& ctx)
    {
        actions.clear();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
        // As the router does: the page only while a profile is open.
        if (own.social.profile) profile::draw_page(*own.social.profile, {core.view(), patch_notes}, ctx, actions);
        ImGui::End();
        test::apply_reads(hub(), actions);
    }

    fakes::FakeSocial fake;
    test::CoreParts core;
    patchnotes::PatchNotes patch_notes{"/nonexistent/data"}; // its folder is never made: drawing never reads it
    ui::Actions actions;
    test::SocialRecords own; // the window's records, the open profile page's among them
};

class PageFixture : public World {
public:
    explicit PageFixture(ImVec2 display = ImVec2(1180, 1600)) : PageFixture(make_ui(display)) {}

    toolkit::Headless::Draw page()
    {
        return [this](const toolkit::Context& ctx) { draw_in_window(ctx); };
    }
    // A few frames: the header's button row and auto-sized parts settle after the first.
    void draw(int frames = 3) { ui.frames(frames, page()); }
    bool click(std::string_view text)
    {
        auto rect = ui.text_rect(text);
        if (!rect) return false;
        ui.click(rect->center(), page());
        return true;
    }
    // The social actions the last frame pushed.
    std::vector<launcher::SocialAction> social() const
    {
        std::vector<launcher::SocialAction> out;
        for (const ui::UiAction& a : actions)
            if (const auto* s = a.get<ui::UiAction::Social>()) out.push_back(s->social);
        return out;
    }

    // Hands the last frame's actions to the window's step and the hub, as the drain does.
    void apply()
    {
        test::apply_to_hub(core, own, std::move(actions));
        actions.clear();
    }
    // Draws frames (in real time: the hub's workers talk to the fake server) until `done` holds;
    // false after 10 s.
    bool frames_until(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            ui.frame(page());
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The one social action of the last frame, when it is of that kind.
    template <class A>
    std::optional<A> only_social() const
    {
        const auto all = social();
        if (all.size() != 1) return std::nullopt;
        if (const A* a = all[0].get<A>()) return *a;
        return std::nullopt;
    }

    std::unique_ptr<toolkit::Headless> owned_ui;
    toolkit::Headless& ui;

private:
    static std::unique_ptr<toolkit::Headless> make_ui(ImVec2 display)
    {
        return std::make_unique<toolkit::Headless>(
            toolkit::Headless::Options{display, std::chrono::milliseconds(16), ui::install_fonts});
    }
    explicit PageFixture(std::unique_ptr<toolkit::Headless> headless)
        : owned_ui(std::move(headless)), ui(*owned_ui)
    {}
};

} // namespace profiletest
