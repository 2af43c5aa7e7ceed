#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "assets/embedded.hpp"
#include "ui/toolkit/fonts.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace std::chrono_literals;
using toolkit::FontId;

// A window of a fixed size shows from its first frame (an auto-sized one only from its second).
void begin_window()
{
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(500, 300));
    ImGui::Begin("w");
}

void text_in(const toolkit::Context& ctx, FontId font, const char* text)
{
    toolkit::FontScope scope(ctx, font);
    ImGui::TextUnformatted(text);
}

TEST(FontDefaults, SymbolsThenEmojiForTextAndAMonospaceFaceFirst)
{
    auto defs = toolkit::FontDefinitions::defaults();
    EXPECT_EQ(defs.family(toolkit::proportional), (std::vector<std::string>{"dejavu-sans", "symbola"}));
    EXPECT_EQ(defs.family(toolkit::monospace), (std::vector<std::string>{"dejavu-sans-mono", "dejavu-sans", "symbola"}));
    ASSERT_NE(defs.face("symbola"), nullptr);
    EXPECT_FALSE(defs.face("symbola")->data.empty());
}

TEST(FontSizes, AnUnbakedSizeIsScaledThisFrameAndBakedBetweenFrames)
{
    toolkit::Headless ui;
    auto& fonts = ui.ctx().fonts();
    ui.frame({});
    const auto builds = fonts.builds();
    EXPECT_EQ(fonts.baked_sizes(toolkit::proportional), (std::vector<float>{14}));

    float size_seen = 0;
    std::uint64_t builds_during = 0;
    auto draw = [&](const toolkit::Context& ctx) {
        begin_window();
        {
            toolkit::FontScope scope(ctx, {toolkit::proportional, 17});
            size_seen = ImGui::GetFontSize();
            ImGui::TextUnformatted("Play");
        }
        ImGui::End();
        builds_during = ctx.fonts().builds();
    };
    ui.frame(draw);
    EXPECT_FLOAT_EQ(size_seen, 17);      // the 14-point font scaled, for this frame
    EXPECT_EQ(builds_during, builds);    // never rebuilt inside a frame
    EXPECT_TRUE(ui.ctx().repaint_deadline());
    ASSERT_NE(ui.find_text("Play"), nullptr);
    EXPECT_FLOAT_EQ(ui.find_text("Play")->size, 17);

    ui.advance(1s); // past the rebuild interval since the first build
    ui.frame(draw);
    EXPECT_EQ(fonts.builds(), builds + 1);
    EXPECT_EQ(fonts.baked_sizes(toolkit::proportional), (std::vector<float>{14, 17}));
    EXPECT_FLOAT_EQ(size_seen, 17);
    ASSERT_NE(ui.find_text("Play"), nullptr);
    EXPECT_FLOAT_EQ(ui.find_text("Play")->font->FontSize, 17);

    ui.frames(5, draw); // nothing new asked: no more rebuilds
    EXPECT_EQ(fonts.builds(), builds + 1);
}

// Dear ImGui's allocations, counted in bytes while `counting` is set.
std::size_t allocated_bytes = 0;
bool counting = false;
void* counted_alloc(std::size_t size, void*)
{
    if (counting) allocated_bytes += size;
    return std::malloc(size);
}
void counted_free(void* block, void*) { std::free(block); }

