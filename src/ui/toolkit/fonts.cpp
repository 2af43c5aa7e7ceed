// Fonts by family and size, baked into Dear ImGui's atlas between frames.
//
// [SECTION] index
//  - Link-time text hook
//  - Definitions
//  - Fonts: resolving, recording, rebuilding
//  - Font lookups on a worker
//  - Font pushes

#include "ui/toolkit/fonts.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include "ui/toolkit/context.hpp"
#include "ui/toolkit/font_files.hpp"

namespace toolkit {

using detail::find_covering;
using detail::read_font_file;
using detail::system_face;

namespace {

// What the atlas's UserData points at, so the text hook finds the Fonts that built it.
struct Hook {
    static constexpr std::uint64_t tag = 0x6f7672612d666e74ull;
    std::uint64_t magic = tag;
    Fonts* fonts = nullptr;
};

} // namespace

} // namespace toolkit

// ---- Link-time text hook ------------------------------------------------------------------
// Every text Dear ImGui draws (labels, buttons, inputs, tooltips) and every AddText of our own
// pages goes through ImDrawList::AddText. The link flags of ovra_ui_toolkit (--wrap) send those
// calls here first: the fonts learn which code points drawn text lacked, and headless tests get
// a log of every text with its place, colour and font. This file is always linked with the
// toolkit, because Context (context.cpp) owns a Fonts.

namespace toolkit::detail {
// Gives the code points of a text what Dear ImGui's tables give them (see leave_blocks_unbacked).
void settle_text(const ImFont& font, const char* begin, const char* end);
} // namespace toolkit::detail

extern "C" {
void __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
    ImDrawList* self, const ImFont* font, float size, const ImVec2& pos, ImU32 col, const char* begin, const char* end,
    float wrap_width, const ImVec4* clip);
void __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* self, const ImVec2& pos, ImU32 col,
                                                      const char* begin, const char* end);
ImVec2 __real__ZNK6ImFont13CalcTextSizeAEfffPKcS1_PS1_(const ImFont* self, float size, float max_width,
                                                      float wrap_width, const char* begin, const char* end,
                                                      const char** remaining);
const char* __real__ZNK6ImFont21CalcWordWrapPositionAEfPKcS1_f(const ImFont* self, float scale, const char* text,
                                                              const char* end, float wrap_width);
}

namespace {

void observe_text(ImDrawList* self, const ImFont* font, float size, const ImVec2& pos, ImU32 col, const char* begin,
                  const char* end, const ImVec4* clip)
{
    if ((col & IM_COL32_A_MASK) == 0 || !begin || !self || !self->_Data) return;
    if (!end) end = begin + std::strlen(begin);
    if (begin == end) return;
    if (!font) font = self->_Data->Font;
    if (size == 0.0f) size = self->_Data->FontSize;
    if (!font || !font->ContainerAtlas) return;
    toolkit::detail::settle_text(*font, begin, end);
    auto* hook = static_cast<const toolkit::Hook*>(font->ContainerAtlas->UserData);
    if (!hook || hook->magic != toolkit::Hook::tag || !hook->fonts) return;
    hook->fonts->note_text(font, begin, end);
    if (auto* log = hook->fonts->text_log()) {
        ImVec4 rect = self->_CmdHeader.ClipRect;
        if (clip) {
            rect.x = std::max(rect.x, clip->x);
            rect.y = std::max(rect.y, clip->y);
            rect.z = std::min(rect.z, clip->z);
            rect.w = std::min(rect.w, clip->w);
        }
        auto id = hook->fonts->font_id(font);
        log->push_back({std::string(begin, end), pos, col, id ? std::string(id->family) : std::string(), size, rect, self, font});
    }
}

} // namespace

extern "C" {
void __wrap__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(
    ImDrawList* self, const ImFont* font, float size, const ImVec2& pos, ImU32 col, const char* begin, const char* end,
    float wrap_width, const ImVec4* clip)
{
    observe_text(self, font, size, pos, col, begin, end, clip);
    __real__ZN10ImDrawList7AddTextEPK6ImFontfRK6ImVec2jPKcS7_fPK6ImVec4(self, font, size, pos, col, begin, end,
                                                                        wrap_width, clip);
}

void __wrap__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(ImDrawList* self, const ImVec2& pos, ImU32 col,
                                                      const char* begin, const char* end)
{
    observe_text(self, nullptr, 0.0f, pos, col, begin, end, nullptr);
    __real__ZN10ImDrawList7AddTextERK6ImVec2jPKcS4_(self, pos, col, begin, end);
}

// Text is measured before it is drawn (widget sizes, wrapping, ellipses): measured text gets its
// code points' advances first too.
ImVec2 __wrap__ZNK6ImFont13CalcTextSizeAEfffPKcS1_PS1_(const ImFont* self, float size, float max_width,
                                                      float wrap_width, const char* begin, const char* end,
                                                      const char** remaining)
{
    if (self && begin) toolkit::detail::settle_text(*self, begin, end ? end : begin + std::strlen(begin));
    return __real__ZNK6ImFont13CalcTextSizeAEfffPKcS1_PS1_(self, size, max_width, wrap_width, begin, end, remaining);
}

const char* __wrap__ZNK6ImFont21CalcWordWrapPositionAEfPKcS1_f(const ImFont* self, float scale, const char* text,
                                                              const char* end, float wrap_width)
{
    if (self && text && end) toolkit::detail::settle_text(*self, text, end);
    return __real__ZNK6ImFont21CalcWordWrapPositionAEfPKcS1_f(self, scale, text, end, wrap_width);
}
}

