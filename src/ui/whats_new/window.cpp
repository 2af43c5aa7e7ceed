/*
 * Draws release notes held as Markdown blocks, both in the What's new dialog and as pieces for a
 * patch-notes popup. In the dialog, control runs from window through draw_body and release to
 * blocks, which picks a font by block kind and hands the inline runs to block; that one measures,
 * wraps and paints them and handles their links. Block heights and the link under the pointer are
 * kept in the context's memory under derived ids, so one frame can use what the last one found.
 * Clicks and dismissals leave as entries in the action list.
 */
#include "ui/whats_new/window.hpp"

// Sections: text layout of inline runs; blocks; releases and the window; popup pieces.

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include <fmt/format.h>
#include <imgui_internal.h>

#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/memory.hpp"
#include "ui/whats_new/modal.hpp"
#include "util/text.hpp"

namespace whats_new {
namespace {

namespace style = ui::style;

constexpr float kItalicSlant = 0.2f; // horizontal shift per pixel above the baseline

toolkit::FontId regular(float size) { return toolkit::FontId{toolkit::proportional, size}; }

// ---- Text layout of inline runs -------------------------------------------------------------

struct RunLook {
    toolkit::FontId font;
    ImU32 color = 0;
};

RunLook run_look(const markdown::Span& run, toolkit::FontId base_font, ImU32 base_color)
{
    RunLook look{base_font, base_color};
    // Code wins over bold and is set 1.5 px smaller, so 14 px text gets 12.5 px code. A link
    // changes only the colour and keeps the font chosen here. Italic has no font of its own; block
    // slants the glyphs after drawing them.
    if (run.code) look = {toolkit::FontId{toolkit::monospace, base_font.size - 1.5f}, style::text};
    else if (run.bold) look = {ui::bold_font(base_font.size), style::text};
    if (run.link) look.color = style::accent;
    return look;
}

// A piece of one run placed on one line.
struct Piece {
    std::size_t run = 0;
    std::size_t begin = 0; // byte range in the run's text
    std::size_t end = 0;
    int line = 0;
    // Measured from the left edge of the block, not of the screen.
    float x = 0;
    float width = 0;
};

// A stretch of one kind within a single run, as a byte range of that run's text. Two word tokens
// in a row mean that a word goes on into the next run.
struct Token {
    std::size_t run = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
    enum class Kind { word, space, newline } kind = Kind::word;
    float width = 0;
};

// Testing single bytes is enough: in UTF-8 these values never occur inside a longer character, so
// a cut here cannot split one. A non-breaking space counts as part of a word.
bool is_space_byte(char c) { return c == ' ' || c == '\t' || c == '\r'; }

float measure(const toolkit::ResolvedFont& font, std::string_view text)
{
    // A run without a font or text takes no room on the line.
    if (!font.font || text.empty()) return 0;
    return font.font->CalcTextSizeA(font.size, FLT_MAX, 0.f, text.data(), text.data() + text.size()).x;
}

std::vector<Token> tokens(const std::vector<markdown::Span>& runs, const std::vector<toolkit::ResolvedFont>& fonts)
{
    std::vector<Token> out;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::string& text = runs[r].text;
        std::size_t i = 0;
        while (i < text.size()) {
            // "Fix  a\nb" gives word 0-3, space 3-5, word 5-6, newline 6-7 and word 7-8. Each
            // newline is a token of its own, so two in a row leave an empty line. Every branch
            // moves the end by at least one byte, which keeps the loop going forward.
            Token t{r, i, i, Token::Kind::word, 0};
            if (text[i] == '\n') {
                t.kind = Token::Kind::newline;
                t.end = i + 1;
            } else if (is_space_byte(text[i])) {
                t.kind = Token::Kind::space;
                while (t.end < text.size() && is_space_byte(text[t.end])) ++t.end;
            } else {
                while (t.end < text.size() && text[t.end] != '\n' && !is_space_byte(text[t.end])) ++t.end;
            }
            // Fonts are looked up by run number, so the caller must pass one per run, in the same
            // order.
            t.width = measure(fonts[r], std::string_view(text).substr(t.begin, t.end - t.begin));
            i = t.end;
            out.push_back(t);
        }
    }
    return out;
}

struct Layout {
    std::vector<Piece> pieces;
    // Starts at 1, and lay_out keeps it there for an empty list, so empty text still takes the
    // height of one line.
    int lines = 1;
};

// Words wrap as wholes; a word made of several runs ("**Fast**er") wraps as one. A word wider
// than the line breaks between characters.
Layout lay_out(const std::vector<markdown::Span>& runs, const std::vector<toolkit::ResolvedFont>& fonts, float width)
{
    Layout layout;
    const std::vector<Token> all = tokens(runs, fonts);
    int line = 0;
    float x = 0;
    auto new_line = [&] {
        ++line;
        x = 0;
    };
    std::size_t i = 0;
    while (i < all.size()) {
        const Token& t = all[i];
        if (t.kind == Token::Kind::newline) {
            new_line();
            ++i;
            continue;
        }
        if (t.kind == Token::Kind::space) {
            // Spaces at the start of a line are dropped, so wrapped lines begin flush left.
            // Elsewhere a space may run past the width; the next word then wraps.
            if (x > 0) {
                layout.pieces.push_back({t.run, t.begin, t.end, line, x, t.width});
                x += t.width;
            }
            ++i;
            continue;
        }
        // Gathers the word tokens up to the next space or newline. With "Fast" 30 wide and "er" 12
        // wide, at x 70 of 100, "Fast" alone would fit, but 70 + 42 does not, so both move to the
        // next line.
        std::size_t group_end = i;
        float group_width = 0;
        while (group_end < all.size() && all[group_end].kind == Token::Kind::word) group_width += all[group_end++].width;
        // Without the test for x > 0, a word wider than the line would leave an empty line above
        // itself.
        if (x > 0 && x + group_width > width) new_line();
        for (; i < group_end; ++i) {
            const Token& w = all[i];
            // Each token of a group that fits passes here. In a group wider than the line, tokens
            // are still placed whole as long as they fit, and only the others are broken up.
            if (x + w.width <= width) {
                layout.pieces.push_back({w.run, w.begin, w.end, line, x, w.width});
                x += w.width;
                continue;
            }
            // Character by character: as many as fit, at least one per line.
            const std::string& text = runs[w.run].text;
            std::size_t start = w.begin;
            float start_x = x;
            std::size_t pos = w.begin;
            while (pos < w.end) {
                std::size_t next = pos;
                util::decode_utf8(text, next);
                // Whatever the decoder makes of malformed bytes, the step is at least one byte and
                // never leaves the token, so the loop ends.
                next = std::clamp(next, pos + 1, w.end);
                const float cw = measure(fonts[w.run], std::string_view(text).substr(pos, next - pos));
                // With a width of 50 and characters of 20, two bring x to 40; the third would
                // reach 60, so the two are stored as a piece and the third opens the next line. A
                // character wider than the line stays alone on it, since x is 0 there.
                if (x + cw > width && x > 0) {
                    // Nothing is stored when the token's very first character already fails to fit
                    // behind earlier text.
                    if (pos > start) layout.pieces.push_back({w.run, start, pos, line, start_x, x - start_x});
                    new_line();
                    start = pos;
                    start_x = 0;
                }
                x += cw;
                pos = next;
            }
            // Stores the rest of the token; x stays behind it, so the next token continues on the
            // same line.
            if (pos > start) layout.pieces.push_back({w.run, start, pos, line, start_x, x - start_x});
        }
    }
    layout.lines = line + 1;
    // One draw per stretch of a run on a line, not one per word.
    std::vector<Piece> merged;
    for (const Piece& piece : layout.pieces) {
        if (!merged.empty()) {
            Piece& last = merged.back();
            // "fix", " " and "it" of one run on one line become a single piece 0-6. The byte
            // ranges must touch, because block draws a piece as one unbroken range of the run's
            // text.
            if (last.run == piece.run && last.line == piece.line && last.end == piece.begin) {
                last.end = piece.end;
                last.width = piece.x + piece.width - last.x;
                continue;
            }
        }
        merged.push_back(piece);
    }
    layout.pieces = std::move(merged);
    return layout;
}

// The first run of the stretch of neighbouring runs that share one link address.
std::vector<std::size_t> link_groups(const std::vector<markdown::Span>& runs)
{
    // Runs linked to A, A, nothing, A give 0, 0, 2, 3. Plain text between two links to the same
    // address keeps them apart, so pointing at one does not underline the other.
    std::vector<std::size_t> group(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r)
        group[r] = r > 0 && runs[r].link && runs[r - 1].link == runs[r].link ? group[r - 1] : r;
    return group;
}

void slant(ImDrawList* list, int from, float baseline)
{
    // Shifts the vertices added since `from`, leaving earlier text alone. A point 10 px above the
    // baseline moves 2 px right, and one below it moves left.
    for (int v = from; v < list->VtxBuffer.Size; ++v) {
        ImDrawVert& vert = list->VtxBuffer[v];
        vert.pos.x += (baseline - vert.pos.y) * kItalicSlant;
    }
}

// ---- Shared little pieces -------------------------------------------------------------------

void space(float height)
{
    // The gap is exact only while ItemSpacing is zero, which blocks, draw_body and
    // patch_notes_section push before calling this.
    if (height > 0) ImGui::Dummy(ImVec2(0, height));
}

void rule(float width)
{
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + width, p.y + 1), style::outline);
    // Painting into the draw list does not move the cursor; the dummy claims the row.
    ImGui::Dummy(ImVec2(width, 1));
}

