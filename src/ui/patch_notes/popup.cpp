/*
 * Draws a game's patch notes in three places: a section on its page, a popup after an update and a
 * tooltip on a hovered card. The section and the tooltip ask the store for what it holds in
 * memory, push a load action when something is due, and draw the present state meanwhile; the
 * popup brings its own notes. Open rows, expanded cards, the "show all" flag and parsed markdown
 * stay in the context's memory between frames. Other choices leave as pushed actions, and
 * draw_popup looks through those its body pushed to decide whether to close.
 */
#include "ui/patch_notes/popup.hpp"

// Sections: little pieces (colours, frames, text); the notes card; the game page's section and
// its earlier rows; the update popup and its action; the hover notes.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "main/core_view.hpp"
#include "patchnotes/store.hpp"
#include "records/jobs.hpp"
#include "records/state.hpp"
#include "whatsnew/whats_new.hpp"
#include "markdown/markdown.hpp"
#include "patchnotes/popups.hpp"
#include "patchnotes/sources.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/whats_new/modal.hpp"
#include "ui/whats_new/window.hpp"

namespace patch_notes {
namespace {

namespace style = ui::style;

toolkit::FontId regular(float size) { return toolkit::FontId{toolkit::proportional, size}; }

// The notes' blocks, parsed once per text: the card and the popup draw them on every frame.
std::shared_ptr<const std::vector<markdown::Block>> parsed_blocks(const toolkit::Context& ctx, std::string_view text)
{
    // One cache under a fixed id serves the cards and the popup alike. The shared pointer lets the
    // caller hold the blocks while drawing, whatever the cache does meanwhile.
    return ctx.memory().temp_or<markdown::ParseCache>(toolkit::make_id("patch-notes-parse-cache")).blocks(text);
}

void space(float height)
{
    if (height > 0) ImGui::Dummy(ImVec2(0, height));
}

void rule(float width)
{
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + width, p.y + 1), style::outline);
    ImGui::Dummy(ImVec2(width, 1));
}

void text_line(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 color)
{
    // Painting into the draw list does not move the layout cursor, so an item of the text's size
    // is added to make room for it.
    const ImVec2 size = ui::text_size(ctx, text, font);
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), text, font, color);
    ImGui::Dummy(size);
}

// Text wrapped at the wrap position the caller pushed.
void wrapped_text(const toolkit::Context& ctx, const std::string& text, toolkit::FontId font, ImU32 color)
{
    toolkit::FontScope scope(ctx, font);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    // Given as a range and unformatted, so percent signs in the notes stay plain text and the
    // pushed wrap position applies.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

// A filled, rounded frame around what is drawn between begin and end, `padding` inside it.
// Each frame has its own splitter, so frames nest.
class Frame {
public:
    // The fill has to lie behind the content, but its height is known only afterwards. Content
    // therefore goes to channel 1 and end() paints the fill into channel 0, which the merge puts
    // first. No destructor does this: each Frame needs one call of end(), on the window it began
    // in, with nothing in between returning early.
    Frame(float width, ImVec2 padding) : width_(width), padding_(padding)
    {
        list_ = ImGui::GetWindowDrawList();
        splitter_.Split(list_, 2);
        splitter_.SetCurrentChannel(list_, 1);
        min_ = ImGui::GetCursorScreenPos();
        ImGui::SetCursorScreenPos(ImVec2(min_.x + padding.x, min_.y + padding.y));
        // Grouping turns the content into one item, from which end() reads the lower edge.
        ImGui::BeginGroup();
        ImGui::PushItemWidth(width - 2 * padding.x);
        // ImGui's groups do not narrow the space on the right, so the window's own limits are
        // moved in for the frame's duration. With a width of 760 and a padding of 20, content
        // starts 20 px in and finds 720 px available, which draw_card relies on for its clip
        // width.
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        saved_work_max_ = window->WorkRect.Max.x;
        window->WorkRect.Max.x = min_.x + width - padding.x;
        saved_content_max_ = window->ContentRegionRect.Max.x;
        window->ContentRegionRect.Max.x = min_.x + width - padding.x;
    }
    void end(ImU32 fill, float rounding)
    {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        window->WorkRect.Max.x = saved_work_max_;
        window->ContentRegionRect.Max.x = saved_content_max_;
        ImGui::PopItemWidth();
        ImGui::EndGroup();
        const float bottom = ImGui::GetItemRectMax().y + padding_.y;
        splitter_.SetCurrentChannel(list_, 0);
        list_->AddRectFilled(min_, ImVec2(min_.x + width_, bottom), fill, rounding);
        splitter_.Merge(list_);
        // Ends as one item of the frame's full size, padding included, so the next item follows
        // below it.
        ImGui::SetCursorScreenPos(min_);
        ImGui::Dummy(ImVec2(width_, bottom - min_.y));
    }

private:
    float width_;
    ImVec2 padding_;
    ImDrawList* list_ = nullptr;
    ImDrawListSplitter splitter_;
    ImVec2 min_;
    float saved_work_max_ = 0;
    float saved_content_max_ = 0;
};

// A text that acts like a link: semibold, a hand pointer over it. True when clicked.
bool text_link(const toolkit::Context& ctx, std::string_view text, const char* id, toolkit::FontId font, ImU32 color)
{
    const ImVec2 size = ui::text_size(ctx, text, font);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(std::max(size.x, 1.f), std::max(size.y, 1.f)));
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), p, text, font, color);
    return clicked;
}