namespace toolkit {

namespace {

// Sizes above this are drawn for a few large letters (an app's initials over its placeholder art,
// 58 points and up): they bake the capitals and digits, and any other character only once text
// drew it at that size. All of ASCII at 150 and 220 points was more than half of big picture's
// atlas, and much of a build's time.
constexpr float large_text = 48;

// Sizes up to this draw names (people, apps, lobbies) in rows, cards and the dock.
constexpr float name_text = 17;

// The code points baked at every text size up to large_text: ASCII, the punctuation and the
// symbols the interface itself draws, and at the sizes of names Latin-1's letters (À to ÿ). U+FFFD,
// the stand-in for letters no face has, is baked only at the sizes whose text asked for it
// (Fonts::note_text). Anything else (other accented letters, other scripts, emoji) is baked once
// some text drew it: Latin-1 and Latin Extended-A, baked at every size as well, were more than half
// of each size's glyphs, in the atlas's memory and in the time of every build, the one before the
// first frame among them. Latin-1's letters alone at the sizes of names are a fifth of the first
// atlas's glyphs (a tenth of a megabyte of its texture, measured), and spare the rebuild of the
// whole atlas on the UI thread that the first name with an accent (a friend called Tomás) asked
// for as soon as the social server's replies were drawn: 25 to 40 ms, between the first frame
// and the one with the page's content.
void add_base(std::set<char32_t>& out, float size)
{
    auto range = [&](char32_t a, char32_t b) {
        for (char32_t c = a; c <= b; ++c) out.insert(c);
    };
    if (size > large_text) {
        // Initials and figures: capitals and digits up front, everything else once drawn.
        out.insert(U' ');
        out.insert(U'?'); // Dear ImGui's fallback glyph where U+FFFD is not baked
        range(U'0', U'9');
        range(U'A', U'Z');
        return;
    }
    range(0x20, 0x7E);
    out.insert(0x2026);
    if (size > 32) return; // headlines bake the rest once drawn
    if (size <= name_text) range(0xC0, 0xFF);
    for (char32_t c : {0xA0, 0xA7, 0xA9, 0xAE, 0xB0, 0xB1, 0xB6, 0xB7, 0xD7}) out.insert(c);
    range(0x2010, 0x2027);
    range(0x2030, 0x203A);
    range(0x2190, 0x2199);
    for (char32_t c : {0x20AC, 0x2122, 0x2212, 0x22EF, 0x2713, 0x2714, 0x2715, 0x2716, 0x2717, 0x25A0, 0x25B2,
                       0x25B6, 0x25BC, 0x25BE, 0x25C0, 0x25CF, 0x25CB, 0x25E6, 0x2605, 0x2606, 0x2661, 0x2665,
                       0x2699, 0x26A0, 0x2709, 0x23CE, 0x23F8, 0x23F9, 0x23F5, 0x23F7, 0x21BB, 0x27F3})
        out.insert(c);
}

// Pictographs (the emoji blocks from U+1F000 on) come from a fallback face whose design puts
// many of them well inside its em (Symbola's hand is 0.7 of it, so a 16 px thumb was drawn about
// 9 px high). Each one is baked from a size of its own so that its ink fills the em square of the
// family's first face, the way emoji sit in text, and centred on the line.
bool is_pictograph(char32_t c) { return c >= 0x1F000 && c <= 0x1FAFF; }

struct Placement {
    float size = 0;     // the size to bake the pictograph's face at
    float offset_y = 0; // moves the glyph so its ink is centred on the line
};

// Where the pictograph `c` of `face` goes among text of `primary` at `size` (as Dear ImGui's
// FreeType builder sizes faces: ascender minus descender is the size, whole pixels only).
std::optional<Placement> pictograph_placement(FT_Face primary, FT_Face face, char32_t c, float size)
{
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (glyph == 0 || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return std::nullopt;
    const FT_Glyph_Metrics& m = face->glyph->metrics; // font units
    const double ink = static_cast<double>(std::max(m.width, m.height));
    const double face_dim = static_cast<double>(face->ascender - face->descender);
    const double primary_dim = static_cast<double>(primary->ascender - primary->descender);
    if (ink <= 0 || face_dim <= 0 || primary_dim <= 0) return std::nullopt;
    const double em = size * primary->units_per_EM / primary_dim;
    const double baked = std::clamp(std::round(em * face_dim / ink), 1.0, std::ceil(static_cast<double>(size)) * 4);
    const double k = baked / face_dim; // pixels per font unit at the baked size
    const double baseline = std::ceil(std::trunc(size) * primary->ascender / primary_dim);
    const double top = baseline - static_cast<double>(m.horiBearingY) * k;
    const double bottom = top + static_cast<double>(m.height) * k;
    return Placement{static_cast<float>(baked), static_cast<float>(std::round(size / 2 - (top + bottom) / 2))};
}

// Dear ImGui finds a glyph through a table indexed by code point, as long as the font's largest
// one: U+FFFD, the stand-in for missing letters, makes it 65,534 entries of 8 bytes in a font
// that bakes it (half a megabyte) where the rest of the base set ends below U+2800. The stand-in stays the font's fallback glyph, which is what Dear ImGui draws for
// any code point past the end of the table, so leaving it out of the table draws the same.
void drop_fallback_from_index(ImFont& font)
{
    if (!font.FallbackGlyph || font.FallbackChar != IM_UNICODE_CODEPOINT_INVALID) return;
    int largest = -1;
    for (const ImFontGlyph& glyph : font.Glyphs)
        if (glyph.Codepoint != font.FallbackChar) largest = std::max(largest, static_cast<int>(glyph.Codepoint));
    if (largest < 0 || largest >= static_cast<int>(font.FallbackChar) || largest + 1 >= font.IndexLookup.Size) return;
    auto shrink = [&](auto& table) {
        std::remove_reference_t<decltype(table)> smaller;
        smaller.resize(largest + 1);
        std::memcpy(smaller.Data, table.Data, static_cast<std::size_t>(largest + 1) * sizeof(*table.Data));
        table.swap(smaller);
    };
    shrink(font.IndexAdvanceX);
    shrink(font.IndexLookup);
}

// Dear ImGui's two tables by code point (a glyph's index and its advance, four bytes each) run up to
// the font's largest code point, and most of that length is blocks the font has no glyph in:
// between Latin-1 and the punctuation at U+2010, between the interface's symbols and an emoji at
// U+1F600 (a megabyte a font that drew one). Every entry there says "no glyph" (-1) and the
// fallback's advance. Here the memory pages of such blocks are left for the system to back when
// they are first written: until then they read as zeros, index 0 and an advance of 0. Glyph 0 is
// made the fallback glyph, so a lookup there finds what Dear ImGui's own -1 finds; and a code
// point read from such a page gets Dear ImGui's own entries written back before any text with it
// is measured or drawn (settle_code_point, through the text hooks above).
constexpr int min_pages_to_leave = 2;

std::size_t page_size()
{
    static const std::size_t size = [] {
        const long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
    }();
    return size;
}

// The whole memory pages inside [begin, end): [first, last), empty when none is.
std::pair<std::uintptr_t, std::uintptr_t> whole_pages(std::uintptr_t begin, std::uintptr_t end)
{
    const std::size_t page = page_size();
    return {(begin + page - 1) & ~(page - 1), end & ~(page - 1)};
}

// A copy of `table` whose whole pages with no glyph (after `lookup`, the index table) are zeros the
// system has not backed yet.
template <class T>
T* copy_with_unbacked_blocks(const ImVector<T>& table, const ImVector<ImWchar>& lookup)
{
    static_assert(sizeof(T) == sizeof(ImWchar));
    const std::size_t bytes = static_cast<std::size_t>(table.Size) * sizeof(T);
    T* copy = static_cast<T*>(IM_ALLOC(bytes));
    const std::size_t page = page_size();
    const auto begin = reinterpret_cast<std::uintptr_t>(copy);
    const auto end = begin + bytes;
    const auto [first, last] = whole_pages(begin, end);
    auto copy_part = [&](std::uintptr_t from, std::uintptr_t to) {
        if (to > from) std::memcpy(reinterpret_cast<void*>(from), table.Data + (from - begin) / sizeof(T), to - from);
    };
    if (first >= last) {
        copy_part(begin, end);
        return copy;
    }
    copy_part(begin, first);
    for (std::uintptr_t at = first; at < last; at += page) {
        const std::size_t i0 = (at - begin) / sizeof(T), i1 = (at + page - begin) / sizeof(T);
        const bool glyphs = std::any_of(lookup.Data + i0, lookup.Data + i1, [](ImWchar i) { return i != (ImWchar)-1; });
        // The allocator may hand out memory written before: give such pages back, as zeros.
        if (glyphs) copy_part(at, at + page);
        else madvise(reinterpret_cast<void*>(at), page, MADV_DONTNEED);
    }
    copy_part(last, end);
    return copy;
}

template <class T>
void adopt(ImVector<T>& table, T* data)
{
    const int size = table.Size;
    table.clear();
    table.Data = data;
    table.Size = table.Capacity = size;
}

void leave_blocks_unbacked(ImFont& font)
{
    const std::size_t bytes = static_cast<std::size_t>(font.IndexLookup.Size) * sizeof(ImWchar);
    if (!font.FallbackGlyph || font.Glyphs.Size == 0 || font.IndexAdvanceX.Size != font.IndexLookup.Size ||
        bytes < (min_pages_to_leave + 2) * page_size())
        return;
    // The fallback glyph becomes glyph 0.
    const auto fallback = static_cast<int>(font.FallbackGlyph - font.Glyphs.Data);
    if (fallback != 0) {
        std::swap(font.Glyphs.Data[0], font.Glyphs.Data[fallback]);
        for (int i : {0, fallback}) {
            const auto c = static_cast<int>(font.Glyphs.Data[i].Codepoint);
            if (c < font.IndexLookup.Size) font.IndexLookup.Data[c] = static_cast<ImWchar>(i);
        }
        font.FallbackGlyph = &font.Glyphs.Data[0];
    }
    float* advances = copy_with_unbacked_blocks(font.IndexAdvanceX, font.IndexLookup);
    ImWchar* lookup = copy_with_unbacked_blocks(font.IndexLookup, font.IndexLookup);
    adopt(font.IndexAdvanceX, advances);
    adopt(font.IndexLookup, lookup);
}

// Dear ImGui's own entries for a code point the font has no glyph for, where an unbacked page
// reads 0 (any other font reads 0 only for glyph 0's own code point).
void settle_code_point(ImFont& font, unsigned int c)
{
    if (c >= static_cast<unsigned int>(font.IndexLookup.Size) || font.IndexLookup.Data[c] != 0) return;
    if (font.Glyphs.Size == 0 || font.Glyphs.Data[0].Codepoint == c) return;
    font.IndexLookup.Data[c] = (ImWchar)-1;
    font.IndexAdvanceX.Data[c] = font.FallbackAdvanceX;
}

// Lets go of the whole pages of a file's private, unwritten mapping: they stay in the page
// cache, and a read maps them again with the file's bytes.
void let_go_of_pages(std::span<unsigned char> bytes)
{
    const auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto [first, last] = whole_pages(at, at + bytes.size());
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// Dear ImGui's FreeType builder rasterises a face at whole pixel heights and gives the font that
// height as its size: a size asked at 11.5 points baked the very glyphs and metrics of 11 points,
// a second copy of that font (a lookup table, glyphs and atlas space each) drawn scaled by the
// same factor. Sizes are baked by the whole pixel the builder makes of them.
float quantize(float size)
{
    if (!std::isfinite(size)) return 14.f;
    return std::clamp(std::trunc(std::round(size * 2.f) / 2.f), 4.f, 256.f);
}

} // namespace

namespace detail {

void settle_text(const ImFont& font, const char* begin, const char* end)
{
    if (font.IndexLookup.Size <= 0x80) return;
    // The fonts are the atlas's, written only on the UI thread, like everything about them.
    auto& writable = const_cast<ImFont&>(font);
    for (const char* p = begin; p < end;) {
        if (static_cast<unsigned char>(*p) < 0x80) { // ASCII: always on a page with glyphs
            ++p;
            continue;
        }
        unsigned int c = 0;
        const int n = ImTextCharFromUtf8(&c, p, end);
        p += n > 0 ? n : 1;
        settle_code_point(writable, c);
    }
}

} // namespace detail

// ---- Definitions --------------------------------------------------------------------------

void FontDefinitions::add_face(FontFace face)
{
    for (auto& f : faces)
        if (f.name == face.name) {
            f = std::move(face);
            return;
        }
    faces.push_back(std::move(face));
}

const FontFace* FontDefinitions::face(std::string_view name) const
{
    for (const auto& f : faces)
        if (f.name == name) return &f;
    return nullptr;
}

std::vector<std::string>& FontDefinitions::family(std::string_view name)
{
    auto it = families.find(name);
    if (it == families.end()) it = families.emplace(std::string(name), std::vector<std::string>{}).first;
    return it->second;
}

namespace {

FontDefinitions look_up_defaults();

// The defaults looked up beside the window's set-up, once a window asked for them early.
std::mutex early_mutex;
std::optional<std::shared_future<FontDefinitions>> early_defaults;

} // namespace

void FontDefinitions::look_up_defaults_early()
{
    std::lock_guard lock(early_mutex);
    if (early_defaults) return;
    try {
        early_defaults = std::async(std::launch::async, look_up_defaults).share();
    } catch (const std::system_error&) {
        // No thread to be had: `defaults` looks them up itself.
    }
}

FontDefinitions FontDefinitions::defaults()
{
    std::optional<std::shared_future<FontDefinitions>> early;
    {
        std::lock_guard lock(early_mutex);
        early = early_defaults;
    }
    return early ? early->get() : look_up_defaults();
}

namespace {

FontDefinitions look_up_defaults()
{
    FontDefinitions defs;
    std::vector<std::string> prop, mono;
    if (auto f = system_face("dejavu-sans-mono", "DejaVu Sans Mono")) {
        defs.add_face(std::move(*f));
        mono.push_back("dejavu-sans-mono");
    }
    if (auto f = system_face("dejavu-sans", "DejaVu Sans")) {
        defs.add_face(std::move(*f));
        prop.push_back("dejavu-sans");
    }
    if (auto f = system_face("symbola", "Symbola")) {
        defs.add_face(std::move(*f));
        prop.push_back("symbola");
    }
    if (prop.empty() || mono.empty()) {
        FontFace builtin;
        builtin.name = "imgui-default";
        builtin.builtin = true;
        defs.add_face(std::move(builtin));
        if (prop.empty()) prop.push_back("imgui-default");
        if (mono.empty()) mono.push_back("imgui-default");
    }
    mono.insert(mono.end(), prop.begin(), prop.end());
    defs.families[std::string(proportional)] = prop;
    defs.families[std::string(monospace)] = mono;
    return defs;
}

} // namespace

// ---- Fonts: resolving, recording, rebuilding ----------------------------------------------

struct Fonts::Impl {
    struct Pushed {
        ImFont* font;
        float scale;
        int depth;
    };
    struct Found {
        std::string path;
        int index = 0;
        util::MappedFile bytes;
        std::vector<char32_t> code_points;
    };
    struct Lookup {
        std::vector<Found> found;
        std::vector<char32_t> none;
    };

    Hook hook;
    FT_Library ft = nullptr;
    std::map<std::string, FT_Face, std::less<>> ft_faces;
    std::map<BakedKey, ImFont*> fonts;
    std::map<const ImFont*, BakedKey> keys;
    std::deque<std::vector<ImWchar>> ranges; // the atlas reads them until its next Clear
    const ImFontAtlas* atlas = nullptr;
    std::vector<Pushed> stack;
    // Code points past U+FFFF (pictographs) by the sizes whose text lacked them: each is baked
    // at those sizes only. A font's lookup table runs up to its largest code point, eight bytes
    // an entry: one emoji baked into every size of a family made each a megabyte.
    std::map<char32_t, std::set<BakedKey>> astral_sizes;
    // The sizes whose text drew a code point no face has (or U+FFFD itself): they bake U+FFFD, the
    // stand-in, as their fallback glyph. Baked in every font, it made each font's lookup table
    // 65,534 entries long while the atlas was built (half a megabyte a font, written and then
    // shrunk again: much of a build's time); elsewhere Dear ImGui falls back to '?'.
    std::set<BakedKey> stand_in_sizes;
    // What text drew at each size above large_text beyond its capitals and digits: baked there.
    std::map<BakedKey, std::set<char32_t>> drawn_large;

    std::thread worker;
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    Lookup result;
    std::size_t found_faces = 0;

    void drop_ft_faces()
    {
        for (auto& [name, face] : ft_faces)
            if (face) FT_Done_Face(face);
        ft_faces.clear();
    }
    ~Impl()
    {
        if (worker.joinable()) worker.join();
        drop_ft_faces();
        if (ft) FT_Done_FreeType(ft);
    }
};

Fonts::Fonts(std::function<void()> wake) : impl_(std::make_unique<Impl>()), wake_(std::move(wake))
{
    impl_->hook.fonts = this;
    if (FT_Init_FreeType(&impl_->ft) != 0) impl_->ft = nullptr;
}

Fonts::~Fonts() = default;

void Fonts::set_definitions(FontDefinitions definitions)
{
    impl_->drop_ft_faces();
    definitions_ = std::move(definitions);
    extras_.clear();
    impl_->astral_sizes.clear();
    impl_->stand_in_sizes.clear();
    uncoverable_.clear();
    dirty_ = true;
}

const FontDefinitions& Fonts::definitions()
{
    if (!definitions_) definitions_ = FontDefinitions::defaults();
    return *definitions_;
}

void Fonts::set_default_font(FontId font)
{
    default_ = font;
    add_size(font);
}

void Fonts::add_size(FontId font)
{
    BakedKey key{family_name(font.family), quantize(font.size)};
    if (!sizes_.contains(key) && sizes_.size() < limits_.max_fonts) {
        sizes_.insert(key);
        dirty_ = true;
    }
}

void Fonts::add_glyph(FontId font, char32_t code_point)
{
    add_size(font);
    BakedKey key{family_name(font.family), quantize(font.size)};
    if (!sizes_.contains(key) || code_point == 0 || code_point > IM_UNICODE_CODEPOINT_MAX) return;
    if (key.size > large_text) {
        impl_->drawn_large[key].insert(code_point);
        dirty_ = true;
        return;
    }
    if (code_point > 0xFFFF) impl_->astral_sizes[code_point].insert(key);
    missing_[key.family].insert(code_point); // whether a face covers it is told at the next prepare
}

std::string Fonts::family_name(std::string_view family) const
{
    if (definitions_ && definitions_->families.contains(family)) return std::string(family);
    return std::string(proportional);
}

ResolvedFont Fonts::resolve(FontId font)
{
    BakedKey key{family_name(font.family), quantize(font.size)};
    float size = std::isfinite(font.size) && font.size > 0 ? font.size : key.size;
    if (auto it = impl_->fonts.find(key); it != impl_->fonts.end()) return {it->second, size};
    if (!sizes_.contains(key) && sizes_.size() + requested_.size() < limits_.max_fonts) requested_.insert(key);
    // Served by the nearest baked size of the family (or the default font) until the rebuild.
    ImFont* best = nullptr;
    float best_distance = 0;
    for (const auto& [k, f] : impl_->fonts) {
        if (k.family != key.family) continue;
        float distance = std::fabs(std::log(k.size / key.size));
        if (!best || distance < best_distance) best = f, best_distance = distance;
    }
    if (!best) {
        BakedKey fallback{family_name(default_.family), quantize(default_.size)};
        if (auto it = impl_->fonts.find(fallback); it != impl_->fonts.end()) best = it->second;
    }
    if (!best && !impl_->fonts.empty()) best = impl_->fonts.begin()->second;
    if (!best) best = ImGui::GetFont();
    return {best, size};
}

std::optional<FontId> Fonts::font_id(const ImFont* font) const
{
    auto it = impl_->keys.find(font);
    if (it == impl_->keys.end()) return std::nullopt;
    return FontId{it->second.family, it->second.size};
}

void Fonts::note_text(const ImFont* font, const char* begin, const char* end)
{
    auto it = impl_->keys.find(font);
    if (it == impl_->keys.end()) return;
    std::set<char32_t>* missing = nullptr;
    // A large size lacks most of ASCII too; what it lacks is baked at it alone, once.
    std::set<char32_t>* drawn_large = nullptr;
    auto lacks_large = [&](char32_t c) {
        if (!drawn_large) drawn_large = &impl_->drawn_large[it->second];
        if (drawn_large->size() < limits_.max_extra_code_points && drawn_large->insert(c).second)
            dirty_ = glyphs_due_ = true;
    };
    const bool large = it->second.size > large_text;
    for (const char* p = begin; p < end;) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            const auto c = static_cast<unsigned char>(*p++);
            if (large && c >= 0x20 && !font->FindGlyphNoFallback(static_cast<ImWchar>(c))) lacks_large(c);
            continue;
        }
        unsigned int c = 0;
        int n = ImTextCharFromUtf8(&c, p, end);
        p += n > 0 ? n : 1;
        if (c == 0) continue;
        // What is drawn with the fallback glyph: the stand-in, once this size has it.
        if (c == IM_UNICODE_CODEPOINT_INVALID || uncoverable_.contains(c)) {
            if (impl_->stand_in_sizes.insert(it->second).second) dirty_ = glyphs_due_ = true;
            continue;
        }
        settle_code_point(const_cast<ImFont&>(*font), c);
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(c))) continue;
        if (large) lacks_large(c);
        if (c > 0xFFFF && impl_->astral_sizes[c].insert(it->second).second) {
            // Baked at other sizes of the family already: this size gets it at the next build.
            auto family = extras_.find(it->second.family);
            if (family != extras_.end() && family->second.contains(c)) dirty_ = glyphs_due_ = true;
        }
        if (!missing) missing = &missing_[it->second.family];
        if (missing->size() < limits_.max_extra_code_points) missing->insert(c);
    }
}