// A line of text at the cursor, taking its own height.
void text_line(const toolkit::Context& ctx, std::string_view text, toolkit::FontId font, ImU32 color)
{
    ImVec2 size = ui::text_size(ctx, text, font);
    ImVec2 p = ImGui::GetCursorScreenPos();
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), p, text, font, color);
    ImGui::Dummy(ImVec2(size.x, size.y));
}

// The header row of a dialog: a title at the left, vertically centred in `height`, and the
// close button at the right end. True when the button was clicked.
bool dialog_header(const toolkit::Context& ctx, float width, std::string_view title)
{
    constexpr float height = 36;
    const toolkit::FontId font = ui::bold_font(20);
    ImVec2 p = ImGui::GetCursorScreenPos();
    // Of a width of 560 the title gets 516, which leaves an 8 px gap before the 36 px kept for the
    // close button.
    const std::string shown = ui::fit_text(ctx, title, font, std::max(width - 44, 0.f));
    ImVec2 ts = ui::text_size(ctx, shown, font);
    ui::paint_text(ctx, ImGui::GetWindowDrawList(), ImVec2(p.x, p.y + (height - ts.y) / 2), shown, font, style::text);
    ImGui::SetCursorScreenPos(ImVec2(p.x + width - 36, p.y));
    const bool clicked = ui::icon_button(ctx, "×", "Close").clicked;
    // The cursor returns to the left edge at a fixed height, whatever the button took. The empty
    // item after it makes ImGui count the move in the size of the enclosing group.
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + height));
    ImGui::Dummy(ImVec2(width, 0));
    return clicked;
}