std::string_view origin_text(patchnotes::NotesOrigin origin)
{
    return origin == patchnotes::NotesOrigin::Release ? "From the GitLab release" : "From CHANGELOG.md";
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += " · ";
        out += part;
    }
    return out;
}

std::optional<std::string> installed_version(const View& view, const std::string& id)
{
    auto it = view.core.state.installed.find(id);
    if (it == view.core.state.installed.end()) return std::nullopt;
    return it->second.version;
}

// The store's answer from memory; what it has due (a fetch, a cache file) is asked for with an
// action, which the drain carries out after the frame.
patchnotes::NotesState known_notes(const View& view, const std::string& id, const std::string& version,
                                   ui::Actions& actions)
{
    // The action is pushed on each frame for which the store reports something due; the state
    // returned is what is known now and may still be loading.
    patchnotes::KnownNotes known = patchnotes::known_notes(view.store, view.core.gitlab_access, id, version);
    if (known.due) actions.push_back(ui::UiAction::LoadPatchNotes{id, version});
    return std::move(known.state);
}

// ---- The section's pieces -------------------------------------------------------------------

// The parts of the source line: the date, then where the notes came from.
std::string source_line(const patchnotes::NotesState& state, const patchnotes::VersionRow& row)
{
    std::vector<std::string> parts;
    // Until notes are ready, the line can show only the row's date. Once they are, their own date
    // takes precedence over the row's, and the origin is added.
    const bool has_notes = state.kind == patchnotes::NotesState::Kind::Ready && state.notes;
    if (has_notes && state.notes->date) parts.push_back(*state.notes->date);
    else if (row.date) parts.push_back(*row.date);
    if (has_notes) parts.emplace_back(origin_text(state.notes->origin));
    return joined(parts);
}

void draw_section_header(const toolkit::Context& ctx, std::size_t row_count)
{
    const toolkit::FontId title_font = ui::bold_font(18);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 ts = ui::text_size(ctx, "Patch notes", title_font);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ui::paint_text(ctx, draw, p, "Patch notes", title_font, style::text);
    // A single version needs no count. It is painted beside the title without being added to the
    // layout, whose item covers the title alone.
    if (row_count >= 2) {
        const std::string count = fmt::format("{} versions", row_count);
        const toolkit::FontId count_font = regular(13);
        const ImVec2 cs = ui::text_size(ctx, count, count_font);
        ui::paint_text(ctx, draw, ImVec2(p.x + ts.x + 10, p.y + (ts.y - cs.y) / 2 + 1), count, count_font,
                       style::text_dim);
    }
    ImGui::Dummy(ImVec2(ts.x, ts.y));
}

