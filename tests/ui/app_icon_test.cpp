/*
 * Checks what stands for an app: the initials taken from its name, and the choice between icon,
 * cover and placeholder as art arrives. One drawing lambda is reused while two optional textures
 * are filled in between frames, and the headless frame then tells which texture was drawn.
 * Initials go with the placeholder alone, so they must vanish once a cover exists.
 */
#include <gtest/gtest.h>

#include <string>

#include <imgui.h>

#include "support/drawn_vertices.hpp"
#include "ui/app_icon.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/texture.hpp"
#include "util/image.hpp"

namespace {

util::RgbaImage solid_icon(int w, int h)
{
    // Four bytes per pixel; the cast comes first so that the whole product is computed as size_t.
    return util::RgbaImage{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 120)};
}

TEST(AppIcon, InitialsOfTheFirstTwoWords)
{
    // Tabs separate words too, blanks at the start are skipped, and capitals work beyond ASCII.
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"Star Rally Deluxe", "SR"}, {"space miner", "SM"}, {"Tetra", "T"},       {"", ""},
        {"   ", ""},                 {"  ærø  łódź", "ÆŁ"}, {"a\tb c", "AB"},     {"9 lives", "9L"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::initials(c.name), c.want) << c.name;
}

TEST(AppIcon, IconThenCoverThenPlaceholderWithInitials)
{
    toolkit::Headless ui(test::sharp_edges(ui::install_fonts));
    const toolkit::Context& ctx = ui.ctx();
    toolkit::Texture placeholder =
        ui::art_placeholder(ctx, "rally", IM_COL32(10, 20, 30, 255), IM_COL32(40, 50, 60, 255)).value();
    std::optional<toolkit::Texture> icon, cover;
    const ui::Rect rect{ImVec2(20, 30), ImVec2(60, 70)};
    // Captures by reference and rebuilds the art on each call, so a texture assigned later shows
    // in the next frame.
    auto draw = [&](const toolkit::Context& c) {
        ui::AppIconArt art{icon ? &*icon : nullptr, cover ? &*cover : nullptr, placeholder, "star rally deluxe"};
        ui::app_icon(c, ImGui::GetForegroundDrawList(), rect, art);
    };

    ui.frames(2, draw);
    auto shown = ui.texture_bounds(placeholder.id());
    ASSERT_TRUE(shown);
    EXPECT_NEAR(shown->min.x, 20, 0.01);
    const toolkit::DrawnText* text = ui.find_text("SR");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->color, IM_COL32_WHITE);
    EXPECT_EQ(text->family, ui::bold);
    EXPECT_EQ(text->size, 11);
    // The rectangle spans 20 to 60 and 30 to 70, so its centre is 40, 50.
    EXPECT_NEAR(ui.text_rect("SR")->center().x, 40, 0.5);
    EXPECT_NEAR(ui.text_rect("SR")->center().y, 50, 0.5);

    // The cover arrives first, then the icon.
    cover = ctx.create_texture("cover", solid_icon(300, 400)).value();
    ui.frame(draw);
    EXPECT_TRUE(ui.texture_bounds(cover->id()));
    EXPECT_FALSE(ui.texture_bounds(placeholder.id()));
    EXPECT_FALSE(ui.find_text("SR"));

    icon = ctx.create_texture("icon", solid_icon(64, 64)).value();
    ui.frame(draw);
    EXPECT_TRUE(ui.texture_bounds(icon->id()));
    EXPECT_FALSE(ui.texture_bounds(cover->id()));
}

} // namespace
