#pragma once
// What the library pages read: the core, the patch notes (a card's UPDATE badge shows them on
// hover), the search text and the store's filters, which are the window's choices. The social
// panels the pages embed (the friends' activity) still read the application until they take
// the view themselves.

#include <string>

#include "discover/filters.hpp"

namespace launcher {
struct CoreView;
class LauncherApp;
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
    const launcher::LauncherApp& social; // for the friends' activity panel only
};

} // namespace library