void draw_card_header(const toolkit::Context& ctx, float width, const patchnotes::VersionRow& row,
                      const patchnotes::NotesState& state, const std::optional<std::string>& newest,
                      const std::optional<std::string>& installed)
{
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const toolkit::FontId version_font = ui::semibold_font(16);
    const ImVec2 vs = ui::text_size(ctx, row.version, version_font);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ui::paint_text(ctx, draw, p, row.version, version_font, style::text);
    float x = p.x + vs.x + 8;
    // Tags are laid out from left to right: draw_tag leaves an item of the tag's size, and its
    // right edge plus 8 px is where the next one, or the source text, may start.
    auto tag = [&](std::string_view text, ImU32 color) {
        ImGui::SetCursorScreenPos(ImVec2(x, p.y + (vs.y - 17) / 2));
        draw_tag(ctx, text, color);
        x = ImGui::GetItemRectMax().x + 8;
    };
    // The newest version is an "Update" only when a different version is installed. With newest
    // 1.3 and installed 1.2 the 1.3 card says "Update"; with nothing installed it says "Latest",
    // and with 1.3 installed both "Latest" and "Installed".
    if (newest && row.version == *newest) tag(!installed || *installed == row.version ? "Latest" : "Update", style::accent);
    if (installed && row.version == *installed) tag("Installed", style::success);
    const std::string source = source_line(state, row);
    if (!source.empty()) {
        const toolkit::FontId font = regular(12.5f);
        const ImVec2 ss = ui::text_size(ctx, source, font);
        // Aligned to the right edge, but not further left than the end of the tags: on a narrow
        // card it runs over the right edge instead of over them.
        ui::paint_text(ctx, draw, ImVec2(std::max(p.x + width - ss.x, x), p.y + (vs.y - ss.y) / 2), source, font,
                       style::text_dim);
    }
    ImGui::SetCursorScreenPos(p);
    ImGui::Dummy(ImVec2(width, vs.y));
}

void draw_latest_card(const View& view, const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                      float width, const patchnotes::VersionRow& row, const std::optional<std::string>& newest,
                      const std::optional<std::string>& installed, ui::Actions& actions)
{
    const patchnotes::NotesState state = known_notes(view, entry.app.id, row.version, actions);
    Frame frame(width, ImVec2(20, 18));
    draw_card_header(ctx, width - 40, row, state, newest, installed);
    // The key has "latest" where draw_row_body has "row", so a version that moves from one place
    // to the other does not carry its expanded state along.
    draw_card(ctx, fmt::format("{}/latest/{}", entry.app.id, row.version), state, 210, actions);
    frame.end(style::panel, 10);
}

void draw_row_body(const View& view, const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                   float width, const patchnotes::VersionRow& row, ui::Actions& actions)
{
    const patchnotes::NotesState state = known_notes(view, entry.app.id, row.version, actions);
    // The left padding of 40 lines the notes up with the version number in the band above, which
    // is painted 40 px in. The fill is transparent because the rows share one outer frame.
    Frame frame(width, ImVec2(40, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 4));
    // The band already shows the row's date; the date from the notes is added only when the row
    // has none.
    if (state.kind == patchnotes::NotesState::Kind::Ready && state.notes && state.notes->date && !row.date)
        text_line(ctx, *state.notes->date, regular(12.5f), style::text_dim);
    draw_card(ctx, fmt::format("{}/row/{}", entry.app.id, row.version), state, 160, actions);
    ImGui::PopStyleVar();
    space(14);
    frame.end(ui::style::transparent, 0);
}

