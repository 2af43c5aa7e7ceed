#pragma once
// An app's release notes in the interface: the game page's "Patch notes" section (the newest
// version's card and the earlier versions that open row by row), the popup shown once after an
// app was updated, and the notes tooltip over a library card's UPDATE badge.
//
// Everything reads the patch-notes store's memory each frame, so drawing never waits, reads a
// file or starts a fetch: what the store has due is pushed as a LoadPatchNotes action. Open cards, open rows and show-all flags live in the toolkit's per-id memory.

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
struct CoreView;
struct LibraryEntry;
} // namespace launcher
namespace whatsnew {
struct WhatsNewState;
}

namespace patch_notes {

// What the notes read: the core and the patch-notes store.
struct View {
    const launcher::CoreView& core;
    const patchnotes::PatchNotes& store;
};

// The game page's section for the app at `index`; draws nothing when there are no rows to show.
void draw_section(const View& view, const toolkit::Context& ctx, std::size_t index, ui::Actions& actions);

// One notes card by the store's answer; `key` keeps its expanded state apart from other cards.
void draw_card(const toolkit::Context& ctx, std::string_view key, const patchnotes::NotesState& state,
               float collapsed_height, ui::Actions& actions);

// A small round-ended tag ("Latest", "Update", "Installed") at the cursor.
void draw_tag(const toolkit::Context& ctx, std::string_view text, ImU32 color);

// The update popup, every frame; reads what the core's frame step left (patch_notes::advance_popup).
// `selected` is the app whose page is open; nothing shows while the What's new window does.
void draw_popup(const View& view, std::optional<std::size_t> selected, const whatsnew::WhatsNewState& whats_new,
                const toolkit::Context& ctx, ui::Actions& actions);

// Right after a library card drew its UPDATE badge: the newest build's notes as a tooltip while
// the card is hovered (a load the store has due is pushed as an action).
void show_hover_notes(const View& view, const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                      const ui::Response& card, toolkit::Rect rect, ui::Actions& actions);

} // namespace patch_notes
