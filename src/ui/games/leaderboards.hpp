#pragma once
// The game page's social cards: "Open lobbies", "Leaderboards" (with its board picker and its
// period and scope selectors) and a profile's "Best ranks". Each is drawn every frame from the
// social hub's cached views and draws nothing without a reachable server or without data.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/actions.hpp"
#include "ui/games/page_state.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}
namespace hub {
class Hub;
}
namespace social {
struct BoardDef;
}

namespace games {

struct BoardView;

void lobby_join_card(const launcher::CoreView& core, const toolkit::Context& ctx, std::size_t index,
                     ui::Actions& actions);
// `board_views`: app id → the card's choices (board, period, scope, a removal being confirmed).
void leaderboards_card(PageState& own, const launcher::CoreView& core,
                       const std::map<std::string, BoardView>& board_views, const toolkit::Context& ctx,
                       std::size_t index, ui::Actions& actions);
void best_ranks(const launcher::CoreView& core, const hub::Hub& hub, std::int64_t user, const toolkit::Context& ctx,
                ui::Actions& actions);

// The header of the leaderboards card: picker, then the period (weekly boards) and scope controls.
void board_header(const toolkit::Context& ctx, const std::string& app, const std::vector<social::BoardDef>& boards,
                  std::size_t current, bool this_week, bool friends, float width, ui::Actions& actions);
// One segmented control: (changed, new index).
std::pair<bool, std::size_t> pill_choice(const toolkit::Context& ctx, const char* id,
                                         const std::vector<std::string>& labels, std::size_t selected);
float pill_choice_width(const toolkit::Context& ctx, const std::vector<std::string>& labels);

} // namespace games
