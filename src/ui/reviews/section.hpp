#pragma once
// The reviews section of the game page: the header with the number of reviews, the summary card
// with its label, bar and sentences, the user's own review (its card, the editor, or the note that
// only players review), a failed save's sentence, the other reviews and "Show more reviews".
// Drawn from copies of the hub's review state; every click is a UiAction.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <imgui.h>

#include "social/hub/review_state.hpp"
#include "ui/reviews/section_state.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"

namespace launcher {
struct CoreView;
}
namespace hub {
class Hub;
}

namespace reviews {

// The section for the app at `index` with its record in `own`; nothing without a hub whose server
// status is reachable or unreachable, or before the app's first page arrived.
void draw_section(const SectionStates& own, const launcher::CoreView& core, const toolkit::Context& ctx,
                  std::size_t index, ui::Actions& actions);

// One review card's body: avatar, name (both open the author's profile), friend chip, date,
// recommendation with the play-time note, and the text folded after four lines.
void draw_review(const toolkit::Context& ctx, const social::Review& review, bool expanded,
                 std::optional<std::int64_t> on_record, std::int64_t now, const std::string& app, const hub::Hub& hub,
                 ui::Actions& actions);

// The editor card's content for a new review or a change.
void review_editor(const toolkit::Context& ctx, bool has_review, const std::string& app_name, const std::string& app,
                   const ReviewUi& ui, bool saving, ui::Actions& actions);

// The thumb chip: the recommendation's colour at 22 % under its thumb.
void paint_thumb(const toolkit::Context& ctx, ImDrawList* list, ImVec2 min, ImVec2 max, bool recommended);

// The review text, folded to four lines unless expanded, with "Show more" or "Show less".
void draw_body(const toolkit::Context& ctx, const std::string& text, bool expanded, const std::string& app,
               std::int64_t author, ui::Actions& actions);

} // namespace reviews