// "Loading release notes…" and the like, between 28 px above and below.
void status_text(const toolkit::Context& ctx, std::string_view text, bool with_spinner)
{
    space(28);
    const toolkit::FontId font = regular(14);
    if (with_spinner) {
        ImVec2 p = ImGui::GetCursorScreenPos();
        // The row is as high as the taller of text and spinner, and both are centred in it: beside
        // text 20 px high, the 16 px spinner starts 2 px down.
        const float row = std::max(ui::text_size(ctx, text, font).y, 16.f);
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + (row - 16) / 2));
        ui::spinner(ctx, 16, style::text_secondary);
        ImGui::SetCursorScreenPos(ImVec2(p.x + 16 + 10, p.y + (row - ui::text_size(ctx, text, font).y) / 2));
        text_line(ctx, text, font, style::text_secondary);
        ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + row));
        ImGui::Dummy(ImVec2(0, 0));
    } else {
        text_line(ctx, text, font, style::text_secondary);
    }
    space(28);
}

} // namespace

// ---- Inline runs ----------------------------------------------------------------------------

void block(const toolkit::Context& ctx, toolkit::Id id, const std::vector<markdown::Span>& runs,
           toolkit::FontId base_font, ImU32 base_color, ui::Actions& actions)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.f);
    // 14 px text gives lines of 21 px; blocks relies on that figure when it places bullets.
    const float line_height = 1.5f * base_font.size;

    std::vector<RunLook> looks;
    std::vector<toolkit::ResolvedFont> fonts;
    bool has_link = false;
    for (const markdown::Span& run : runs) {
        looks.push_back(run_look(run, base_font, base_color));
        fonts.push_back(ctx.fonts().resolve(looks.back().font));
        has_link = has_link || run.link.has_value();
    }
    const Layout layout = lay_out(runs, fonts, width);

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImRect bb(origin, ImVec2(origin.x + width, origin.y + layout.lines * line_height));
    // The height is claimed before the clipping test, so a block that is clipped away still pushes
    // the next one down. An id of 0 registers text without links as an item that cannot be
    // interacted with.
    ImGui::ItemSize(bb.GetSize());
    if (!ImGui::ItemAdd(bb, has_link ? id : 0)) return;

    bool hovered = false;
    bool held = false;
    bool pressed = false;
    // One button covers the whole block. Which link a click means is worked out from the pieces
    // below.
    if (has_link) pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);

    // The run under the pointer, when it carries a link.
    const std::vector<std::size_t> groups = link_groups(runs);
    std::optional<std::size_t> pointed;
    if (hovered) {
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        const int line = static_cast<int>(std::floor((mouse.y - origin.y) / line_height));
        for (const Piece& piece : layout.pieces) {
            if (piece.line != line || mouse.x < origin.x + piece.x || mouse.x >= origin.x + piece.x + piece.width)
                continue;
            if (runs[piece.run].link) pointed = groups[piece.run];
            break;
        }
    }

    toolkit::Memory& memory = ctx.memory();
    // The group stored when this block was last drawn. Its value is copied out below, since the
    // memory entry is replaced or removed before the function ends.
    const std::size_t* marked = memory.temp<std::size_t>(id);
    // Plain values: g++ 12 warns falsely about comparing two optionals here.
    const bool has_mark = marked != nullptr;
    const std::size_t mark = has_mark ? *marked : 0;

    // Baselines line up across fonts: the base font's line box is centred in the line height.
    const toolkit::ResolvedFont base = ctx.fonts().resolve(base_font);
    // Font metrics are given for the size the font was loaded at: an ascent of 12 at 16 px becomes
    // 10.5 at 14 px. ImGui's descent is negative, hence the subtraction further down. A missing
    // font falls back to 0.8 and 0.2 of the size.
    auto ascent = [](const toolkit::ResolvedFont& f) {
        return f.font ? f.font->Ascent * f.size / f.font->FontSize : f.size * 0.8f;
    };
    auto descent = [](const toolkit::ResolvedFont& f) {
        return f.font ? f.font->Descent * f.size / f.font->FontSize : -f.size * 0.2f;
    };
    const float base_ascent = ascent(base);
    // With a line of 21, an ascent of 11 and a descent of -3, the spare 7 px are halved and the
    // baseline lies 14.5 px below the top of the line.
    const float baseline_offset = (line_height - (base_ascent - descent(base))) / 2 + base_ascent;

    ImDrawList* list = window->DrawList;
    for (const Piece& piece : layout.pieces) {
        const toolkit::ResolvedFont& font = fonts[piece.run];
        const markdown::Span& run = runs[piece.run];
        const float baseline = origin.y + piece.line * line_height + baseline_offset;
        // AddText places text by its top edge, so each font goes up by its own ascent. Smaller
        // code text therefore shares the baseline of its neighbours.
        const ImVec2 pos(origin.x + piece.x, baseline - ascent(font));
        const char* begin = run.text.data() + piece.begin;
        // Has to be read before the text is added, so that slant touches this piece only.
        const int first_vertex = list->VtxBuffer.Size;
        if (font.font) list->AddText(font.font, font.size, pos, looks[piece.run].color, begin, run.text.data() + piece.end);
        if (run.italic) slant(list, first_vertex, baseline);
        // Comparing groups rather than runs underlines the whole link, even where it changes style
        // or wraps onto another line.
        if (run.link && has_mark && mark == groups[piece.run])
            list->AddRectFilled(ImVec2(pos.x, baseline + 1), ImVec2(pos.x + piece.width, baseline + 2), style::accent);
    }

    // The mark is rewritten whenever one is stored or a link is pointed at, so it follows the
    // pointer and is dropped once the pointer leaves.
    if (marked || pointed) {
        // The underline above was drawn from the old mark, so a changed mark needs one more frame
        // to show.
        if (has_mark != pointed.has_value() || (pointed && *pointed != mark)) ctx.request_repaint();
        if (pointed) memory.set_temp<std::size_t>(id, *pointed);
        else memory.remove_temp<std::size_t>(id);
    }
    if (!pointed) return;
    // The group number is the index of its first run, which carries the same address as the run
    // under the pointer.
    const std::string& address = *runs[*pointed].link;
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", address.c_str());
    if (pressed) open_link(address, actions);
}