// A rebuild reads every face's bytes where they are: the atlas makes no copy of a font file for
// each size it bakes (which cost more time than the baking and, for a moment, megabytes a size).
// Before the window shows, its first frames are drawn unseen and what their text asks for (a
// size the start did not bake, a letter beyond the base set) is baked at once, without the
// interval that spaces rebuilds on screen: the first frame shown draws that text from glyphs of
// its own size, and the second needs no rebuild. Those rebuilds start no interval either: a size
// the first content on screen asks for (the library, arrived) is baked by its next frame. A size
// that keeps changing stops the unseen frames at their limit.
TEST(FontSizes, TheFramesBeforeTheWindowShowsBakeWhatTheFirstFrameDraws)
{
    toolkit::Headless ui;
    auto& fonts = ui.ctx().fonts();
    bool arrived = false;
    auto draw = [&](const toolkit::Context& ctx) {
        begin_window();
        text_in(ctx, {toolkit::proportional, 14}, "Pokémon");
        text_in(ctx, {toolkit::proportional, 30}, "Library ✓");
        if (arrived) text_in(ctx, {toolkit::proportional, 19}, "App 1");
        ImGui::End();
    };
    EXPECT_EQ(ui.unseen_frames(draw), 2); // the second finds 30 and é baked
    const auto builds = fonts.builds();
    ui.frame(draw);
    const toolkit::DrawnText* title = ui.find_text("Library ✓");
    const toolkit::DrawnText* name = ui.find_text("Pokémon");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(title->font->FontSize, 30);
    EXPECT_NE(title->font->FindGlyphNoFallback(static_cast<ImWchar>(U'✓')), nullptr);
    EXPECT_NE(name->font->FindGlyphNoFallback(static_cast<ImWchar>(U'é')), nullptr);
    ui.frame(draw);
    EXPECT_EQ(fonts.builds(), builds);
    EXPECT_FALSE(fonts.wants_rebuild());

    arrived = true;
    ui.frame(draw);
    ui.frame(draw); // 16 ms later
    EXPECT_EQ(fonts.builds(), builds + 1);
    ASSERT_NE(ui.find_text("App 1"), nullptr);
    EXPECT_EQ(ui.find_text("App 1")->font->FontSize, 19);

    toolkit::Headless growing;
    float size = 10;
    EXPECT_EQ(growing.unseen_frames([&](const toolkit::Context& ctx) {
        begin_window();
        text_in(ctx, {toolkit::proportional, size++}, "grow");
        ImGui::End();
    }), toolkit::max_unseen_frames);
}

// The FreeType builder bakes whole pixel heights only: a size asked at 11.5 points is drawn from
// the 11-point font, scaled, and no second copy of it is baked.
TEST(FontSizes, SizesWithinAPixelShareOneFont)
{
    toolkit::Headless ui;
    auto& fonts = ui.ctx().fonts();
    auto draw = [&](const toolkit::Context& ctx) {
        begin_window();
        text_in(ctx, {toolkit::proportional, 11}, "eleven");
        text_in(ctx, {toolkit::proportional, 11.5f}, "eleven and a half");
        text_in(ctx, {toolkit::proportional, 11.8f}, "nearly twelve");
        ImGui::End();
    };
    ui.unseen_frames(draw);
    ui.frame(draw);
    EXPECT_EQ(fonts.baked_sizes(toolkit::proportional), (std::vector<float>{11, 12, 14}));
    const toolkit::DrawnText* whole = ui.find_text("eleven");
    const toolkit::DrawnText* half = ui.find_text("eleven and a half");
    const toolkit::DrawnText* nearly = ui.find_text("nearly twelve");
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(half, nullptr);
    ASSERT_NE(nearly, nullptr);
    EXPECT_EQ(half->font, whole->font);
    EXPECT_FLOAT_EQ(half->font->FontSize, 11);
    EXPECT_FLOAT_EQ(half->size, 11.5f); // drawn at the size asked
    EXPECT_FLOAT_EQ(nearly->font->FontSize, 12);
}