bool Fonts::wants_rebuild() const
{
    if (dirty_ || !requested_.empty()) return true;
    for (const auto& [family, cps] : missing_)
        if (!cps.empty()) return true;
    std::lock_guard lock(impl_->mutex);
    return impl_->done;
}

bool Fonts::face_covers(std::string_view name, char32_t code_point)
{
    const FontFace* face = definitions().face(name);
    if (!face) return false;
    if (face->builtin) return code_point >= 0x20 && code_point <= 0xFF;
    auto it = impl_->ft_faces.find(name);
    if (it == impl_->ft_faces.end()) {
        FT_Face ft_face = nullptr;
        if (!impl_->ft || face->data.empty() ||
            FT_New_Memory_Face(impl_->ft, face->data.data(), static_cast<FT_Long>(face->data.size()), face->index,
                               &ft_face) != 0)
            ft_face = nullptr;
        it = impl_->ft_faces.emplace(std::string(name), ft_face).first;
    }
    return it->second && FT_Get_Char_Index(it->second, code_point) != 0;
}

std::optional<std::string> Fonts::face_for(std::string_view family, char32_t code_point)
{
    definitions();
    auto it = definitions_->families.find(family);
    if (it == definitions_->families.end()) return std::nullopt;
    for (const auto& name : it->second)
        if (face_covers(name, code_point)) return name;
    return std::nullopt;
}

