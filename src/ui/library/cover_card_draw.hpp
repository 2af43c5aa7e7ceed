#pragma once
// The cover card of the library grids: art, glare and shadow over the tilt geometry of
// ui/cover_card.hpp, the corner badges, the name with its star, the status line and the card's
// clicks.

#include <cstddef>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "ui/actions.hpp"
#include "ui/cover_card.hpp"
#include "ui/kit.hpp"

namespace launcher {
struct CoreView;
} // namespace launcher
namespace patchnotes {
struct PatchNotes;
}

namespace ui {

// The facts of the app at `index` (a valid index) from its entry, the state and the running games.
StatusFacts status_facts(const launcher::CoreView& core, std::size_t index);
StatusLine app_status_line(const launcher::CoreView& core, std::size_t index);

// ---- The card -----------------------------------------------------------------------------

inline constexpr float cover_width = 184;
inline constexpr float cover_height = 246;

struct CardResult {
    Response response;
    bool star_shown = false;
    Rect star_rect;
    Actions requests; // what the card asks of the core for itself (its hover notes' load)
};

// A badge of the text ("bold" 10.5 px, white) on a rounded fill; returns its rectangle.
Rect card_caption(const toolkit::Context& ctx, ImDrawList* list, ImVec2 top_left, std::string_view text, ImU32 fill);

// What a card reads: the core, and the patch notes its UPDATE badge shows on hover.
struct CardView {
    const launcher::CoreView& core;
    const patchnotes::PatchNotes& patch_notes;
};

// The card of the app at `index` (a valid index) at the cursor. `favorite` absent: no star and
// the name painted whole; present: whether the app is starred.
CardResult library_cover_card(const CardView& view, const toolkit::Context& ctx, std::size_t index,
                              std::optional<bool> favorite);

// The card with its clicks (open, star) and its context menu turned into actions.
void cover_card_with_menu(const CardView& view, const toolkit::Context& ctx, std::size_t index,
                          Actions& actions);

} // namespace ui