TEST(FontSizes, ARebuildCopiesNoFontFiles)
{
    toolkit::Headless ui;
    auto draw = [&](const toolkit::Context& ctx) {
        begin_window();
        for (float size : {15.f, 17.f, 19.f, 21.f, 23.f}) text_in(ctx, {toolkit::proportional, size}, "Play");
        ImGui::End();
    };
    ui.frame(draw);
    ui.advance(1s);
    std::size_t face_bytes = 0;
    for (const toolkit::FontFace& face : ui.ctx().fonts().definitions().faces) face_bytes += face.data.size();
    ASSERT_GT(face_bytes, 1u << 20) << "the test needs the machine's font files";
    ImGui::SetAllocatorFunctions(counted_alloc, counted_free);
    allocated_bytes = 0;
    counting = true;
    ui.frame(draw); // bakes the five sizes
    counting = false;
    ImGui::SetAllocatorFunctions([](std::size_t size, void*) { return std::malloc(size); },
                                 [](void* block, void*) { std::free(block); });
    EXPECT_EQ(ui.ctx().fonts().baked_sizes(toolkit::proportional), (std::vector<float>{14, 15, 17, 19, 21, 23}));
    // Copies would be the faces' bytes six times over; the baked pixels are far less.
    EXPECT_LT(allocated_bytes, 2 * face_bytes);
    ui.frame(draw);
    ASSERT_NE(ui.find_text("Play"), nullptr);
    EXPECT_NE(ui.find_text("Play")->font->FindGlyphNoFallback(static_cast<ImWchar>(U'P')), nullptr);
}

TEST(FontSizes, NestedScopesKeepTheirSizes)
{
    toolkit::Headless ui;
    std::vector<float> sizes;
    auto draw = [&](const toolkit::Context& ctx) {
        sizes.clear();
        begin_window();
        {
            toolkit::FontScope outer(ctx, {toolkit::proportional, 20});
            sizes.push_back(ImGui::GetFontSize());
            {
                toolkit::FontScope inner(ctx, {toolkit::proportional, 11.5f});
                sizes.push_back(ImGui::GetFontSize());
            }
            sizes.push_back(ImGui::GetFontSize());
        }
        sizes.push_back(ImGui::GetFontSize());
        ImGui::End();
    };
    for (int frame = 0; frame < 3; ++frame) { // before and after the sizes are baked
        ui.frame(draw);
        EXPECT_EQ(sizes, (std::vector<float>{20, 11.5f, 20, 14})) << "frame " << frame;
    }
}

TEST(FontSizes, RebuildsAreSpacedAndBounded)
{
    toolkit::Headless ui;
    auto& fonts = ui.ctx().fonts();
    auto limits = toolkit::Fonts::Limits{};
    limits.max_fonts = 6;
    fonts.set_limits(limits);
    ui.frame({});
    float size = 10;
    auto draw = [&](const toolkit::Context& ctx) {
        begin_window();
        text_in(ctx, {toolkit::proportional, size}, "grow");
        ImGui::End();
    };
    // An animated size asks for a new size every frame: at most one rebuild per 250 ms.
    auto first = fonts.builds();
    for (int i = 0; i < 10; ++i, size += 1) ui.frame(draw);
    EXPECT_LE(fonts.builds() - first, 1u + 10 * 16 / 250);
    ui.advance(1s);
    ui.frame(draw);
    ui.advance(1s);
    ui.frame(draw);
    EXPECT_LE(fonts.baked_sizes(toolkit::proportional).size(), 6u);
}

TEST(FontGlyphs, ACodePointTextLackedIsBakedFromTheFamilyNextTime)
{
    toolkit::Headless ui;
    auto& fonts = ui.ctx().fonts();
    auto draw = [&](const toolkit::Context&) {
        begin_window();
        ImGui::TextUnformatted("Жук 🎮");
        ImGui::End();
    };
    ui.frame(draw);
    EXPECT_FALSE(fonts.has_glyph({}, U'Ж'));
    EXPECT_FALSE(fonts.has_glyph({}, U'🎮'));
    auto builds = fonts.builds();
    ui.advance(1s);
    ui.frame(draw);
    EXPECT_EQ(fonts.builds(), builds + 1);
    EXPECT_TRUE(fonts.has_glyph({}, U'Ж'));  // DejaVu Sans
    EXPECT_TRUE(fonts.has_glyph({}, U'🎮')); // Symbola
    EXPECT_EQ(fonts.face_for(toolkit::proportional, U'🎮'), "symbola");
    ui.frames(3, draw);
    EXPECT_EQ(fonts.builds(), builds + 1);
}