bool Fonts::has_glyph(FontId font, char32_t code_point)
{
    auto it = impl_->fonts.find(BakedKey{family_name(font.family), quantize(font.size)});
    if (it == impl_->fonts.end()) return false;
    settle_code_point(*it->second, code_point);
    return it->second->FindGlyphNoFallback(static_cast<ImWchar>(code_point)) != nullptr;
}

std::vector<float> Fonts::baked_sizes(std::string_view family) const
{
    std::vector<float> out;
    for (const auto& [key, font] : impl_->fonts)
        if (key.family == family) out.push_back(key.size);
    return out;
}

void Fonts::absorb_missing()
{
    definitions();
    for (auto& [family, cps] : missing_) {
        auto& extra = extras_[family];
        const auto& faces = definitions_->families[family];
        for (char32_t c : cps) {
            if (extra.contains(c) || uncoverable_.contains(c)) continue;
            bool covered = std::any_of(faces.begin(), faces.end(), [&](const std::string& f) { return face_covers(f, c); });
            if (covered) {
                if (extra.size() < limits_.max_extra_code_points) {
                    extra.insert(c);
                    dirty_ = true;
                    glyphs_due_ = true;
                }
            } else {
                waiting_[c].insert(family);
                looking_up_.insert(c);
            }
        }
    }
    missing_.clear();
}