void draw_earlier_rows(const View& view, const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                       float width, const std::vector<patchnotes::VersionRow>& rows,
                       const std::optional<std::string>& installed, ui::Actions& actions)
{
    toolkit::Memory& memory = ctx.memory();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const patchnotes::VersionRow& row = rows[i];
        // The version is the row's identity for its button and open state, so versions within the
        // list must differ.
        ImGui::PushID(row.version.c_str());
        const ImVec2 p = ImGui::GetCursorScreenPos();
        if (i > 0) {
            draw->AddRectFilled(ImVec2(p.x + 14, p.y), ImVec2(p.x + width - 14, p.y + 1), style::outline);
            ImGui::Dummy(ImVec2(width, 1));
        }
        const ImVec2 top = ImGui::GetCursorScreenPos();
        const toolkit::Id open_id = toolkit::make_id(ImGui::GetID("open"), 0);
        // Kept in memory between frames and closed at first. The click flips it before the arrow
        // and the body are drawn, so both change in the same frame.
        bool& open = memory.temp_or<bool>(open_id, false);
        const bool clicked = ImGui::InvisibleButton("band", ImVec2(width, 40));
        const bool hovered = ImGui::IsItemHovered();
        const float h = ctx.animate_bool(ImGui::GetItemID(), hovered, 0.1f);
        if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (clicked) open = !open;
        if (h > 0)
            draw->AddRectFilled(ImVec2(top.x + 4, top.y + 4), ImVec2(top.x + width - 4, top.y + 36),
                                style::blend(style::panel, style::hover, h), 6);
        const float cy = top.y + 20;
        const std::string_view arrow = open ? "⏷" : "⏵";
        const toolkit::FontId arrow_font = regular(11);
        const ImVec2 as = ui::text_size(ctx, arrow, arrow_font);
        ui::paint_text(ctx, draw, ImVec2(top.x + 22, cy - as.y / 2), arrow, arrow_font,
                       style::blend(style::text_secondary, style::text, h));
        const toolkit::FontId version_font = ui::semibold_font(14);
        const ImVec2 vs = ui::text_size(ctx, row.version, version_font);
        ui::paint_text(ctx, draw, ImVec2(top.x + 40, cy - vs.y / 2), row.version, version_font, style::text);
        if (installed && *installed == row.version) {
            const ImVec2 back = ImGui::GetCursorScreenPos();
            ImGui::SetCursorScreenPos(ImVec2(top.x + 40 + vs.x + 10, cy - 17.f / 2));
            draw_tag(ctx, "Installed", style::success);
            ImGui::SetCursorScreenPos(back);
        }
        if (row.date) {
            const toolkit::FontId date_font = regular(12.5f);
            const ImVec2 ds = ui::text_size(ctx, *row.date, date_font);
            ui::paint_text(ctx, draw, ImVec2(top.x + width - 18 - ds.x, cy - ds.y / 2), *row.date, date_font,
                           style::text_dim);
        }
        ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 40));
        ImGui::Dummy(ImVec2(width, 0));
        // Notes are looked up only inside an open row, so an older version is not requested from
        // here until the user opens it.
        if (open) draw_row_body(view, ctx, entry, width, row, actions);
        ImGui::PopID();
    }
}

// ---- The popup's pieces ---------------------------------------------------------------------

// A plain text button, 40 px tall, lit when hovered.
bool text_button(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font)
{
    const ImVec2 ts = ui::text_size(ctx, text, font);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const std::string id = fmt::format("{}##text-button", text);
    const bool clicked = ImGui::InvisibleButton(id.c_str(), ImVec2(ts.x + 32, 40));
    const float h = ctx.animate_bool(ImGui::GetItemID(), ImGui::IsItemHovered(), 0.1f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (h > 0) draw->AddRectFilled(p, ImVec2(p.x + ts.x + 32, p.y + 40), style::blend(style::dialog, style::hover, h), 8);
    ui::paint_text(ctx, draw, ImVec2(p.x + 16, p.y + (40 - ts.y) / 2), text, font, style::text);
    return clicked;
}

void draw_popup_buttons(const toolkit::Context& ctx, float width, const patchnotes::NotesPopup& popup, bool page_open,
                        ui::Actions& actions)
{
    const ImVec2 row = ImGui::GetCursorScreenPos();
    // The buttons are laid out from the right edge, so the width has to be known before drawing:
    // the text plus 32 px, at least 120. The 120 is also passed to colored_button, so change the
    // two together.
    const float got_it = std::max(120.f, ui::text_size(ctx, "Got it", ui::semibold_font(15)).x + 32);
    float x = row.x + width - got_it;
    ImGui::SetCursorScreenPos(ImVec2(x, row.y));
    if (ui::colored_button(ctx, "Got it", style::accent, 120, 40, 15).clicked)
        actions.push_back(ui::UiAction::PatchNotes{});
    // Not needed when the game's page is already open. The step to the left is a 4 px gap plus the
    // width text_button gives itself, its text and 32 px.
    if (!page_open) {
        const toolkit::FontId font = ui::semibold_font(15);
        x -= 4 + ui::text_size(ctx, "All patch notes", font).x + 32;
        ImGui::SetCursorScreenPos(ImVec2(x, row.y));
        if (text_button(ctx, "All patch notes", font))
            actions.push_back(ui::UiAction::PatchNotes{PatchNotesAction{popup.app}});
    }
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 40));
    ImGui::Dummy(ImVec2(width, 0));
}