// A pictograph is baked only at the sizes whose text lacked it: a font's lookup table runs up
// to its largest code point, and one emoji baked into every size of a family made each size's
// table a megabyte. Text that draws it at another size later gets it there too.
TEST(FontGlyphs, APictographIsBakedOnlyAtTheSizesThatDrewIt)
{
    toolkit::Headless ui;
    auto& fonts = ui.ctx().fonts();
    const FontId small{toolkit::proportional, 14}, large{toolkit::proportional, 20};
    fonts.add_size(small);
    fonts.add_size(large);
    bool large_too = false;
    int large_table = 0;
    auto draw = [&](const toolkit::Context& ctx) {
        begin_window();
        text_in(ctx, small, "Play 🎮");
        text_in(ctx, large, large_too ? "Play 🎮" : "Play");
        large_table = ctx.fonts().resolve(large).font->IndexLookup.Size;
        ImGui::End();
    };
    auto settle = [&] {
        ui.frame(draw);
        ui.advance(1s);
        ui.frames(3, draw);
    };
    settle();
    EXPECT_TRUE(fonts.has_glyph(small, U'🎮'));
    EXPECT_FALSE(fonts.has_glyph(large, U'🎮'));
    EXPECT_LT(large_table, 0x2800);

    large_too = true;
    settle();
    EXPECT_TRUE(fonts.has_glyph(large, U'🎮'));
    EXPECT_TRUE(fonts.has_glyph(small, U'🎮'));
    ASSERT_NE(ui.find_text("Play 🎮"), nullptr);
}

// The pages of a table of Dear ImGui's (by code point, `size` entries of four bytes) that the
// system backs with memory, and those that hold a glyph's entry.
struct TablePages {
    std::size_t backed = 0, with_glyphs = 0, all = 0;
};
template <class T>
TablePages pages_of(const T* table, int size, const ImFont& font)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(table) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(table + size);
    std::vector<unsigned char> resident((end - begin + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) return {};
    std::vector<bool> glyphs(resident.size());
    for (const ImFontGlyph& g : font.Glyphs)
        glyphs[(reinterpret_cast<std::uintptr_t>(table + g.Codepoint) - begin) / page] = true;
    TablePages out;
    out.all = resident.size();
    for (std::size_t i = 0; i < resident.size(); ++i) {
        out.backed += resident[i] & 1;
        out.with_glyphs += glyphs[i];
    }
    return out;
}

// A font that drew an emoji has lookup tables up to U+1F3AE, 8 bytes a code point: only the pages
// that hold its glyphs take memory, and every code point still finds what Dear ImGui gives it: its
// glyph and advance, or the fallback glyph and the fallback's advance, in lookups, measures and
// drawn text alike.
TEST(FontGlyphs, ALookupTableTakesMemoryOnlyWhereTheFontHasGlyphs)
{
    toolkit::Headless ui;
    const FontId id{toolkit::proportional, 14};
    auto draw = [&](const toolkit::Context& ctx) {
        begin_window();
        text_in(ctx, id, "Play 🎮");
        ImGui::End();
    };
    ui.frame(draw);
    ui.advance(1s);
    ui.frames(3, draw);
    ImFont* font = ui.ctx().fonts().resolve(id).font;
    ASSERT_TRUE(ui.ctx().fonts().has_glyph(id, U'🎮'));
    ASSERT_GT(font->IndexLookup.Size, 0x1F3AE);

    for (auto pages : {pages_of(font->IndexLookup.Data, font->IndexLookup.Size, *font),
                       pages_of(font->IndexAdvanceX.Data, font->IndexAdvanceX.Size, *font)}) {
        EXPECT_GE(pages.all, 0x1F3AFu * 4 / 4096);
        // The glyphs' pages, and at most the two partly filled pages at the table's ends.
        EXPECT_LE(pages.backed, pages.with_glyphs + 2);
        EXPECT_LT(pages.with_glyphs, pages.all / 4);
    }

    struct Case {
        const char* text;
        char32_t code_point;
        bool baked;
    };
    const Case cases[] = {
        {"A", U'A', true},         {"🎮", U'🎮', true},          {"✓", U'✓', true},
        {"é", U'é', true},         {"ł", U'ł', false},           {"Ж", U'Ж', false},
        {"中", U'中', false},
        {"\u1F000", 0x1F000, false}, {"\u1F3AD", 0x1F3AD, false}, {"\u0378", 0x0378, false},
    };
    for (const Case& c : cases) {
        const auto w = static_cast<ImWchar>(c.code_point);
        const ImFontGlyph* glyph = font->FindGlyph(w);
        ASSERT_NE(glyph, nullptr) << c.text;
        if (c.baked) {
            EXPECT_EQ(glyph->Codepoint, c.code_point) << c.text;
        } else {
            EXPECT_EQ(glyph, font->FallbackGlyph) << c.text;
        }
        char utf8[8] = {};
        ImTextCharToUtf8(utf8, c.code_point);
        const float advance = c.baked ? glyph->AdvanceX : font->FallbackAdvanceX;
        EXPECT_FLOAT_EQ(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, utf8).x, advance) << c.text;
        EXPECT_FLOAT_EQ(font->GetCharAdvance(w), advance) << c.text;
        EXPECT_EQ(font->FindGlyphNoFallback(w) != nullptr, c.baked) << c.text;
    }
}

