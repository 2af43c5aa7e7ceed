#pragma once
// The maintainer panel's "Art" section: one slot per art kind (its frame of the kind's shape with
// the art cropped into it, its caption and its actions) and the hint lines of staged images.

#include <string_view>

#include "art/records.hpp"
#include "ui/actions.hpp"
#include "ui/toolkit/rect.hpp"

namespace launcher {
struct LibraryEntry;
}

namespace maintainer {

// "Cover", "Hero", "Icon".
std::string_view kind_title(art::ArtKind kind);
// The slot's cell width: the hero's is wider.
float slot_width(art::ArtKind kind);
// The frame of the kind's shape (width / height) centred in `box`, as large as fits.
toolkit::Rect slot_frame(toolkit::Rect box, art::ArtKind kind);

// The three slots side by side; their action rows wait while `busy`.
void art_slots(const launcher::LibraryEntry& entry, bool busy, const toolkit::Context& ctx, launcher::Actions& actions);
// "⚠ {kind}: {hint}" for each hint of each staged image, cover first.
void art_hints(const launcher::LibraryEntry& entry, const toolkit::Context& ctx);

} // namespace maintainer
