// A profile's "Best ranks": up to six of the user's best leaderboard placings as small cards.

#include <algorithm>

#include <fmt/format.h>

#include "main/core_view.hpp"
#include "records/jobs.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/hub.hpp"
#include "social/leaderboards.hpp"
#include "ui/cosmetics/badges.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/games/board_logic.hpp"
#include "ui/games/leaderboards.hpp"
#include "ui/kit.hpp"
#include "ui/social_hub.hpp"
#include "ui/style/style.hpp"

namespace games {

namespace {

namespace style = ui::style;

// The podium's medal colour and the badge medallion that stands for it.
struct Medal {
    ImU32 colour;
    const char* icon;
    social::BadgeTier tier;
};

// Ranks 1 to 3 have a medal. Zero, negative numbers and 4 upwards give nullopt, and rank_card then
// paints the number in a plain disc.
std::optional<Medal> medal_of(std::int64_t rank)
{
    if (rank == 1) return Medal{style::medal_gold, "crown", social::BadgeTier::Gold};
    if (rank == 2) return Medal{style::medal_silver, "trophy", social::BadgeTier::Silver};
    if (rank == 3) return Medal{style::medal_bronze, "trophy", social::BadgeTier::Bronze};
    return std::nullopt;
}

void rank_card(const toolkit::Context& ctx, const launcher::CoreView& core, const social::Rank& rank, float width)
{
    // App and board together form the id, so equal board ids in two apps do not clash.
    ImGui::PushID(fmt::format("{}/{}", rank.app, rank.board).c_str());
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + width, min.y + 52);
    // The Dummy claims the card's space and answers the hover test; the rest is painted over that
    // rectangle through the draw list and does not move the layout.
    ImGui::Dummy(ImVec2(width, 52));
    const bool hovered = ImGui::IsItemHovered();
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float m = min.y + 26, x = min.x;
    list->AddRectFilled(min, max, style::panel, 8);
    const auto medal = medal_of(rank.rank);
    const ImVec2 disc(x + 28, m);
    if (medal) {
        list->AddRect(min, max, style::with_alpha(medal->colour, 64), 8, 0, 1);
        cosmetics::paint_badge(list, medal->icon, medal->tier, disc, 15);
    } else {
        list->AddCircleFilled(disc, 15, style::card, 24);
        ui::paint_text(ctx, list, ui::ALIGN_CENTER, fmt::format("#{}", rank.rank), ui::bold_font(12), disc.x,
                            disc.y, 30, style::text_secondary);
        if (rank.rank <= 0) list->AddRect(min, max, style::with_alpha(style::text_secondary, 64), 8, 0, 1);
    }
    // The score is painted first because its left edge decides how much room the two lines of text
    // have.
    const toolkit::Rect score = ui::paint_text(ctx, list, ui::ALIGN_RIGHT | ui::ALIGN_CENTER_Y,
                                                    score_text(rank.format, rank.score), ui::semibold_font(14),
                                                    max.x - 14, m, width, style::from_premultiplied(221, 221, 222, 230));
    // The texts start 54 points in and stop 12 before the score. On a card 376 wide with a
    // 60-point score, the score starts at 302 and leaves 302 - 54 - 12 = 236.
    const float text_width = score.min.x - (x + 54) - 12;
    ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y, rank.name, ui::semibold_font(14), x + 54,
                        m - 9, text_width, style::text);
    const std::string app_name = ui::app_name(core.apps, rank.app);
    // A medal lends its colour to the second line; ranks from 4 on are dim, and zero or negative
    // ones take the secondary colour.
    const ImU32 second = medal ? medal->colour : rank.rank >= 4 ? style::text_dim : style::text_secondary;
    ui::paint_text(ctx, list, ui::ALIGN_LEFT | ui::ALIGN_CENTER_Y,
                        fmt::format("#{} · {}", rank.rank, app_name), toolkit::FontId{toolkit::proportional, 12}, x + 54,
                        m + 10, text_width, second);
    // The tooltip gives the board and app names in full, as the card has limited room for them.
    if (hovered) ImGui::SetTooltip("Rank %s all-time on %s in %s", std::to_string(rank.rank).c_str(), rank.name.c_str(),
                                   app_name.c_str());
    ImGui::PopID();
}

} // namespace

void best_ranks(const launcher::CoreView& core, const hub::Hub& hub, std::int64_t user, const toolkit::Context& ctx,
                ui::Actions& actions)
{
    const auto ranks = ui::take(actions, hub.ranks(user));
    // With no ranks to hand, or an empty list, the heading is left out too, so the profile shows
    // no empty section.
    if (!ranks || ranks->empty()) return;
    ImGui::PushID("best-ranks");
    // ImGui adds the item spacing after the Dummy, so it is subtracted here to make the total gap
    // exactly 28.
    ImGui::Dummy(ImVec2(0, 28 - ImGui::GetStyle().ItemSpacing.y));
    ui::label(ctx, ui::styled_text("Best ranks", ui::bold_font(18), style::text));
    ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
    const float w = std::min(ImGui::GetContentRegionAvail().x, 760.f);
    // At 520 points two cells of (520 - 8) / 2 = 256 fit; at the 760 cap each is 376. The 8 must
    // equal the horizontal spacing pushed below, or the second card would miss the right edge.
    const bool two = w >= 520;
    const float cell = two ? (w - 8) / 2 : w;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 8));
    // The first six are taken in the order the hub gives them; nothing is sorted here.
    const std::size_t shown = std::min<std::size_t>(6, ranks->size());
    for (std::size_t i = 0; i < shown; ++i) {
        // Odd places join the card before them, so five cards make two full lines and one single
        // card.
        if (two && i % 2 == 1) ImGui::SameLine();
        rank_card(ctx, core, (*ranks)[i], cell);
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
}

} // namespace games