// The resident kilobytes of this process's mapping that starts at `start` (-1: no such mapping).
long mapping_rss_kib(const void* start)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool in = false;
    while (std::getline(smaps, line)) {
        if (line.find('-') != std::string::npos && line.find(':') > line.find(' ')) {
            in = std::stoull(line.substr(0, line.find('-')), nullptr, 16) == reinterpret_cast<std::uintptr_t>(start);
            continue;
        }
        if (in && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
    }
    return -1;
}

// Between builds nothing holds a font file's pages; the next build reads them again.
TEST(FontGlyphs, AFontFileIsNotHeldBetweenBuilds)
{
    toolkit::Headless ui;
    ui.frame({});
    auto& fonts = ui.ctx().fonts();
    const toolkit::FontFace* face = fonts.definitions().face("dejavu-sans");
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(face->file_backed);
    ASSERT_GT(face->data.size(), 100'000u);
    const long rss = mapping_rss_kib(face->data.data());
    ASSERT_GE(rss, 0) << "the face is a mapping of its own";
    EXPECT_LE(rss, 4) << "only a last, partly filled page may stay";

    const FontId larger{toolkit::proportional, 20};
    auto draw = [&](const toolkit::Context& ctx) {
        begin_window();
        text_in(ctx, larger, "Play");
        ImGui::End();
    };
    ui.frame(draw);
    ui.advance(1s);
    ui.frames(2, draw);
    EXPECT_TRUE(fonts.has_glyph(larger, U'P'));
    EXPECT_TRUE(fonts.has_glyph(larger, U'✓'));
    EXPECT_LE(mapping_rss_kib(face->data.data()), 4);
}

// Large text (an app's initials over its placeholder art) bakes capitals and digits, and any
// other character only once text drew it at that size: the next frame, at that size alone.
TEST(FontGlyphs, LargeTextBakesCapitalsDigitsAndWhatItDrew)
{
    toolkit::Headless ui;
    auto& fonts = ui.ctx().fonts();
    const FontId large{toolkit::proportional, 150}, headline{toolkit::proportional, 40};
    const char* text = "AB";
    auto draw = [&](const toolkit::Context& ctx) {
        begin_window();
        text_in(ctx, large, text);
        text_in(ctx, headline, "Library");
        ImGui::End();
    };
    ui.unseen_frames(draw);
    ui.frame(draw);
    for (char32_t c : {U'A', U'Z', U'0', U'9', U'?'}) EXPECT_TRUE(fonts.has_glyph(large, c)) << char(c);
    for (char32_t c : {U'a', U'q', U'!', U'…'}) EXPECT_FALSE(fonts.has_glyph(large, c)) << char(c);
    EXPECT_TRUE(fonts.has_glyph(headline, U'q'));
    EXPECT_TRUE(fonts.has_glyph(headline, U'…'));
    EXPECT_LT(fonts.resolve(large).font->Glyphs.Size, 40);

    text = "Quiz 7É!";
    ui.frame(draw);
    const auto builds = fonts.builds();
    ui.frame(draw); // well within the interval that spaces rebuilds
    EXPECT_EQ(fonts.builds(), builds + 1);
    for (char32_t c : {U'u', U'i', U'z', U'É', U'!'}) EXPECT_TRUE(fonts.has_glyph(large, c)) << std::hex << int(c);
    EXPECT_FALSE(fonts.has_glyph(large, U'q'));
    const toolkit::DrawnText* drawn = ui.find_text("Quiz 7É!");
    ASSERT_NE(drawn, nullptr);
    EXPECT_FLOAT_EQ(drawn->font->FontSize, 150);
    ui.frames(3, draw);
    EXPECT_EQ(fonts.builds(), builds + 1);
}

// The symbols pages draw from their first frame on are baked before any text asks for them.
TEST(FontGlyphs, TheInterfaceSymbolsAreThereOnTheFirstFrame)
{
    toolkit::Headless ui;
    auto& fonts = ui.ctx().fonts();
    ui.frame([](const toolkit::Context&) {});
    for (char32_t c : {U'⏵', U'⏷', U'⟳', U'⚙', U'✔', U'…', U'·', U'×', U'—', U'▾', U'⚠', U'●', U'→'})
        EXPECT_TRUE(fonts.has_glyph({}, c)) << std::hex << int(c);
}

// Latin-1's letters (the accents of most names written in Latin letters) are there from the first
// frame at the sizes that draw names, so the first friend called Tomás costs no rebuild of the
// whole atlas; headlines and Latin Extended-A bake theirs once drawn.
TEST(FontGlyphs, LatinOneLettersAreThereFromTheFirstFrameAtTheSizesOfNames)
{
    toolkit::Headless ui([](const toolkit::Context& ctx) {
        for (float size : {11.f, 13.f, 17.f, 24.f}) ctx.fonts().add_size({toolkit::proportional, size});
    });
    auto& fonts = ui.ctx().fonts();
    ui.frame({});
    struct Case {
        float size;
        char32_t letter;
        bool baked;
    };
    const Case cases[] = {
        {11, U'á', true}, {13, U'À', true}, {13, U'ÿ', true}, {17, U'ñ', true}, {17, U'Ø', true},
        {24, U'á', false}, {11, U'ł', false}, {13, U'Ş', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " U+" << std::hex << int(c.letter));
        EXPECT_EQ(fonts.has_glyph({toolkit::proportional, c.size}, c.letter), c.baked);
    }
    const auto builds = fonts.builds();
    ui.frames(3, [](const toolkit::Context& ctx) {
        begin_window();
        text_in(ctx, {toolkit::proportional, 13}, "Tomás is now friends with Zoë");
        ImGui::End();
    });
    EXPECT_EQ(fonts.builds(), builds);
}

// A code point added with a size before the first build is in the first atlas at that size (a
// pictograph at it alone), and text that draws it there asks for no rebuild.
TEST(FontGlyphs, AGlyphAddedBeforeTheFirstBuildIsInTheFirstAtlas)
{
    const FontId search{toolkit::proportional, 13}, body{toolkit::proportional, 14};
    toolkit::Headless ui([&](const toolkit::Context& ctx) {
        ctx.fonts().add_size(body);
        ctx.fonts().add_glyph(search, U'🔍');
        ctx.fonts().add_glyph(body, U'Ж');
    });
    auto& fonts = ui.ctx().fonts();
    ui.frame({});
    EXPECT_TRUE(fonts.has_glyph(search, U'🔍'));
    EXPECT_FALSE(fonts.has_glyph(body, U'🔍'));
    EXPECT_TRUE(fonts.has_glyph(body, U'Ж'));
    const auto builds = fonts.builds();
    ui.frames(3, [&](const toolkit::Context& ctx) {
        begin_window();
        text_in(ctx, search, "🔍");
        text_in(ctx, body, "Ж");
        ImGui::End();
    });
    EXPECT_EQ(fonts.builds(), builds);
}

// Other letters beyond ASCII that the interface's own texts do not use are not baked at every size up
// front (they doubled each build, the one before the first frame among them): text that draws one
// gets it in the atlas at the next frame, without waiting for the interval that spaces rebuilds.
TEST(FontGlyphs, OtherLettersAreBakedTheFrameAfterTextDrewThem)
{
    struct Case {
        const char* text;
        char32_t letter;
    };
    for (const Case& c : {Case{"Łódź", U'Ł'}, Case{"Dvořák", U'ř'}, Case{"Şeyma", U'Ş'}}) {
        SCOPED_TRACE(c.text);
        toolkit::Headless ui;
        auto& fonts = ui.ctx().fonts();
        ui.frame({});
        EXPECT_FALSE(fonts.has_glyph({}, c.letter));
        auto draw = [&](const toolkit::Context&) {
            begin_window();
            ImGui::TextUnformatted(c.text);
            ImGui::End();
        };
        ui.frame(draw); // the clock has not moved past the rebuild interval
        const auto builds = fonts.builds();
        ui.frame(draw);
        EXPECT_EQ(fonts.builds(), builds + 1);
        ASSERT_NE(ui.find_text(c.text), nullptr);
        EXPECT_NE(ui.find_text(c.text)->font->FindGlyphNoFallback(static_cast<ImWchar>(c.letter)), nullptr);
        ui.frames(3, draw);
        EXPECT_EQ(fonts.builds(), builds + 1);
    }
}

// U+FFFD stands in for letters no face has. A size bakes it once its text drew such a letter (or
// U+FFFD itself); until then Dear ImGui falls back to '?', and no font's lookup table reaches
// U+FFFD while the atlas is built. Baked, it is the font's fallback glyph, drawn for any code point
// past its lookup table, so the table need not reach it (half a megabyte in every font) either: a
// missing letter, and U+FFFD itself, still draw and measure as it.
TEST(FontGlyphs, TheStandInIsBakedWhereTextNeedsItAndDrawnWithoutATableUpToIt)
{
    toolkit::Headless ui;
    ui.frame({});
    auto& fonts = ui.ctx().fonts();
    const FontId drawn{toolkit::proportional, 14};
    const FontId other{toolkit::monospace, 13};
    for (FontId id : {drawn, other}) {
        ImFont* font = fonts.resolve(id).font;
        ASSERT_NE(font->FallbackGlyph, nullptr);
        EXPECT_EQ(font->FallbackGlyph->Codepoint, static_cast<ImWchar>('?')) << id.family;
        EXPECT_LT(font->IndexLookup.Size, 0x2800);
    }

    // U+0378 is unassigned: no face on any machine has it, which fontconfig tells on a worker.
    const char* text = "a͸b";
    auto draw = [&](const toolkit::Context& c) {
        begin_window();
        text_in(c, drawn, text);
        ImGui::End();
    };
    // Drawn, handed to the look-up, found in no face, then asked for the stand-in.
    for (int i = 0; i < 6 && fonts.resolve(drawn).font->FallbackChar != 0xFFFD; ++i) {
        ui.frame(draw);
        ASSERT_TRUE(fonts.wait_for_lookup(10s));
        ui.advance(1s);
    }
    EXPECT_TRUE(fonts.uncoverable(0x0378));
    ImFont* font = fonts.resolve(drawn).font;
    ASSERT_NE(font->FallbackGlyph, nullptr);
    EXPECT_EQ(font->FallbackGlyph->Codepoint, 0xFFFDu);
    EXPECT_LT(font->IndexLookup.Size, 0x2800);
    EXPECT_EQ(font->FindGlyph(static_cast<ImWchar>(0xFFFD)), font->FallbackGlyph);
    EXPECT_EQ(font->FindGlyph(static_cast<ImWchar>(0x0378)), font->FallbackGlyph);
    EXPECT_GT(font->FallbackGlyph->AdvanceX, 0.f);
    EXPECT_FLOAT_EQ(font->CalcTextSizeA(font->FontSize, FLT_MAX, 0, "\uFFFD").x, font->FallbackGlyph->AdvanceX);
    EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(U'\u2026')), nullptr);
    EXPECT_EQ(fonts.resolve(other).font->FallbackGlyph->Codepoint, static_cast<ImWchar>('?'))
        << "a size whose text lacked nothing bakes no stand-in";
    const auto builds = fonts.builds();
    ui.frames(3, draw);
    EXPECT_EQ(fonts.builds(), builds) << "baked once";

    // U+FFFD drawn as it is (an invalid byte reads as it too) asks for the stand-in at once.
    const FontId large{toolkit::proportional, 20};
    for (int i = 0; i < 3; ++i) { // baked at its size first, then with the stand-in
        ui.frame([&](const toolkit::Context& c) {
            begin_window();
            text_in(c, large, "\uFFFD and \xFF");
            ImGui::End();
        });
        ui.advance(1s);
    }
    EXPECT_EQ(fonts.resolve(large).font->FallbackGlyph->Codepoint, 0xFFFDu);
}

