#pragma once
// The update popup's answer: dismissed, or dismissed to open the app's page.

#include <optional>
#include <string>

namespace patch_notes {

struct PatchNotesAction {
    std::optional<std::string> open_app; // none: just dismiss
};

} // namespace patch_notes
