// The open profile in the window: the router gives it the central area, and every way out of it
// (through the frame and the application's drain) leaves it for good.
#include <gtest/gtest.h>

#include <imgui.h>

#include "main/app.hpp"
#include "social/hub/hub.hpp"
#include "support/app_fixture.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/profile/page_fixture.hpp"
#include "ui/profile/parts.hpp"
#include "ui/router.hpp"
#include "ui/side_panel.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// The launcher with its hub at the fake social server and the sample world.
class ProfileWindow {
public:
    // The fake holds its sample before the hub is given its URL, and hub() dereferences the
    // optional that emplace fills, so seeding and every other use of the hub must come after it.
    ProfileWindow()
    {
        fake.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
        fx.set_apps({test::sample_app("starfall", "Starfall"), test::sample_app("pixel-forge", "Pixel Forge")});
        app().hub.emplace(fake.url(), [] { return std::optional<std::string>("tok-1"); }, "http://127.0.0.1:9/gitlab",
                          util::Repaint{});
        profiletest::seed_sample_world(hub());
        ui::follow_hub(own.social, own.game_page.reviews, launcher::core_view(app()));
    }
    launcher::LauncherApp& app() { return fx.app(); }
    hub::Hub& hub() { return *app().hub; }
    template <class F>
    decltype(auto) with_state(F&& f)
    {
        return hub().shared()->with(std::forward<F>(f));
    }
    // Writes the record directly, with no click or action; a whole new PageState replaces the old
    // one, so nothing of an earlier visit carries over.
    void open(std::int64_t user) { own.social.profile = profile::PageState{.user = user}; }
    std::optional<profile::PageState>& page_record() { return own.social.profile; }

    // Declaration order matters: fx is built from ui's context, and destruction runs backwards, so
    // the application goes before the fake server its hub points at, and the context goes last.
    toolkit::Headless ui{toolkit::Headless::Options{ImVec2(1180, 1600), std::chrono::milliseconds(16), ui::install_fonts}};
    fakes::FakeSocial fake;
    test::AppFixture fx{ui.ctx()};
    ui::Actions actions;
    ui::FrameUi own;
};

// Draws the router alone: the actions it pushes are collected but not applied, so only the drawing
// itself could change the page's record here.
struct ProfileRoute : ::testing::Test, ProfileWindow {
    toolkit::Headless::Draw central()
    {
        return [this](const toolkit::Context& ctx) {
            actions.clear();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
            ui::page_router(own, launcher::frame_view(app()), ctx, actions);
            ImGui::End();
        };
    }
};

TEST_F(ProfileRoute, TheOpenProfileTakesTheCentralAreaWhileTheServerAnswersOrBriefly)
{
    ui.frames(2, central());
    EXPECT_FALSE(ui.find_text("@juno")); // no profile open: the library's pages
    open(profiletest::juno);
    struct Case {
        hub::ServerStatus status;
        bool shown;
    };
    // The profile is opened once, before the loop, so each case also relies on the record the
    // earlier ones left: hiding the page under Stopped must not drop it before Unknown is tried.
    const Case cases[] = {
        {hub::ServerStatus::Reachable, true},
        {hub::ServerStatus::Unreachable, true},
        {hub::ServerStatus::Stopped, false},
        {hub::ServerStatus::Unknown, false},
    };
    for (const Case& c : cases) {
        with_state([&](hub::HubState& s) { s.status = c.status; });
        ui.frames(2, central());
        EXPECT_EQ(ui.find_text("@juno") != nullptr, c.shown) << static_cast<int>(c.status);
        EXPECT_TRUE(page_record()); // the page's record stays either way
    }
}