// ---- Blocks ---------------------------------------------------------------------------------

float space_before(const std::vector<markdown::Block>& list, std::size_t index)
{
    // The order of the tests decides: a heading gets 16 whatever precedes it. Heading, paragraph,
    // bullet, bullet yields 10, 6, 10, 4.
    if (index == 0 || index >= list.size()) return 10;
    if (std::holds_alternative<markdown::Heading>(list[index])) return 16;
    const markdown::Block& previous = list[index - 1];
    if (std::holds_alternative<markdown::Bullet>(previous))
        return std::holds_alternative<markdown::Bullet>(list[index]) ? 4 : 10;
    if (std::holds_alternative<markdown::Heading>(previous)) return 6;
    return 10;
}

namespace {

// The heights the blocks of one list took when last drawn at one width. A block that lies wholly
// outside the clip rectangle takes its known height without being laid out again, so a long
// text costs a frame little more than the part of it on screen.
struct BlockHeights {
    std::uint64_t fingerprint = 0;
    float width = 0;
    std::vector<float> heights; // negative: not drawn yet
};

// What tells one list from another cheaply: its place, size and the shape of its blocks.
std::uint64_t fingerprint(const std::vector<markdown::Block>& list)
{
    // The address of the storage separates lists of equal shape. Each block adds its kind and the
    // byte length of its first run, not the text, and the multiplication makes the order count.
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(list.data()) * 1099511628211ull ^ list.size();
    for (const markdown::Block& b : list) {
        const std::size_t first = std::visit(
            [](const auto& v) -> std::size_t {
                // Block kinds with spans and the one with plain text are told apart at compile
                // time, by whether the member exists.
                if constexpr (requires { v.spans; }) return v.spans.empty() ? 0 : v.spans.front().text.size();
                else return v.text.size();
            },
            b);
        h = (h ^ (b.index() * 31 + first)) * 1099511628211ull;
    }
    return h;
}

} // namespace

