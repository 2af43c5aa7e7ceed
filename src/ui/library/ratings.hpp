#pragma once
// The review counts the pages show from the social hub: the cover card's rating line, the
// carousel's bare label and the game page's summary, and the request for the store's summaries.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "discover/ordering.hpp"
#include "discover/ratings.hpp"
#include "main/actions.hpp"
#include "ui/social_hub.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}
namespace social {
struct ReviewSummary;
}
namespace hub {
class Hub;
}

namespace ratings {

// A cover card's line: none without a hub, while its status is unknown or stopped, or before a
// summaries request has ended; else "No reviews yet" or "Very Positive (1234)".
std::optional<RatingLabel> summary_label(const launcher::CoreView& core, const std::string& id);
// The line with its top-left corner at (x, y): the label semibold 12 px in its colour, then two
// blanks and the count in 12 px dim text; one row at most 184 px wide, cut with "…".
void summary_line(const toolkit::Context& ctx, ImDrawList* list, std::string_view text, ImU32 colour, float x,
                  float y);
// The carousel's label: none without a summary.
std::optional<RatingLabel> review_summary_label(const launcher::CoreView& core, const std::string& id);
// 0xRRGGBBAA as the painters' colour.
ImU32 to_imgui(std::uint32_t rgba);

} // namespace ratings

namespace reviews {
// The game page header's summary: none without a hub or while its status is unknown or stopped.
std::optional<social::ReviewSummary> summary_for(const launcher::CoreView& core, const std::string& id);
} // namespace reviews

namespace library {
// The home and store pages' request of every app's review summary (the hub decides when it is
// due, the drain starts it); `ids` are the catalogue's ids, sorted, as the page keeps them.
void request_summaries(const launcher::CoreView& core, const std::vector<std::string>& ids,
                       const toolkit::Context& ctx, ui::Actions& actions);
// The figures the store's orders take from the hub: none without an active hub.
discover::SocialFigures social_figures(const launcher::CoreView& core, const std::string& id);
} // namespace library