// The whole window, frame and drain: every way out of an open profile leaves it for good.
struct ProfileExits : ::testing::Test, ProfileWindow {
    std::optional<ui::Page> lit()
    {
        const launcher::CoreView core = launcher::core_view(app());
        return ui::highlighted_page({core, own.search, own.selected, own.page, ui::shows_profile(own.social, core)});
    }
    toolkit::Headless::Draw window()
    {
        return [this](const toolkit::Context& ctx) { test::run_frame(app(), own, ctx); };
    }
    // Undoes what the previous case left, such as the Stats page or a selected game, so each exit
    // starts from Home; the frames then draw the texts that the click looks up.
    void open_juno()
    {
        page_record().reset();
        app().open_app.reset();
        own.selected.reset();
        own.page = ui::Page::Home;
        open(profiletest::juno);
        ui.frames(3, window());
        ASSERT_TRUE(ui.find_text("@juno"));
    }
};

TEST_F(ProfileExits, BackSidePanelAndShowcaseCloseTheProfile)
{
    struct Case {
        const char* name;
        // A function and not a point, since the target's place is known only after open_juno() has
        // drawn the page.
        std::function<std::optional<ImVec2>()> where;
        ui::Page page;
        std::optional<std::size_t> app_open;
    };
    auto text_at = [this](std::string_view text) -> std::function<std::optional<ImVec2>()> {
        return [this, text]() -> std::optional<ImVec2> {
            auto r = ui.text_rect(text);
            if (!r) return std::nullopt;
            return r->center();
        };
    };
    // A navigation row's label in the side panel (the panel is 264 wide).
    auto row_at = [this](std::string_view text) -> std::function<std::optional<ImVec2>()> {
        return [this, text]() -> std::optional<ImVec2> {
            // The x limit skips the same word drawn in the central area. The click lands 4 px
            // inside the label: one at (40, 100) is clicked at (44, 104).
            for (const toolkit::DrawnText& t : ui.texts())
                if (t.text == text && t.pos.x < 264) return ImVec2(t.pos.x + 4, t.pos.y + 4);
            return std::nullopt;
        };
    };
    // Juno's showcase is one cover, Starfall's, under its title.
    auto showcase_card = [this]() -> std::optional<ImVec2> {
        const auto profile = hub().profile(profiletest::juno);
        if (!profile) return std::nullopt;
        auto title = ui.text_rect(profile::showcase_title(*profile));
        if (!title) return std::nullopt;
        // The point is 92 px right of the title's left edge and 112 px under its bottom: a title
        // with min.x 300 and max.y 500 gives (392, 612).
        return ImVec2(title->min.x + 92, title->max.y + 12 + 100);
    };
    // The showcase case expects index 0 because Starfall is the first app the constructor sets;
    // own.page stays Home behind the opened game.
    const Case cases[] = {
        {"the banner's back button", text_at("←"), ui::Page::Home, std::nullopt},
        {"Home", row_at("Home"), ui::Page::Home, std::nullopt},
        {"Store", row_at("Store"), ui::Page::Store, std::nullopt},
        {"Stats", row_at("Stats"), ui::Page::Stats, std::nullopt},
        {"a showcase card", showcase_card, ui::Page::Home, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_juno();
        EXPECT_EQ(lit(), std::nullopt) << "no row is lit under a profile";
        const auto at = c.where();
        ASSERT_TRUE(at);
        ui.click(*at, window());
        ui.frames(3, window());
        EXPECT_FALSE(page_record());
        EXPECT_FALSE(ui.find_text("@juno"));
        EXPECT_EQ(own.page, c.page);
        EXPECT_EQ(own.selected, c.app_open);
        // An open game lights no row either, so the showcase case expects nullopt although
        // own.page is Home, while the Store case expects the Store row.
        EXPECT_EQ(lit(), c.app_open ? std::nullopt : std::optional(c.page));
    }
}

TEST_F(ProfileExits, TheSidePanelLightsNoRowOnlyWhileTheProfileShows)
{
    // The chosen page is kept under the profile: nothing sets own.page again, yet lit() goes from
    // nullopt to Stats once the status changes.
    own.page = ui::Page::Stats;
    open(profiletest::juno);
    EXPECT_EQ(lit(), std::nullopt);
    // A profile the central area does not show (the server stopped) leaves the chosen page lit.
    with_state([](hub::HubState& s) { s.status = hub::ServerStatus::Stopped; });
    EXPECT_EQ(lit(), ui::Page::Stats);
}

} // namespace
