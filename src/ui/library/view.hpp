#pragma once
// What the library pages read: the core, the patch notes (a card's UPDATE badge shows them on
// hover), the search text and the store's filters, which are the window's choices.

#include <string>

#include "discover/filters.hpp"

namespace launcher {
struct CoreView;
} // namespace launcher
namespace patchnotes {
struct PatchNotes;
}

namespace library {

struct View {
    const launcher::CoreView& core;
    const patchnotes::PatchNotes& patch_notes;
    const std::string& search;
    const StoreFilters& filters;
};

} // namespace library