// A family without any face for a code point: fontconfig finds one (on a worker), and a code
// point no face on the machine has is given up for good.
TEST(FontGlyphs, FacesForMissingCodePointsComeFromFontconfig)
{
    toolkit::Headless ui([](const toolkit::Context& ctx) {
        toolkit::FontDefinitions defs;
        toolkit::FontFace inter;
        inter.name = "inter";
        inter.data = assets::inter_regular();
        defs.add_face(inter);
        defs.family(toolkit::proportional) = {"inter"};
        defs.family(toolkit::monospace) = {"inter"};
        ctx.fonts().set_definitions(defs);
    });
    auto& fonts = ui.ctx().fonts();
    ASSERT_FALSE(fonts.face_covers("inter", U'⋯'));
    const char* text = "more ⋯ 𐌰";
    auto draw = [&](const toolkit::Context&) {
        begin_window();
        ImGui::TextUnformatted(text);
        ImGui::End();
    };
    ui.frame(draw);
    ui.frame(draw); // hands the two code points to the lookup worker
    ASSERT_TRUE(fonts.wait_for_lookup(10s));
    ui.advance(1s);
    ui.frame(draw); // takes the result and rebuilds
    EXPECT_TRUE(fonts.has_glyph({}, U'⋯'));
    auto face = fonts.face_for(toolkit::proportional, U'⋯');
    ASSERT_TRUE(face);
    EXPECT_EQ(face->rfind("found:", 0), 0u) << *face;
    EXPECT_TRUE(fonts.uncoverable(U'𐌰'));

    auto builds = fonts.builds();
    ui.frame(draw); // the letter no face has asks for the stand-in
    EXPECT_EQ(fonts.builds(), builds + 1);
    ui.frames(3, draw);
    EXPECT_FALSE(fonts.lookup_running());
    EXPECT_EQ(fonts.builds(), builds + 1);
}

TEST(FontGlyphs, UnknownFamiliesAreServedAsProportional)
{
    toolkit::Headless ui;
    float size = 0;
    ui.frame([&](const toolkit::Context& ctx) {
        begin_window();
        {
            // Popped before the window ends, as every push must be.
            toolkit::FontScope scope(ctx, {"no-such-family", 14});
            size = ImGui::GetFontSize();
            ImGui::TextUnformatted("x");
        }
        ImGui::End();
    });
    EXPECT_FLOAT_EQ(size, 14);
    ASSERT_NE(ui.find_text("x"), nullptr);
    EXPECT_EQ(ui.find_text("x")->family, "proportional");
}

} // namespace
