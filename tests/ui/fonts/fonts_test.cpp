#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <imgui.h>

#include "assets/embedded.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace std::chrono_literals;
using toolkit::FontId;

TEST(LauncherFonts, FamiliesPutInterInFrontOfTheToolkitsList)
{
    auto defaults = toolkit::FontDefinitions::defaults();
    auto defs = ui::launcher_font_definitions(defaults);
    const auto base = defaults.family(toolkit::proportional);
    auto with = [&](std::string first) {
        std::vector<std::string> v{std::move(first)};
        v.insert(v.end(), base.begin(), base.end());
        return v;
    };
    EXPECT_EQ(defs.family(toolkit::proportional), with("inter"));
    EXPECT_EQ(defs.family(ui::semibold), with("inter-semibold"));
    EXPECT_EQ(defs.family(ui::bold), with("inter-bold"));
    EXPECT_EQ(defs.family(toolkit::monospace), defaults.family(toolkit::monospace));
    // The embedded bytes are used in place.
    ASSERT_NE(defs.face("inter-bold"), nullptr);
    EXPECT_EQ(defs.face("inter-bold")->data.data(), assets::inter_bold().data());
    EXPECT_EQ(defs.face("inter-bold")->owned, nullptr);
}

// Which face gives each family its glyph: Inter's own weight first, then the toolkit's
// default list in order (DejaVu Sans for symbols, Symbola for emoji), never Inter Regular for
// the heavier families, and no Inter at all for monospace.
TEST(LauncherFonts, EachFamilyFallsBackToTheDefaultList)
{
    toolkit::Headless ui(ui::install_fonts);
    auto& fonts = ui.ctx().fonts();
    struct Case {
        std::string_view family;
        char32_t code_point;
        const char* face;
    } cases[] = {
        {toolkit::proportional, U'A', "inter"},
        {toolkit::proportional, U'⋯', "dejavu-sans"},
        {toolkit::proportional, U'🎮', "symbola"},
        {ui::semibold, U'A', "inter-semibold"},
        {ui::semibold, U'⋯', "dejavu-sans"},
        {ui::semibold, U'🚀', "symbola"},
        {ui::bold, U'A', "inter-bold"},
        {ui::bold, U'⋯', "dejavu-sans"},
        {toolkit::monospace, U'A', "dejavu-sans-mono"},
        {toolkit::monospace, U'▶', "dejavu-sans-mono"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fonts.face_for(c.family, c.code_point), c.face) << c.family << " U+" << std::hex << int(c.code_point);
}

TEST(LauncherFonts, TheAtlasHoldsTheTextStylesAndSymbols)
{
    toolkit::Headless ui(ui::install_fonts);
    ui.frame({});
    auto& fonts = ui.ctx().fonts();
    EXPECT_EQ(fonts.baked_sizes(toolkit::proportional), (std::vector<float>{12, 14}));
    EXPECT_EQ(fonts.baked_sizes(toolkit::monospace), (std::vector<float>{13}));
    EXPECT_EQ(fonts.baked_sizes(ui::semibold), (std::vector<float>{14}));
    EXPECT_EQ(fonts.baked_sizes(ui::bold), (std::vector<float>{24}));
    for (char32_t c : {U'▶', U'⋯', U'✓', U'×', U'←', U'→', U'…', U'●'}) {
        EXPECT_TRUE(fonts.has_glyph({toolkit::proportional, 14}, c)) << std::hex << int(c);
        EXPECT_TRUE(fonts.has_glyph({ui::semibold, 14}, c)) << std::hex << int(c);
    }
    // The atlas's glyphs come from the faces above: monospace advances are all equal, Inter's not.
    auto advance = [&](FontId id, char32_t c) {
        ImFont* font = fonts.resolve(id).font;
        return font->FindGlyphNoFallback(static_cast<ImWchar>(c))->AdvanceX;
    };
    EXPECT_FLOAT_EQ(advance({toolkit::monospace, 13}, U'i'), advance({toolkit::monospace, 13}, U'W'));
    EXPECT_NE(advance({toolkit::proportional, 14}, U'i'), advance({toolkit::proportional, 14}, U'W'));
    EXPECT_NE(advance({ui::bold, 24}, U'W'), advance({toolkit::proportional, 24}, U'W'));
    // ImGui's default font is the body text.
    EXPECT_FLOAT_EQ(ImGui::GetIO().FontDefault->FontSize, 14);
}

// Emoji come from Symbola, whose design puts many well inside its em: the reviews' 16 px thumb
// was 9 px high. Each pictograph fills the em of the text's own face (Inter: 2816 of the 3408
// units from its descender to its ascender, which Dear ImGui's size spans) and is centred on the
// line, at every size the pages draw them.
TEST(LauncherFonts, PictographsFillTheEmOfTheTextAroundThem)
{
    toolkit::Headless ui(ui::install_fonts);
    struct Case {
        FontId font;
        const char* text;
        char32_t glyph;
    };
    const Case cases[] = {
        {{toolkit::proportional, 16}, "👍", U'👍'},           // the Yes and No buttons
        {{toolkit::proportional, 16}, "👎", U'👎'},
        {{toolkit::proportional, 12.4f}, "👍", U'👍'},        // a review's chip
        {{toolkit::proportional, 12}, "Pick 👍 or 👎 first.", U'👎'},
        {{ui::semibold, 14}, "🎮 Controller", U'🎮'},
        {{toolkit::proportional, 20}, "🔍", U'🔍'},
    };
    auto draw = [&](const toolkit::Context& ctx) {
        float y = 0;
        for (const Case& c : cases) {
            const toolkit::ResolvedFont r = ctx.fonts().resolve(c.font);
            ImGui::GetWindowDrawList()->AddText(r.font, r.size, ImVec2(10, y), IM_COL32_WHITE, c.text);
            y += 30;
        }
    };
    auto& fonts = ui.ctx().fonts();
    auto baked = [&] {
        for (const Case& c : cases)
            if (!fonts.has_glyph(c.font, c.glyph)) return false;
        return true;
    };
    for (int i = 0; i < 20 && !baked(); ++i) {
        ui.frame_in_window(draw);
        ui.advance(300ms);
        fonts.wait_for_lookup(2s);
    }
    ASSERT_TRUE(baked());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ImFont* font = fonts.resolve(c.font).font;
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c.glyph));
        ASSERT_NE(glyph, nullptr);
        const float em = font->FontSize * 2816.f / 3408.f;
        const float ink = std::max(glyph->X1 - glyph->X0, glyph->Y1 - glyph->Y0);
        EXPECT_NEAR(ink, em, 1.5f) << "baked at " << font->FontSize;
        EXPECT_NEAR((glyph->Y0 + glyph->Y1) / 2, font->FontSize / 2, 1.0f);
        EXPECT_GE(glyph->AdvanceX, glyph->X1) << "the next letter starts after it";
    }
}

TEST(LauncherFonts, BoldAtAnySize)
{
    toolkit::Headless ui(ui::install_fonts);
    EXPECT_EQ(ui::bold_font(58), (FontId{"bold", 58}));
    auto draw = [&](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("w");
        {
            // Popped before the window ends, as every push must be.
            toolkit::FontScope scope(ctx, ui::bold_font(58));
            ImGui::TextUnformatted("AB");
        }
        ImGui::End();
    };
    ui.frame(draw);
    ui.advance(1s);
    ui.frame(draw);
    ASSERT_NE(ui.find_text("AB"), nullptr);
    EXPECT_EQ(ui.find_text("AB")->family, "bold");
    EXPECT_FLOAT_EQ(ui.find_text("AB")->font->FontSize, 58);
}

} // namespace