void blocks(const toolkit::Context& ctx, std::optional<std::size_t> release, const std::vector<markdown::Block>& list,
            ui::Actions& actions)
{
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginGroup();
    // Lists without a release use the largest number, so their ids cannot meet those of release 0.
    const toolkit::Id seed =
        toolkit::make_id(ImGui::GetID("whats-new-block"), release ? static_cast<std::uint64_t>(*release) : UINT64_MAX);
    const float avail = ImGui::GetContentRegionAvail().x;
    BlockHeights& known = ctx.memory().temp_or<BlockHeights>(toolkit::make_id(seed, "heights"));
    const std::uint64_t print = fingerprint(list);
    // Wrapping depends on the width, so a resize voids every height just as a new list does.
    // Comparing the sizes also keeps heights[i] within range in the loop below.
    if (known.fingerprint != print || known.width != avail || known.heights.size() != list.size()) {
        known.fingerprint = print;
        known.width = avail;
        known.heights.assign(list.size(), -1.f);
    }
    const ImRect visible = ImGui::GetCurrentWindow()->ClipRect;
    for (std::size_t i = 0; i < list.size(); ++i) {
        space(space_before(list, i));
        const float top = ImGui::GetCursorScreenPos().y;
        // With the clip rectangle starting at y 0, a block of height 60 is skipped at top -100, as
        // it ends at -40, but drawn at top -50. The dummy takes the remembered height, so the
        // scroll range and later blocks stay where they were.
        if (const float h = known.heights[i]; h >= 0 && (top + h < visible.Min.y || top > visible.Max.y)) {
            ImGui::Dummy(ImVec2(std::max(avail, 1.f), h));
            continue;
        }
        const toolkit::Id id = toolkit::make_id(seed, static_cast<std::uint64_t>(i));
        std::visit(
            [&](const auto& b) {
                using B = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<B, markdown::Heading>) {
                    if (b.level <= 1) block(ctx, id, b.spans, ui::bold_font(17), style::text, actions);
                    else if (b.level == 2) block(ctx, id, b.spans, ui::semibold_font(15.5f), style::text, actions);
                    else block(ctx, id, b.spans, ui::semibold_font(14), style::text_secondary, actions);
                } else if constexpr (std::is_same_v<B, markdown::Paragraph>) {
                    block(ctx, id, b.spans, regular(14), style::text_secondary, actions);
                } else if constexpr (std::is_same_v<B, markdown::Bullet>) {
                    const int level = b.nested ? 1 : 0;
                    // The dot sits at half of the first 21 px line. Text starts 18 px in, or 36 px
                    // for a nested bullet, which gets a ring instead of a disc.
                    const ImVec2 p = ImGui::GetCursorScreenPos();
                    const float cell_x = p.x + level * 18 + 2;
                    ImDrawList* draw = ImGui::GetWindowDrawList();
                    if (level == 0) {
                        draw->AddCircleFilled(ImVec2(cell_x + 3 + 2.5f, p.y + 10.5f), 2.5f, style::text_secondary, 12);
                    } else {
                        draw->AddCircle(ImVec2(cell_x + 3 + 2.3f, p.y + 10.5f), 2.3f, style::text_dim, 12, 1);
                    }
                    ImGui::SetCursorScreenPos(ImVec2(cell_x + 16, p.y));
                    // The group yields the rectangle whose bottom is read next. The bullet takes
                    // at least one line of 21 px, and the cursor goes back to the left edge for
                    // the next block.
                    ImGui::BeginGroup();
                    block(ctx, id, b.spans, regular(14), style::text_secondary, actions);
                    ImGui::EndGroup();
                    const float bottom = std::max(ImGui::GetItemRectMax().y, p.y + 21);
                    ImGui::SetCursorScreenPos(ImVec2(p.x, bottom));
                    ImGui::Dummy(ImVec2(0, 0));
                } else {
                    const toolkit::ResolvedFont font = ctx.fonts().resolve({toolkit::monospace, 12.5f});
                    const ImVec2 p = ImGui::GetCursorScreenPos();
                    // At least 25, so that 1 px of wrap width is left after the 12 px padding on
                    // both sides; ImGui takes a wrap width of 0 as no wrapping at all.
                    const float width = std::max(ImGui::GetContentRegionAvail().x, 25.f);
                    const float wrap = width - 24;
                    const char* begin = b.text.data();
                    const char* end = begin + b.text.size();
                    // Measured with the same wrap width that is used for drawing, so the panel
                    // fits the text: 45 px of text makes a panel of 65.
                    const ImVec2 ts = font.font ? font.font->CalcTextSizeA(font.size, FLT_MAX, wrap, begin, end)
                                                : ImVec2(0, font.size);
                    const ImVec2 max(p.x + width, p.y + ts.y + 20);
                    ImDrawList* draw = ImGui::GetWindowDrawList();
                    draw->AddRectFilled(p, max, style::panel, 6);
                    const ImVec4 clip(p.x + 12, p.y, max.x - 12, max.y);
                    if (font.font && !b.text.empty())
                        draw->AddText(font.font, font.size, ImVec2(p.x + 12, p.y + 10), style::text_secondary, begin,
                                      end, wrap, &clip);
                    ImGui::Dummy(ImVec2(width, max.y - p.y));
                }
            },
            list[i]);
        // Taken from the cursor's movement, without the gap before the block, since the gap is
        // added afresh on every pass, skipped or not.
        known.heights[i] = ImGui::GetCursorScreenPos().y - top;
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// ---- Releases and the window ----------------------------------------------------------------

void release(const toolkit::Context& ctx, std::size_t position, const whatsnew::WhatsNewEntry& entry,
             ui::Actions& actions)
{
    // Gives each release its own id scope, so equal block numbers in two releases do not clash.
    ImGui::PushID(static_cast<int>(position));
    const float width = ImGui::GetContentRegionAvail().x;
    const toolkit::FontId version_font = ui::semibold_font(15);
    const toolkit::FontId date_font = regular(12.5f);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 vs = ui::text_size(ctx, entry.version, version_font);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    ui::paint_text(ctx, draw, p, entry.version, version_font, style::text);
    if (entry.date) {
        // The date is set flush right and centred on the height of the version text. Neither moves
        // the cursor; the dummy below claims the row for both.
        const ImVec2 ds = ui::text_size(ctx, *entry.date, date_font);
        ui::paint_text(ctx, draw, ImVec2(p.x + width - ds.x, p.y + (vs.y - ds.y) / 2), *entry.date, date_font,
                       style::text_dim);
    }
    ImGui::Dummy(ImVec2(width, vs.y));
    blocks(ctx, position, entry.notes, actions);
    ImGui::PopID();
}

void draw_body(const toolkit::Context& ctx, float width, const whatsnew::WhatsNewState& state, float body_height,
               ui::Actions& actions)
{
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::BeginGroup();
    // Collects the close button and "Got it", so the action is pushed once at the end.
    bool seen = dialog_header(ctx, width, "What's new in Ovra Launcher");
    text_line(ctx, fmt::format("You're on version {}.", state.launcher_version), regular(13), style::text_dim);
    space(14);
    rule(width);

    if (state.shown.loading()) {
        status_text(ctx, "Loading release notes…", true);
    } else if (state.shown.failed()) {
        status_text(ctx, "There are no release notes for this version.", false);
    } else if (const auto* entries = state.shown.value()) {
        // The list grows with its content up to body_height and scrolls beyond that. The minimum
        // of 1 keeps the upper bound positive.
        ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, std::max(body_height, 1.f)));
        if (ImGui::BeginChild("releases", ImVec2(width, 0), ImGuiChildFlags_AutoResizeY)) {
            // Each opening starts at the newest release, not where the last one was left.
            if (ImGui::IsWindowAppearing()) ImGui::SetScrollY(0);
            for (std::size_t i = 0; i < entries->size(); ++i) {
                if (i == 0) {
                    // Rules stand only between releases: three releases get two.
                    space(18);
                } else {
                    space(20);
                    rule(ImGui::GetContentRegionAvail().x);
                    space(18);
                }
                release(ctx, i, (*entries)[i], actions);
            }
            space(18);
            // Called last inside the child, so that the fades lie over the text and read this
            // child's scroll position.
            scroll_fades(style::dialog, 32);
        }
        // ImGui requires EndChild even when BeginChild returned false, so it stands outside the
        // test.
        ImGui::EndChild();
    }

    rule(width);
    space(18);
    const toolkit::FontId button_font = ui::semibold_font(15);
    const float button_width = std::max(120.f, ui::text_size(ctx, "Got it", button_font).x + 32);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(row.x + width - button_width, row.y));
    // The click comes first in the expression; with `seen` in front, the button would not be drawn
    // in the frame the close button is clicked.
    seen = ui::colored_button(ctx, "Got it", style::accent, 120, 40, 15).clicked || seen;
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + 40));
    ImGui::Dummy(ImVec2(width, 0));
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    if (seen) actions.push_back(ui::UiAction::WhatsNewSeen{});
}