Fonts::Prepared Fonts::prepare(ImFontAtlas& atlas, Clock::time_point now, Pace pace)
{
    definitions();
    absorb_lookup();
    absorb_missing();
    start_lookup();
    for (const auto& key : requested_)
        if (sizes_.size() < limits_.max_fonts && sizes_.insert(key).second) dirty_ = true;
    requested_.clear();
    if (sizes_.empty()) add_size(default_);
    if (&atlas != impl_->atlas || !atlas.IsBuilt()) dirty_ = true;
    if (!dirty_) return {};
    // Text already on screen lacks these glyphs: they never wait for the interval, which spaces the
    // rebuilds of sizes (an animated size asks for a new one every frame). Each code point is
    // baked once, so these rebuilds stay bounded all the same.
    if (pace == Pace::spaced && !glyphs_due_ && last_build_ && &atlas == impl_->atlas && atlas.IsBuilt() &&
        now - *last_build_ < limits_.min_rebuild_interval)
        return {false, limits_.min_rebuild_interval - (now - *last_build_)};
    build(atlas);
    // Rebuilds nobody saw start no interval: the first size asked on screen is baked at once.
    if (pace == Pace::spaced) last_build_ = now;
    // An atlas baked before any ImGui context exists (the window's first) gets its default font
    // set by the window once it has one.
    if (ImGui::GetCurrentContext() && &atlas == ImGui::GetIO().Fonts) ImGui::GetIO().FontDefault = resolve(default_).font;
    return {true, std::nullopt};
}

