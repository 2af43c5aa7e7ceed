#pragma once
// The launcher's own "What's new" window and the release-notes renderer that the patch-notes
// card and popup share.
//
// Notes arrive already parsed into markdown blocks; drawing lays their styled runs out as one
// wrapped text per block with links that underline under the pointer and open in the browser.
// Which link is hovered lives in the toolkit's per-id memory under the block's id.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "markdown/markdown.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/memory.hpp"
#include "whatsnew/whats_new.hpp"

namespace whats_new {

// Every frame after the central page: draws the window unless the state is closed (the core
// takes a finished fetch before drawing).
void window(const whatsnew::WhatsNewState& state, const toolkit::Context& ctx, ui::Actions& actions);

// The window's content, `width` wide: header, version line, the state's body (the release list
// at most `body_height` tall) and the footer.
void draw_body(const toolkit::Context& ctx, float width, const whatsnew::WhatsNewState& state, float body_height,
               ui::Actions& actions);

// A list of notes blocks at the cursor across the available width. `release` is the release's
// position in the What's new list; none elsewhere.
void blocks(const toolkit::Context& ctx, std::optional<std::size_t> release, const std::vector<markdown::Block>& list,
            ui::Actions& actions);

// One block's runs as one wrapped text at the cursor.
void block(const toolkit::Context& ctx, toolkit::Id id, const std::vector<markdown::Span>& runs,
           toolkit::FontId base_font, ImU32 base_color, ui::Actions& actions);

// One release of the list: its version and date, then its blocks.
void release(const toolkit::Context& ctx, std::size_t position, const whatsnew::WhatsNewEntry& entry,
             ui::Actions& actions);

// The patch-notes popup's header row: "What's new in {name} {version}" and a close button that
// pushes the popup's dismissal.
void patch_notes_header(const toolkit::Context& ctx, float width, std::string_view app_name, std::string_view version,
                        ui::Actions& actions);
// The patch-notes popup's notes: 8 px, the blocks, 18 px.
void patch_notes_section(const toolkit::Context& ctx, const std::vector<markdown::Block>& list, ui::Actions& actions);

// ---- pieces other pages reuse ---------------------------------------------------------------

// Content width and list height limit of the window for a screen size.
float content_width(float screen_width);
float list_height_limit(float screen_height);

// The vertical space before block `index` given the one before it.
float space_before(const std::vector<markdown::Block>& list, std::size_t index);

// Pushes the opening of an address from notes when it is an absolute http(s) or mailto link;
// anything else is refused. True when it was pushed.
bool open_link(std::string_view address, ui::Actions& actions);

// The fades over a scrolled area (inside its child window, after its content): window fill to
// transparent at the top once scrolled, transparent to fill at the bottom while more lies below.
void scroll_fades(ImU32 fill, float band);

} // namespace whats_new
