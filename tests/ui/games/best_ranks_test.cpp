// A profile's "Best ranks" drawn headless from ranks the test puts in the hub's cache (fresh, so
// nothing is fetched): the six-card cap, the columns by width, the medallions and the tooltip.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <imgui.h>

#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "support/core_parts.hpp"
#include "ui/cosmetics/badges.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/games/leaderboards.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

// The key the ranks are cached under and the id the section is drawn for; the two have to agree or
// nothing would show.
constexpr std::int64_t mae = 42;

// `n` gives each row its own board name and score, "Board 3" and 1003 for 3, which is how `card`
// finds them again. The Count format prints the score without a thousands separator, so the text
// searched for is the bare number.
social::Rank rank_of(int n, std::int64_t rank, std::string app = "starfall")
{
    return social::Rank{std::move(app), fmt::format("board-{}", n), fmt::format("Board {}", n),
                        social::BoardFormat::Count, rank, 1000 + n};
}

// Holds the headless display, the core and the actions that the section callbacks use through
// `this`. The display is 1200 wide, enough for the widest section of 1000.
class BestRanks : public ::testing::Test {
protected:
    toolkit::Headless ui{toolkit::Headless::Options{.display = {1200, 900}, .setup = ui::install_fonts}};
    test::CoreParts core;
    ui::Actions actions; // what the section wants fetched

    void SetUp() override
    {
        core.set_apps({test::sample_app("starfall", "Starfall")});
        core.hub.emplace("http://127.0.0.1:9", [] { return std::optional<std::string>("tok"); }, "http://127.0.0.1:9",
                         util::Repaint{});
        // The status is written straight into the shared state, so the tests need no server to
        // answer first.
        core.hub->shared()->with([](hub::HubState& s) { s.status = hub::ServerStatus::Reachable; });
    }
    void set_ranks(std::vector<social::Rank> ranks)
    {
        // Replaces the whole list for the user and stamps it with the present time, which makes it
        // count as fresh. An empty list is stored in the same way, as an answer with no ranks in
        // it.
        core.hub->shared()->with([&](hub::HubState& s) {
            s.ranks[mae] = {std::move(ranks), hub::Clock::now()};
        });
    }
    // The section alone in a window whose content is `width` wide.
    toolkit::Headless::Draw section(float width)
    {
        return [this, width](const toolkit::Context& ctx) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 900));
            // Without padding the content is as wide as the window, so `width` is exactly what the
            // section gets. Begin takes the padding up, so it can be popped straight after and
            // does not reach what is drawn inside.
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::Begin("profile", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImGui::PopStyleVar();
            games::best_ranks(core.view(), *core.hub, mae, ctx, actions);
            ImGui::End();
        };
    }
    // A card's left edge and width, from where its board name and its score stand.
    std::pair<float, float> card(int n) const
    {
        // The name starts 54 from the card's left edge and the score ends 14 before its right
        // edge. For a card 256 wide at 0 the name starts at 54 and the score ends at 242, and 242
        // + 14 - 0 gives 256 back. A change to the card's insets has to be made here too.
        const auto name = ui.text_rect(fmt::format("Board {}", n));
        const auto score = ui.text_rect(fmt::format("{}", 1000 + n));
        EXPECT_TRUE(name && score) << n;
        // The check above does not stop the test, so empty results must not be read.
        if (!name || !score) return {0, 0};
        const float left = name->min.x - 54;
        return {left, score->max.x + 14 - left};
    }
};