void draw_popup_body(const toolkit::Context& ctx, float width, const patchnotes::NotesPopup& popup, float notes_height,
                     bool page_open, ui::Actions& actions)
{
    ImGui::BeginGroup();
    whats_new::patch_notes_header(ctx, width, popup.name, popup.notes.version, actions);
    std::vector<std::string> parts{fmt::format("{} just updated", popup.name)};
    if (popup.notes.date) parts.push_back(*popup.notes.date);
    parts.emplace_back(origin_text(popup.notes.origin));
    text_line(ctx, joined(parts), regular(13), style::text_dim);
    space(14);
    rule(width);
    const auto parsed = parsed_blocks(ctx, popup.notes.text);
    // The child grows with its content up to notes_height and scrolls beyond that, so the buttons
    // below stay in view for long notes.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, std::max(notes_height, 1.f)));
    if (ImGui::BeginChild("notes", ImVec2(width, 0), ImGuiChildFlags_AutoResizeY)) {
        whats_new::patch_notes_section(ctx, *parsed, actions);
        whats_new::scroll_fades(style::dialog, 32);
    }
    // ImGui wants EndChild even when BeginChild returned false, which is why it stands outside the
    // condition.
    ImGui::EndChild();
    rule(width);
    space(18);
    draw_popup_buttons(ctx, width, popup, page_open, actions);
    ImGui::EndGroup();
}

toolkit::Id popup_name_slot() { return toolkit::make_id("patch-notes-popup"); }

} // namespace

// ---- Tag and card ---------------------------------------------------------------------------

void draw_tag(const toolkit::Context& ctx, std::string_view text, ImU32 color)
{
    const toolkit::FontId font = ui::semibold_font(11);
    const ImVec2 ts = ui::text_size(ctx, text, font);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 size(ts.x + 12, ts.y + 4);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(p, ImVec2(p.x + size.x, p.y + size.y), style::blend(style::transparent, color, 0.22f), size.y / 2);
    ui::paint_text(ctx, draw, ImVec2(p.x + 6, p.y + 2), text, font, style::blend(color, style::text, 0.4f));
    ImGui::Dummy(size);
}

void draw_card(const toolkit::Context& ctx, std::string_view key, const patchnotes::NotesState& state,
               float collapsed_height, ui::Actions& actions)
{
    using Kind = patchnotes::NotesState::Kind;
    // Checked before missing notes, because a loading state without notes would otherwise be
    // announced as having none.
    if (state.kind == Kind::Loading) {
        space(10);
        const toolkit::FontId font = regular(14);
        const char* text = "Loading patch notes…";
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const float row = std::max(ui::text_size(ctx, text, font).y, 16.f);
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + (row - 16) / 2));
        ui::spinner(ctx, 16, style::text_secondary);
        ui::paint_text(ctx, ImGui::GetWindowDrawList(),
                       ImVec2(p.x + 26, p.y + (row - ui::text_size(ctx, text, font).y) / 2), text, font,
                       style::text_secondary);
        ImGui::SetCursorScreenPos(p);
        ImGui::Dummy(ImVec2(1, row));
        return;
    }
    if (state.kind == Kind::Failed || !state.notes) {
        space(8);
        text_line(ctx, state.kind == Kind::Failed ? "Couldn't load the patch notes." : "No patch notes for this version.",
                  regular(14), style::text_dim);
        return;
    }

    ImGui::PushID("patch-notes-card");
    // Passed as a range since a string_view need not end in a null. Both ways out below this point
    // have to undo the style variable and the two ids.
    ImGui::PushID(key.data(), key.data() + key.size());
    const toolkit::Id expanded_id = ImGui::GetID("expanded");
    bool& expanded = ctx.memory().temp_or<bool>(expanded_id, false);
    const auto parsed = parsed_blocks(ctx, state.notes->text);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    if (expanded) {
        whats_new::blocks(ctx, std::nullopt, *parsed, actions);
    } else {
        // Collapsed, the blocks are still laid out in full under a clip rectangle, and the group
        // around them gives the true height, which decides whether a toggle is needed.
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        const ImVec2 p = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        const ImVec2 saved_max = window->DC.CursorMaxPos;
        ImGui::PushClipRect(p, ImVec2(p.x + width, p.y + collapsed_height), true);
        ImGui::BeginGroup();
        whats_new::blocks(ctx, std::nullopt, *parsed, actions);
        ImGui::EndGroup();
        ImGui::PopClipRect();
        const float content = ImGui::GetItemRectSize().y;
        // What lies below the area does not count toward the window's content.
        window->DC.CursorMaxPos = saved_max;
        // Takes the smaller height, so short notes leave no blank space. Notes 120 px high in a
        // limit of 210 take 120 and return without a toggle; 500 px are cut to 210, fade over the
        // last 48 and get "Show more".
        const float area = std::min(content, collapsed_height);
        ImGui::SetCursorScreenPos(p);
        ImGui::Dummy(ImVec2(width, area));
        // One pixel of tolerance keeps a rounding excess, such as 210.6 against 210, from bringing
        // up the fade and the toggle.
        if (content <= area + 1) {
            ImGui::PopStyleVar();
            ImGui::PopID();
            ImGui::PopID();
            return;
        }
        // Fades into the panel colour, the fill of the frames that hold the cards, so a card on
        // another background would show a band.
        ui::vertical_gradient(ImGui::GetWindowDrawList(), {ImVec2(p.x, p.y + area - 48), ImVec2(p.x + width, p.y + area)},
                              ui::style::with_alpha(style::panel, 0), style::panel);
    }
    space(6);
    // The content is already drawn at this point, so a click shows from the next frame on.
    if (text_link(ctx, expanded ? "Show less" : "Show more", "toggle", ui::semibold_font(12.5f),
                  style::blend(style::accent, style::text, 0.25f)))
        expanded = !expanded;
    ImGui::PopStyleVar();
    ImGui::PopID();
    ImGui::PopID();
}

