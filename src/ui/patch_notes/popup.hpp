#pragma once
// An app's release notes in the interface: the game page's "Patch notes" section (the newest
// version's card and the earlier versions that open row by row), the popup shown once after an
// app was updated, and the notes tooltip over a library card's UPDATE badge.
//
// Everything asks the patch-notes store each frame; the store answers from memory, so drawing
// never waits. Open cards, open rows and show-all flags live in the toolkit's per-id memory.

#include <cstddef>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "patchnotes/store.hpp"
#include "ui/actions.hpp"
#include "ui/kit.hpp"
#include "main/patch_notes_action.hpp"
#include "ui/toolkit/context.hpp"
#include "ui/toolkit/rect.hpp"

namespace launcher {
class LauncherApp;
struct LibraryEntry;
} // namespace launcher

namespace patch_notes {

// The game page's section for the app at `index`; draws nothing when there are no rows to show.
void draw_section(launcher::LauncherApp& app, const toolkit::Context& ctx, std::size_t index, ui::Actions& actions);

// One notes card by the store's answer; `key` keeps its expanded state apart from other cards.
void draw_card(const toolkit::Context& ctx, std::string_view key, const patchnotes::NotesState& state,
               float collapsed_height, ui::Actions& actions);

// A small round-ended tag ("Latest", "Update", "Installed") at the cursor.
void draw_tag(const toolkit::Context& ctx, std::string_view text, ImU32 color);

// Before the frame is drawn (never from drawing code): moves the update popup's queue on, which
// may read or write the notes cache and saves the seen versions when they changed.
void prepare_popup(launcher::LauncherApp& app, const toolkit::Context& ctx);
// The update popup, every frame; reads what prepare_popup left.
void draw_popup(launcher::LauncherApp& app, const toolkit::Context& ctx, ui::Actions& actions);

// Right after a library card drew its UPDATE badge: the newest build's notes as a tooltip while
// the card is hovered.
void show_hover_notes(launcher::LauncherApp& app, const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                      const ui::Response& card, toolkit::Rect rect);

} // namespace patch_notes