TEST_F(BestRanks, SixCardsInOneOrTwoColumnsByWidth)
{
    std::vector<social::Rank> seven;
    // Ranks 4 to 10, all below the podium, so the cards differ only in their numbers.
    for (int n = 1; n <= 7; ++n) seven.push_back(rank_of(n, 3 + n));
    set_ranks(seven);

    struct Case {
        float width;
        bool two;
        float cell;
    };
    // 519 and 520 are the two sides of the switch to two columns. At 520 a cell is (520 - 8) / 2 =
    // 256; at 1000 it is 376, the same as (760 - 8) / 2, so the cards stop growing before the
    // section does.
    const Case cases[] = {{519, false, 519}, {520, true, 256}, {1000, true, 376}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ui.frames(2, section(c.width));
        ASSERT_TRUE(ui.find_text("Best ranks"));
        for (int n = 1; n <= 6; ++n) EXPECT_TRUE(ui.find_text(fmt::format("Board {}", n))) << n;
        EXPECT_FALSE(ui.find_text("Board 7")) << "the seventh never shows";

        const auto [left1, width1] = card(1);
        const auto [left2, width2] = card(2);
        EXPECT_NEAR(width1, c.cell, 0.5);
        EXPECT_NEAR(width2, c.cell, 0.5);
        const float y1 = ui.text_rect("Board 1")->min.y;
        const float y2 = ui.text_rect("Board 2")->min.y;
        const float y3 = ui.text_rect("Board 3")->min.y;
        // In two columns the second board stands beside the first and the third starts the next
        // row; in one column the second is already a row down. A row is 52 high with a gap of 8.
        if (c.two) {
            EXPECT_NEAR(left2 - left1, c.cell + 8, 0.5) << "side by side, 8 apart";
            EXPECT_NEAR(y2, y1, 0.5);
            EXPECT_NEAR(y3 - y1, 52 + 8, 0.5) << "the next row";
        } else {
            EXPECT_NEAR(left2, left1, 0.5);
            EXPECT_NEAR(y2 - y1, 52 + 8, 0.5);
        }
    }
}

TEST_F(BestRanks, PodiumPlacesWearTheirBadgeMedallion)
{
    set_ranks({rank_of(1, 1), rank_of(2, 2), rank_of(3, 3), rank_of(4, 4)});
    ui.frames(2, section(760));
    // Each medallion's face: its tier's colour over the medallions' dark base.
    for (social::BadgeTier tier : {social::BadgeTier::Gold, social::BadgeTier::Silver, social::BadgeTier::Bronze}) {
        const cosmetics::Rgba colour = cosmetics::tier_colour(tier, "trophy");
        // The face colour is computed as the base moved 22% of the way to the tier's colour. Each
        // tier gives a different one, so each find stands for its own place.
        EXPECT_TRUE(ui.color_bounds(cosmetics::to_imgui(cosmetics::lerp(cosmetics::rgb(0x202025), colour, 0.22))))
            << cosmetics::tier_word(tier);
    }
    EXPECT_FALSE(ui.find_text("👑"));
    EXPECT_FALSE(ui.find_text("🏆"));
    // Below the podium, the number in the disc.
    EXPECT_TRUE(ui.find_text("#4"));
    // A podium place shows its medallion instead of the number.
    EXPECT_FALSE(ui.find_text("#1"));
}

TEST_F(BestRanks, TheTooltipSpellsThePlacingOut)
{
    // The second rank is for an app the core does not list, and large enough to show that placings
    // are written without separators.
    set_ranks({rank_of(1, 2), rank_of(2, 12345, "moon-base")});
    const auto draw = section(760);
    ui.frames(2, draw);
    // An app outside the catalogue goes by its id.
    EXPECT_TRUE(ui.find_text("#12345 · moon-base"));
    EXPECT_FALSE(ui.find_text("Rank 2 all-time on Board 1 in Starfall"));

    // Pointing at the board's name is enough to hover the card. Moving on to the second card must
    // replace the tooltip, so the first text is looked for again at the end.
    ui.mouse_move(ui.text_rect("Board 1")->center());
    ui.frames(3, draw);
    EXPECT_TRUE(ui.find_text("Rank 2 all-time on Board 1 in Starfall"));
    ui.mouse_move(ui.text_rect("Board 2")->center());
    ui.frames(3, draw);
    EXPECT_TRUE(ui.find_text("Rank 12345 all-time on Board 2 in moon-base"));
    EXPECT_FALSE(ui.find_text("Rank 2 all-time on Board 1 in Starfall"));
}

// With an empty list the heading goes too, not just the cards.
TEST_F(BestRanks, NothingWithoutRanks)
{
    set_ranks({});
    ui.frames(2, section(760));
    EXPECT_FALSE(ui.find_text("Best ranks"));
}

} // namespace
