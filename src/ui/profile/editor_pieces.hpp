#pragma once
// The small pieces the profile editor's blocks share: labels, hints and section headings, the
// padlock of locked choices, the wrapping rows the choices sit in, the banner focus read-out,
// the check box, and the Save/Cancel row under the editor.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "main/actions.hpp"
#include "ui/kit.hpp"
#include "ui/toolkit/context.hpp"

namespace social {
struct ProfileEdit;
}

namespace profile {

void field_label(const toolkit::Context& ctx, std::string_view text);
void hint_text(const toolkit::Context& ctx, std::string_view text);
// The text upper-cased with a divider to the right edge, 6 px above and 10 px below.
void section_heading(const toolkit::Context& ctx, std::string_view text);

// The shackle's points: steps first..last of 12 along the upper half circle of radius 4.5
// around `centre`, left end first.
std::vector<ImVec2> arc_points(ImVec2 centre, int first, int last);
void paint_lock_icon(ImDrawList* list, ImVec2 centre);

// profile::capitalize_first is in ui/stats/lists.hpp, with the progression lists that use it.

// Lays items left to right, starting a new line when the next one does not fit.
class WrapRow {
public:
    explicit WrapRow(float spacing_x) : spacing_x_(spacing_x) {}
    // Before each item of this width.
    void next(float width);

private:
    float spacing_x_;
    bool first_ = true;
};
using RowBody = std::function<void(WrapRow&)>;
void wrap_row(ImVec2 spacing, const RowBody& body);
void style_cards_row(const RowBody& body);  // 10 × 10
void badge_toggles_row(const RowBody& body); // 8 × 8
void frame_cards_row(const RowBody& body);   // 10 × 10

// "Top", "Bottom", "Center" or the percentage of a banner focus.
std::string focus_words(float focus);
// "Focus", the words, and a "Center" button while off the centre (which centres it).
void draw_crop_readout(const toolkit::Context& ctx, float& focus);

// The launcher's check box: flips `value` on a click; true when it did.
bool check_box(const toolkit::Context& ctx, const ui::StyledText& label, bool& value);

// "Save" (or "Saving…"), 110 × 36 in the accent colour; inert unless enabled.
ui::Response draw_save_button(const toolkit::Context& ctx, bool enabled, bool saving);
// Save (with the checked edit) and Cancel.
using Validation = std::expected<social::ProfileEdit, std::string>;
void draw_save_row(const toolkit::Context& ctx, const Validation& validation, bool saving,
                   launcher::Actions& actions);

} // namespace profile
