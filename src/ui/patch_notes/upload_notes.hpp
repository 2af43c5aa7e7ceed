#pragma once
// The release notes of an app's next upload, typed in the maintainer panel above the drop zone.
// The field shows the notes the patch-notes store holds; an edit goes back to the store as
// SetUploadNotes (a text replaces the app's notes, an empty one removes them).

#include <string>

#include "ui/actions.hpp"

namespace patch_notes {

// `notes`: the app's upload notes as the store holds them (empty: none). Disabled while `busy`.
void draw_upload_notes_editor(const std::string& app_id, const std::string& notes, bool busy,
                              const toolkit::Context& ctx, ui::Actions& actions);

} // namespace patch_notes