void Fonts::build(ImFontAtlas& atlas)
{
    const FontDefinitions& defs = definitions();
    atlas.Clear();
    impl_->fonts.clear();
    impl_->keys.clear();
    impl_->ranges.clear();
    impl_->atlas = &atlas;
    atlas.UserData = &impl_->hook;
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    atlas.TexGlyphPadding = 1;
    // As high as the glyphs need, not the next power of two: up to half the texture was empty rows.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;

    for (const auto& key : sizes_) {
        std::set<char32_t> cps;
        add_base(cps, key.size);
        if (impl_->stand_in_sizes.contains(key)) cps.insert(IM_UNICODE_CODEPOINT_INVALID);
        if (key.size > large_text) {
            if (auto it = impl_->drawn_large.find(key); it != impl_->drawn_large.end())
                cps.insert(it->second.begin(), it->second.end());
        } else if (auto it = extras_.find(key.family); it != extras_.end()) {
            cps.insert(it->second.begin(), it->second.end());
        }
        for (auto it = cps.lower_bound(0x10000); it != cps.end();) {
            const auto sizes = impl_->astral_sizes.find(*it);
            if (sizes != impl_->astral_sizes.end() && !sizes->second.contains(key)) it = cps.erase(it);
            else ++it;
        }
        auto family = defs.families.find(key.family);
        const std::string* first_face =
            family != defs.families.end() && !family->second.empty() ? &family->second.front() : nullptr;
        // The pictographs a fallback face supplies are baked one by one, after the rest.
        std::vector<std::pair<char32_t, std::string>> pictographs;
        for (auto it = cps.lower_bound(0x1F000); it != cps.end() && is_pictograph(*it);) {
            auto face = face_for(key.family, *it);
            if (face && first_face && *face != *first_face) {
                pictographs.emplace_back(*it, std::move(*face));
                it = cps.erase(it);
            } else {
                ++it;
            }
        }
        auto& ranges = impl_->ranges.emplace_back();
        for (auto it = cps.begin(); it != cps.end();) {
            char32_t first = *it, last = *it;
            for (++it; it != cps.end() && *it == last + 1; ++it) last = *it;
            ranges.push_back(static_cast<ImWchar>(first));
            ranges.push_back(static_cast<ImWchar>(last));
        }
        ranges.push_back(0);

        ImFont* font = nullptr;
        auto add = [&](const FontFace* face, const ImWchar* glyphs = nullptr, Placement placement = {}) {
            ImFontConfig cfg;
            cfg.SizePixels = placement.size > 0 ? placement.size : key.size;
            cfg.GlyphOffset.y = placement.offset_y;
            cfg.GlyphRanges = glyphs ? glyphs : ranges.data();
            cfg.MergeMode = font != nullptr;
            cfg.FontNo = face ? face->index : 0;
            std::snprintf(cfg.Name, sizeof cfg.Name, "%s %.1f (%s)", key.family.c_str(), key.size,
                          face ? face->name.c_str() : "imgui");
            ImFont* added = nullptr;
            if (!face || face->builtin) {
                added = atlas.AddFontDefault(&cfg);
            } else {
                cfg.FontData = face->data.data();
                cfg.FontDataSize = static_cast<int>(face->data.size());
                // The atlas copies font data it does not own, once for every size of every face
                // (megabytes a size, and more time than the baking). Marked as its own, it takes
                // the face's bytes as they are; marked back as borrowed, it never frees them. The
                // faces outlive the atlas's build.
                cfg.FontDataOwnedByAtlas = true;
                added = atlas.AddFont(&cfg);
                atlas.ConfigData.back().FontDataOwnedByAtlas = false;
            }
            if (!font) font = added;
        };
        if (family != defs.families.end())
            for (const auto& name : family->second) {
                const FontFace* face = defs.face(name);
                // A face FreeType cannot open would fail the whole atlas: leave it out.
                if (!face) continue;
                if (!face->builtin) {
                    face_covers(name, U' '); // opens it with FreeType
                    auto ft = impl_->ft_faces.find(name);
                    if (ft == impl_->ft_faces.end() || !ft->second) continue;
                }
                add(face);
            }
        if (font && first_face) {
            const auto primary = impl_->ft_faces.find(*first_face);
            for (const auto& [c, name] : pictographs) {
                const FontFace* face = defs.face(name);
                const auto ft = impl_->ft_faces.find(name);
                if (!face || face->builtin || ft == impl_->ft_faces.end() || !ft->second) continue;
                std::optional<Placement> placement;
                if (primary != impl_->ft_faces.end() && primary->second)
                    placement = pictograph_placement(primary->second, ft->second, c, key.size);
                const auto& glyph = impl_->ranges.emplace_back(
                    std::vector<ImWchar>{static_cast<ImWchar>(c), static_cast<ImWchar>(c), 0});
                add(face, glyph.data(), placement.value_or(Placement{}));
            }
        }
        if (!font) add(nullptr);
        impl_->fonts[key] = font;
        impl_->keys[font] = key;
    }
    if (!atlas.Build()) {
        // Some face broke the build after all: Dear ImGui's own face keeps the window usable.
        fmt::print(stderr, "warning: the font atlas could not be built; using the built-in font\n");
        atlas.Clear();
        impl_->fonts.clear();
        impl_->keys.clear();
        atlas.UserData = &impl_->hook;
        ImFont* font = atlas.AddFontDefault();
        for (const auto& key : sizes_) impl_->fonts[key] = font;
        impl_->keys[font] = *sizes_.begin();
        atlas.Build();
    }
    for (ImFont* font : atlas.Fonts) {
        drop_fallback_from_index(*font);
        leave_blocks_unbacked(*font);
    }
    // The faces opened above to find covering faces and place pictographs hold FreeType's parsed
    // tables (about a third of a megabyte for the six faces of a start); the frames need none of
    // them, and a look-up between builds opens its face again.
    impl_->drop_ft_faces();
    // Until the next build only a look-up of a code point text lacked reads a face's bytes (some
    // pages of its character map): the font files' pages, a megabyte and more, are not held meanwhile.
    for (const FontFace& face : defs.faces)
        if (face.file_backed) let_go_of_pages(face.data);
    // The baked glyphs and pixels are all the frames need; the next rebuild adds the faces again.
    // The baking's scratch memory goes back to the system when the window next rests (IdleTrim),
    // not here, where a trim would hold up the first frame.
    atlas.ClearInputData();
    ++builds_;
    dirty_ = false;
    glyphs_due_ = false;
}