void window(const whatsnew::WhatsNewState& state, const toolkit::Context& ctx, ui::Actions& actions)
{
    const std::string name = "##whats-new";
    // No Modal is built on this path, so a popup left on ImGui's stack has to be taken off by
    // name.
    if (state.shown.idle()) {
        forget_modal(name);
        return;
    }
    const ImVec2 screen = ImGui::GetMainViewport()->Size;
    // The limits follow the screen: 1000 px gives 560, 500 gives 396, and 200 gives the minimum of
    // 160. The 56 subtracted there matches the padding Modal adds.
    const float width = content_width(screen.x);
    Modal modal(name, width);
    if (!modal.open()) return;
    // Remembered so that the scan below looks only at what the body pushed, not at actions already
    // in the list.
    const std::size_t before = actions.size();
    draw_body(ctx, width, state, list_height_limit(screen.y), actions);
    // An opened link keeps the window; anything else the body pushed answers it.
    bool seen = false;
    for (std::size_t i = before; i < actions.size(); ++i) seen = seen || !actions[i].is<ui::UiAction::OpenLink>();
    // If the body has already answered, a dismissal in the same frame adds no second action. The
    // window closes either way, when `modal` goes out of scope.
    if (!seen && modal.dismissed()) actions.push_back(ui::UiAction::WhatsNewSeen{});
    if (seen || modal.dismissed()) modal.close();
}