// ---- The game page's section ----------------------------------------------------------------

void draw_section(const View& view, const toolkit::Context& ctx, std::size_t index, ui::Actions& actions)
{
    if (index >= view.core.apps.size()) return;
    const launcher::LibraryEntry& entry = view.core.apps[index];
    std::vector<patchnotes::VersionRow> fetched;
    patchnotes::KnownData known = patchnotes::known_data(view.store, view.core.gitlab_access, entry.app.id);
    if (known.due) actions.push_back(ui::UiAction::LoadPatchNotes{entry.app.id, std::nullopt});
    // Without access and without stored data, the section is left out. With access the code goes
    // on with an empty list, and version_rows may still give rows for the newest and installed
    // versions.
    if (known.data) fetched = std::move(known.data->versions);
    else if (!view.core.gitlab_access) return;
    const std::optional<std::string> newest = entry.newest ? std::optional(entry.newest->version) : std::nullopt;
    const std::optional<std::string> installed = installed_version(view, entry.app.id);
    const std::vector<patchnotes::VersionRow> rows = patchnotes::version_rows(std::move(fetched), newest, installed);
    if (rows.empty()) return;

    ImGui::PushID("patch-notes");
    ImGui::PushID(entry.app.id.c_str());
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    const float width = std::min(ImGui::GetContentRegionAvail().x, 760.f);
    ImGui::BeginGroup();
    space(28);
    draw_section_header(ctx, rows.size());
    space(8);
    draw_latest_card(view, ctx, entry, width, rows.front(), newest, installed, actions);

    if (rows.size() > 1) {
        const std::vector<patchnotes::VersionRow> older(rows.begin() + 1, rows.end());
        bool& show_all = ctx.memory().temp_or<bool>(ImGui::GetID("show-all"), false);
        space(14);
        text_line(ctx, "Earlier versions", ui::semibold_font(14), style::text_secondary);
        space(6);
        // Reads as (show_all or at most 4) ? all : 4. Seven older versions show 4 and the button
        // offers 3 more; with 5 it offers "1 older version" in the singular.
        const std::size_t shown = show_all || older.size() <= 4 ? older.size() : 4;
        Frame frame(width, ImVec2(0, 0));
        draw_earlier_rows(view, ctx, entry, width, std::vector(older.begin(), older.begin() + shown), installed, actions);
        frame.end(style::panel, 10);
        if (older.size() > 4) {
            space(8);
            const std::size_t hidden = older.size() - shown;
            const std::string label = show_all ? std::string("Show fewer versions")
                                      : hidden == 1 ? std::string("Show 1 older version")
                                                    : fmt::format("Show {} older versions", hidden);
            if (ui::secondary_button(ctx, label).clicked) show_all = !show_all;
        }
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::PopID();
    ImGui::PopID();
}

// ---- The update popup -----------------------------------------------------------------------

void draw_popup(const View& view, std::optional<std::size_t> selected, const whatsnew::WhatsNewState& whats_new,
                const toolkit::Context& ctx, ui::Actions& actions)
{
    if (!view.core.library.is<ui::LibraryState::Ready>()) return;
    const CatalogApp* open_app = selected && *selected < view.core.apps.size() ? &view.core.apps[*selected].app : nullptr;

    toolkit::Memory& memory = ctx.memory();
    const std::string* last = memory.temp<std::string>(popup_name_slot());
    const std::optional<patchnotes::NotesPopup>& popup = view.store.popup;
    // Waits until the other modal's state is idle, so the two are not shown together; the popup
    // stays in the store meanwhile.
    const bool shown = whats_new.shown.idle() && popup;
    const std::string name = shown ? "##patch-notes-popup/" + popup->app : std::string();
    // The modal remembered from an earlier frame is dropped once the popup is gone, held back or
    // belongs to another app, whose id is part of the name. The slot is removed last because last
    // points into it.
    if (last && *last != name) {
        whats_new::forget_modal(*last);
        memory.remove_temp<std::string>(popup_name_slot());
    }
    if (!shown) return;
    memory.set_temp(popup_name_slot(), name);

    const ImVec2 screen = ImGui::GetMainViewport()->Size;
    const float width = whats_new::content_width(screen.x);
    whats_new::Modal modal(name, width);
    if (!modal.open()) return;
    // Marks where the body's actions begin, so those pushed earlier in the frame are not taken for
    // an answer.
    const std::size_t before = actions.size();
    const bool page_open = open_app && open_app->id == popup->app;
    draw_popup_body(ctx, width, *popup, whats_new::list_height_limit(screen.y), page_open, actions);
    // An opened link keeps the popup; anything else the body pushed answers it.
    bool answered = false;
    for (std::size_t i = before; i < actions.size(); ++i) answered = answered || !actions[i].is<ui::UiAction::OpenLink>();
    // Dismissing the window counts as an answer with no app, like "Got it". It is not pushed when
    // the body has answered, so a click on "Got it" is not answered twice.
    if (!answered && modal.dismissed()) actions.push_back(ui::UiAction::PatchNotes{});
    if (answered || modal.dismissed()) modal.close();
}

// ---- Hover notes ----------------------------------------------------------------------------

void show_hover_notes(const View& view, const toolkit::Context& ctx, const launcher::LibraryEntry& entry,
                      const ui::Response& card, toolkit::Rect rect, ui::Actions& actions)
{
    if (!card.hovered || !entry.newest) return;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // ImGui reports an impossible position when there is no mouse, which the rectangle test should
    // not see.
    if (!ImGui::IsMousePosValid(&mouse)) return;
    // The rectangle is tested as well as card.hovered, with 3 px of slack on each side, so
    // hovering a part of the card outside it shows no tooltip.
    const toolkit::Rect grown{ImVec2(rect.min.x - 3, rect.min.y - 3), ImVec2(rect.max.x + 3, rect.max.y + 3)};
    if (!grown.contains(mouse)) return;
    const std::string& version = entry.newest->version;
    const patchnotes::NotesState state = known_notes(view, entry.app.id, version, actions);

    const float padding = ImGui::GetStyle().WindowPadding.x;
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(340, FLT_MAX));
    // Nothing has been pushed yet, so returning here needs no clean-up; EndTooltip belongs only to
    // a successful begin.
    if (!ImGui::BeginTooltip()) return;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    // Wraps at the inner width, the 340 px limit less the padding on both sides: 324 px with a
    // padding of 8.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 340 - 2 * padding);
    text_line(ctx, fmt::format("Update to {}", version), ui::semibold_font(14), style::text);
    // Failed or missing notes add nothing, leaving the heading alone.
    if (state.kind == patchnotes::NotesState::Kind::Loading) {
        text_line(ctx, "Loading patch notes…", regular(12.5f), style::text_dim);
    } else if (state.kind == patchnotes::NotesState::Kind::Ready && state.notes) {
        const std::string lines = patchnotes::bullet_lines(*state.notes, 5);
        if (!lines.empty()) {
            space(4);
            wrapped_text(ctx, lines, regular(13), style::text_secondary);
        }
    }
    ImGui::PopTextWrapPos();
    ImGui::PopStyleVar();
    ImGui::EndTooltip();
}

} // namespace patch_notes