// ---- Font lookups on a worker -------------------------------------------------------------
// fontconfig reads its cache and the found file is read whole: disk work, kept off the UI thread.

bool Fonts::lookup_running() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->worker.joinable() && !impl_->done;
}

bool Fonts::wait_for_lookup(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(impl_->mutex);
    if (!impl_->worker.joinable()) return true;
    return impl_->done_cv.wait_for(lock, timeout, [&] { return impl_->done; });
}

void Fonts::start_lookup()
{
    if (impl_->worker.joinable() || looking_up_.empty()) return;
    std::vector<char32_t> wanted;
    for (char32_t c : looking_up_)
        if (!uncoverable_.contains(c)) wanted.push_back(c);
    if (wanted.empty()) return;
    if (impl_->found_faces >= limits_.max_found_faces) {
        for (char32_t c : wanted) uncoverable_.insert(c);
        looking_up_.clear();
        waiting_.clear();
        return;
    }
    std::size_t max_bytes = limits_.max_face_bytes;
    impl_->done = false;
    impl_->worker = std::thread([impl = impl_.get(), wake = wake_, wanted, max_bytes] {
        Impl::Lookup lookup;
        try {
            for (char32_t c : wanted) {
                auto file = find_covering(c);
                if (!file) {
                    lookup.none.push_back(c);
                    continue;
                }
                auto it = std::find_if(lookup.found.begin(), lookup.found.end(), [&](const Impl::Found& f) {
                    return f.path == file->path && f.index == file->index;
                });
                if (it == lookup.found.end()) {
                    auto bytes = read_font_file(file->path, max_bytes);
                    if (!bytes) {
                        lookup.none.push_back(c);
                        continue;
                    }
                    it = lookup.found.insert(lookup.found.end(), Impl::Found{file->path, file->index, *bytes, {}});
                }
                it->code_points.push_back(c);
            }
        } catch (const std::exception& e) {
            fmt::print(stderr, "warning: looking up fonts failed: {}\n", e.what());
        } catch (...) {
            fmt::print(stderr, "warning: looking up fonts failed\n");
        }
        {
            std::lock_guard lock(impl->mutex);
            impl->result = std::move(lookup);
            impl->done = true;
        }
        impl->done_cv.notify_all();
        if (wake) wake();
    });
}