// ---- Popup pieces ---------------------------------------------------------------------------

void patch_notes_header(const toolkit::Context& ctx, float width, std::string_view app_name, std::string_view version,
                        ui::Actions& actions)
{
    if (dialog_header(ctx, width, fmt::format("What's new in {} {}", app_name, version)))
        actions.push_back(ui::UiAction::PatchNotes{});
}

void patch_notes_section(const toolkit::Context& ctx, const std::vector<markdown::Block>& list, ui::Actions& actions)
{
    // The gaps above and below lie outside the spacing that blocks sets for itself, so it is
    // pushed here as well.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    space(8);
    // Lists passed without a release share one seed, so two of them in one window need different
    // ImGui ID scopes; otherwise they would share link ids and remembered heights.
    blocks(ctx, std::nullopt, list, actions);
    space(18);
    ImGui::PopStyleVar();
}

// ---- Pieces other pages reuse ---------------------------------------------------------------

float content_width(float screen_width) { return std::max(std::min(screen_width - 56 - 48, 560.f), 160.f); }

// A screen 900 high allows a list of 570; below 470 the minimum of 140 applies.
float list_height_limit(float screen_height) { return std::max(screen_height - 330, 140.f); }

bool open_link(std::string_view address, ui::Actions& actions)
{
    // Notes come from whoever can edit a release: only plain web and mail links reach the
    // browser, as one argument.
    if (!markdown::is_link_url(address)) return false;
    actions.push_back(ui::UiAction::OpenLink{std::string(address)});
    return true;
}

void scroll_fades(ImU32 fill, float band)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect area = window->InnerRect;
    // The same colour with zero alpha, so the band changes in opacity only and not in hue.
    const ImU32 clear = ui::style::with_alpha(fill, 0);
    ImDrawList* draw = window->DrawList;
    // False replaces the current clip rectangle instead of narrowing it, so the bands span the
    // whole inner area.
    draw->PushClipRect(area.Min, area.Max, false);
    // A fade appears only where more text is hidden: with 300 px to scroll, position 0 shows the
    // bottom band, 100 both and 300 the top one. Half a pixel of slack absorbs rounding.
    if (ImGui::GetScrollY() > 0.5f)
        ui::vertical_gradient(draw, {area.Min, ImVec2(area.Max.x, area.Min.y + band)}, fill, clear);
    if (ImGui::GetScrollMaxY() - ImGui::GetScrollY() > 0.5f)
        ui::vertical_gradient(draw, {ImVec2(area.Min.x, area.Max.y - band), area.Max}, clear, fill);
    draw->PopClipRect();
}

} // namespace whats_new