void Fonts::absorb_lookup()
{
    Impl::Lookup lookup;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->worker.joinable() || !impl_->done) return;
        lookup = std::move(impl_->result);
        impl_->result = {};
        impl_->done = false;
    }
    impl_->worker.join();
    definitions();
    for (auto& found : lookup.found) {
        std::string name;
        for (const auto& face : definitions_->faces)
            if (face.path == found.path && face.index == found.index) name = face.name;
        bool fresh = name.empty();
        if (fresh) {
            name = fmt::format("found:{}#{}", found.path, found.index);
            FontFace face;
            face.name = name;
            face.owned = found.bytes.data;
            face.data = std::span<unsigned char>(found.bytes.data.get(), found.bytes.size);
            face.index = found.index;
            face.path = found.path;
            face.file_backed = true;
            definitions_->add_face(std::move(face));
            ++impl_->found_faces;
        }
        // A new face joins the end of every family; a known one only the families that lacked it.
        for (auto& [family, faces] : definitions_->families) {
            bool wanted = fresh;
            for (char32_t c : found.code_points) wanted = wanted || waiting_[c].contains(family);
            if (wanted && std::find(faces.begin(), faces.end(), name) == faces.end()) faces.push_back(name);
        }
        for (char32_t c : found.code_points) {
            if (!face_covers(name, c)) {
                uncoverable_.insert(c);
                continue;
            }
            for (const auto& family : waiting_[c]) {
                auto& extra = extras_[family];
                if (extra.size() < limits_.max_extra_code_points) extra.insert(c);
            }
        }
        dirty_ = true;
        glyphs_due_ = true;
    }
    for (char32_t c : lookup.none) uncoverable_.insert(c);
    for (const auto& found : lookup.found)
        for (char32_t c : found.code_points) waiting_.erase(c), looking_up_.erase(c);
    for (char32_t c : lookup.none) waiting_.erase(c), looking_up_.erase(c);
}

// ---- Font pushes --------------------------------------------------------------------------
// Dear ImGui 1.90 sizes text by the pushed ImFont. To draw at a size that is not baked, the
// font's Scale is set just while ImGui takes the size over, and set again when an inner push ends.

void Fonts::push(ResolvedFont font)
{
    if (!font.font) font.font = ImGui::GetFont();
    float scale = font.size > 0 ? font.size / font.font->FontSize : 1.f;
    float old = font.font->Scale;
    font.font->Scale = scale;
    ImGui::PushFont(font.font);
    font.font->Scale = old;
    impl_->stack.push_back({font.font, scale, GImGui->FontStack.Size});
}

void Fonts::pop()
{
    if (impl_->stack.empty()) return;
    impl_->stack.pop_back();
    ImGui::PopFont();
    if (impl_->stack.empty()) return;
    const auto& top = impl_->stack.back();
    if (top.depth == GImGui->FontStack.Size && GImGui->Font == top.font && top.scale != 1.f) {
        float old = top.font->Scale;
        top.font->Scale = top.scale;
        ImGui::SetCurrentFont(top.font);
        top.font->Scale = old;
    }
}

FontScope::FontScope(const Context& ctx, FontId font) : fonts_(&ctx.fonts()) { fonts_->push(fonts_->resolve(font)); }

FontScope::~FontScope() { fonts_->pop(); }

} // namespace toolkit
