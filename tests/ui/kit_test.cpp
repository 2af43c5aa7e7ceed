/*
 * Checks the kit's widgets by what they draw: sizes, colours, texts and clicks, read from headless
 * frames. A test draws some frames to learn where a widget lies, moves or presses the pointer
 * there, draws again and then reads the recorded texts, colour bounds and texture bounds. Pure
 * helpers, such as the colour, cropping and ellipsis functions, are also called directly with
 * worked cases. Responses are stored in variables outside the drawing callback, so they hold the
 * values of the last frame drawn.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include <imgui.h>

#include "support/drawn_vertices.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/kit.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/texture.hpp"
#include "util/image.hpp"
#include "util/text.hpp"

namespace {

using namespace std::chrono_literals;
using Draw = std::function<void(const toolkit::Context&)>;

// Page content inside a window at the display's corner, so clicks and popups work.
toolkit::Headless::Draw in_window(Draw draw)
{
    // The inner callback is copied into the returned one, but whatever it captured by reference
    // must outlive every frame that draws it.
    return [draw](const toolkit::Context& ctx) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        draw(ctx);
        ImGui::End();
    };
}

// Every channel, alpha included, is 200; the tests look for the texture's id, so the colour does
// not matter. The width is widened first, so the size is computed in std::size_t.
util::RgbaImage solid(int w, int h)
{
    return util::RgbaImage{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 200)};
}

TEST(ColoredButton, WidthIsTextPlus32OrTheMinimum)
{
    toolkit::Headless ui(ui::install_fonts);
    ui::Response done, ok;
    float done_text = 0;
    auto draw = in_window([&](const toolkit::Context& ctx) {
        done = ui::colored_button(ctx, "Done", ui::style::accent, 0, 38, 14);
        // The text of OK plus 32 stays below 120, so here the minimum decides the width.
        ok = ui::colored_button(ctx, "OK", ui::style::accent, 120, 34, 14);
        done_text = ui::text_size(ctx, "Done", ui::semibold_font(14)).x;
    });
    ui.frames(2, draw);
    EXPECT_FLOAT_EQ(done.rect.width(), done_text + 32);
    EXPECT_FLOAT_EQ(done.rect.height(), 38);
    EXPECT_FLOAT_EQ(ok.rect.width(), 120);
    EXPECT_FLOAT_EQ(ok.rect.height(), 34);
    auto text = ui.text_rect("Done");
    ASSERT_TRUE(text);
    // The text is centred, so the extra 32 pixels are split into 16 on each side.
    EXPECT_NEAR(text->center().x, done.rect.center().x, 0.5);
    EXPECT_EQ(ui.find_text("Done")->color, IM_COL32_WHITE);
}

TEST(ColoredButton, FillFadesTowardWhiteAndDarkensWhilePressed)
{
    struct Case {
        float h;
        bool pressed;
        // Hovering moves each channel 12 % of the way to white: green goes from 116 to 116 + 0.12
        // × 139 = 132.7, so 133. Pressing then multiplies all four by 0.85: 133 becomes 113 and
        // alpha 255 becomes 217. Alpha is already multiplied in, hence from_premultiplied().
        ImU32 want;
    } cases[] = {
        {0, false, ui::style::accent},
        {1, false, IM_COL32(31, 133, 231, 255)},
        {1, true, ui::style::from_premultiplied(26, 113, 196, 217)},
        {0, true, ui::style::from_premultiplied(0, 99, 194, 217)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::colored_button_fill(ui::style::accent, c.h, c.pressed), c.want) << c.h << " " << c.pressed;

    // Drawn: hovered long enough for the fade to finish, then held down.
    toolkit::Headless ui(test::sharp_edges(ui::install_fonts));
    ui::Response r;
    bool clicked = false;
    auto draw = in_window([&](const toolkit::Context& ctx) {
        r = ui::colored_button(ctx, "Install", ui::style::accent, 0, 38, 14);
        // `r` is overwritten in every frame, so a click is remembered here.
        clicked = clicked || r.clicked;
    });
    // These frames give the button a rectangle; without it there is no place to move the pointer
    // to.
    ui.frames(2, draw);
    ui.mouse_move(r.rect.center());
    ui.frames(10, draw);
    EXPECT_TRUE(ui.color_bounds(IM_COL32(31, 133, 231, 255)));
    ui.mouse_button(0, true);
    ui.frames(2, draw);
    auto pressed = ui.color_bounds(ui::style::from_premultiplied(26, 113, 196, 217));
    ASSERT_TRUE(pressed);
    EXPECT_NEAR(pressed->width(), r.rect.width(), 0.01);
    // Holding the button down is not yet a click. It counts on release, with the pointer still
    // over the button.
    EXPECT_FALSE(clicked);
    ui.mouse_button(0, false);
    ui.frame(draw);
    EXPECT_TRUE(clicked);
}

TEST(Chip, IconWidensByTwentyAndShiftsTheText)
{
    toolkit::Headless ui(test::sharp_edges(ui::install_fonts));
    toolkit::Texture icon = ui.ctx().create_texture("icon", solid(8, 8)).value();
    ui::Response plain, with_icon;
    ImVec2 plain_text, icon_text;
    auto draw = in_window([&](const toolkit::Context& ctx) {
        plain = ui::chip(ctx, "Racing", true);
        with_icon = ui::chip(ctx, "Puzzle", false, &icon);
        plain_text = ui::text_size(ctx, "Racing", ui::semibold_font(13));
        icon_text = ui::text_size(ctx, "Puzzle", ui::semibold_font(13));
    });
    ui.frames(2, draw);
    EXPECT_FLOAT_EQ(plain.rect.width(), 26 + plain_text.x);
    EXPECT_FLOAT_EQ(plain.rect.height(), plain_text.y + 14);
    // The 20 pixels are the 13 wide icon and a gap of 7. They sit left of the text, so the text's
    // centre moves right by half of that, 10.
    EXPECT_FLOAT_EQ(with_icon.rect.width(), 26 + 20 + icon_text.x);
    auto text = ui.text_rect("Puzzle");
    ASSERT_TRUE(text);
    EXPECT_NEAR(text->center().x - with_icon.rect.center().x, 10, 0.5);
    // Selected: light fill, dark text; not selected: panel fill, light text.
    EXPECT_EQ(ui.find_text("Racing")->color, ui::style::dark_text);
    EXPECT_EQ(ui.find_text("Puzzle")->color, ui::style::text);
    EXPECT_TRUE(ui.color_bounds(ui::style::text));
    auto panel = ui.color_bounds(ui::style::panel);
    ASSERT_TRUE(panel);
    // The selected chip has the light fill, so the panel colour spans the other chip alone.
    EXPECT_NEAR(panel->width(), with_icon.rect.width(), 0.01);
    auto image = ui.texture_bounds(icon.id());
    ASSERT_TRUE(image);
    EXPECT_FLOAT_EQ(image->width(), 13);
    EXPECT_FLOAT_EQ(image->height(), 13);
    EXPECT_NEAR(image->max.x, text->min.x - 7, 0.01);
}

TEST(ImageFill, CropsTheCentreToTheRectsAspect)
{
    struct Case {
        // 1920 × 1080 filling 184 × 246 shows 1080 × 184 / 246 = 807.8 columns, a share of 0.4207;
        // half of the rest, 0.2896, is cut on each side. The 100 × 400 image shows a quarter of
        // its height, from 0.375 to 0.625. An image one pixel wide is not cropped at all, so a
        // placeholder keeps its whole gradient.
        ImVec2 image, rect, uv_min, uv_max;
    } cases[] = {
        {{1920, 1080}, {184, 246}, {0.2896f, 0}, {0.7104f, 1}},
        {{1, 64}, {300, 20}, {0, 0}, {1, 1}},
        {{100, 400}, {200, 200}, {0, 0.375f}, {1, 0.625f}},
        {{200, 200}, {50, 50}, {0, 0}, {1, 1}},
    };
    for (const auto& c : cases) {
        ui::UvWindow uv = ui::image_fill_uv(c.image, c.rect);
        EXPECT_NEAR(uv.min.x, c.uv_min.x, 1e-4) << c.image.x;
        EXPECT_NEAR(uv.min.y, c.uv_min.y, 1e-4) << c.image.x;
        EXPECT_NEAR(uv.max.x, c.uv_max.x, 1e-4) << c.image.x;
        EXPECT_NEAR(uv.max.y, c.uv_max.y, 1e-4) << c.image.x;
    }

    toolkit::Headless ui(test::sharp_edges(ui::install_fonts));
    toolkit::Texture art = ui.ctx().create_texture("art", solid(192, 108)).value();
    // A texture that was never created; painting it has to pass without failing.
    toolkit::Texture freed;
    ui.frame([&](const toolkit::Context&) {
        ImDrawList* list = ImGui::GetForegroundDrawList();
        ui::paint_image_fill(list, {ImVec2(10, 10), ImVec2(194, 256)}, art, 12);
        ui::paint_image_fill(list, {ImVec2(300, 10), ImVec2(400, 100)}, freed, 12);
    });
    auto drawn = ui.texture_bounds(art.id());
    ASSERT_TRUE(drawn);
    EXPECT_NEAR(drawn->min.x, 10, 0.01);
    EXPECT_NEAR(drawn->max.y, 256, 0.01);
}

TEST(Placeholder, SixtyFourRowsFromTopToBottomColour)
{
    // Red climbs from 0 to 63 in the 63 steps between the first and last row, so its value equals
    // the row number. That makes a gradient shifted by one row easy to see.
    util::RgbaImage img = ui::placeholder_image(IM_COL32(0, 100, 255, 255), IM_COL32(63, 37, 0, 255));
    ASSERT_EQ(img.width, 1);
    ASSERT_EQ(img.height, 64);
    auto px = [&](int row, int ch) { return img.pixels[static_cast<std::size_t>(row) * 4 + ch]; };
    EXPECT_EQ(px(0, 0), 0);
    EXPECT_EQ(px(0, 1), 100);
    EXPECT_EQ(px(0, 2), 255);
    EXPECT_EQ(px(63, 0), 63);
    EXPECT_EQ(px(63, 1), 37);
    EXPECT_EQ(px(63, 2), 0);
    EXPECT_EQ(px(21, 0), 21);
    EXPECT_EQ(px(21, 1), 79); // 100 - 63 * 21 / 63
    // The fraction is dropped here; in row 32 the blue value ends at 125.
    EXPECT_EQ(px(32, 2), 125); // 255 - 255 * 32 / 63 = 125.48
    EXPECT_EQ(px(40, 3), 255);

    toolkit::Headless ui(ui::install_fonts);
    auto tex = ui::art_placeholder(ui.ctx(), "racer", IM_COL32(0, 0, 0, 255), IM_COL32_WHITE);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->name(), "racer-placeholder");
    EXPECT_EQ(tex->width(), 1);
    EXPECT_EQ(tex->height(), 64);
    // One pixel wide: stretched over the whole rectangle.
    ui::UvWindow uv = ui::image_fill_uv(tex->size(), ImVec2(184, 246));
    EXPECT_EQ(uv.min.x, 0);
    EXPECT_EQ(uv.max.y, 1);
}

TEST(ProgressBar, LabelPercentTrackAndFill)
{
    struct Case {
        // The bar is 300 wide here, so 0.425 fills 127.5 pixels, while its text rounds 42.5 up to
        // 43%. A fraction above 1 is drawn as full.
        float fraction;
        const char* percent;
        float fill;
    } cases[] = {{0.425f, "43%", 127.5f}, {0, "0%", 0}, {1, "100%", 300}, {1.7f, "100%", 300}};
    for (const auto& c : cases) {
        // Each case gets its own UI, so nothing carries over from the bar before.
        toolkit::Headless ui(test::sharp_edges(ui::install_fonts));
        ImVec2 origin;
        auto draw = in_window([&](const toolkit::Context& ctx) {
            // The bar starts at the cursor, so this is the left edge from which the right end of
            // the percentage is measured.
            origin = ImGui::GetCursorScreenPos();
            ui::progress_bar(ctx, "Downloading", c.fraction);
        });
        ui.frames(2, draw);
        const toolkit::DrawnText* label = ui.find_text("Downloading");
        const toolkit::DrawnText* percent = ui.find_text(c.percent);
        ASSERT_TRUE(label && percent) << c.fraction;
        EXPECT_EQ(label->color, ui::style::text);
        EXPECT_EQ(percent->color, ui::style::text_secondary);
        EXPECT_NEAR(ui.text_rect(c.percent)->max.x, origin.x + 300, 0.5);
        auto track = ui.color_bounds(ui::style::hover);
        ASSERT_TRUE(track);
        EXPECT_NEAR(track->width(), 300, 0.01);
        EXPECT_NEAR(track->height(), 6, 0.01);
        auto fill = ui.color_bounds(ui::style::accent);
        // At zero no fill is drawn, so there are no bounds to compare.
        if (c.fill == 0) {
            EXPECT_FALSE(fill);
        } else {
            ASSERT_TRUE(fill);
            EXPECT_NEAR(fill->width(), c.fill, 0.01);
            EXPECT_NEAR(fill->min.x, track->min.x, 0.01);
        }
    }
}

TEST(PlayersPill, LabelledPillAndBareCount)
{
    toolkit::Headless ui(test::sharp_edges(ui::install_fonts));
    int count = 3;
    bool label = true;
    // The count and the label flag are captured by reference, so changing them between frames
    // drives the same callback through all three forms.
    auto draw = [&](const toolkit::Context& ctx) {
        ui::players_pill(ctx, ImGui::GetForegroundDrawList(), count, label, 400, 100);
    };
    ui.frames(2, draw);
    auto text = ui.text_rect("3 playing");
    ASSERT_TRUE(text);
    EXPECT_NEAR(text->center().y, 100, 0.5);
    auto pill = ui.color_bounds(IM_COL32(0, 0, 0, 170));
    ASSERT_TRUE(pill);
    EXPECT_NEAR(pill->max.x, 400, 0.01);
    EXPECT_TRUE(pill->contains(text->min) && pill->contains(text->max));
    auto dot = ui.color_bounds(ui::style::players_dot);
    ASSERT_TRUE(dot);
    EXPECT_NEAR(dot->center().x + 10, text->min.x, 0.01); // dot at s + 4, text at s + 14

    label = false;
    ui.frame(draw);
    ASSERT_TRUE(ui.find_text("3"));
    // Without the label the dark pill goes away, while the number still ends at x = 400.
    EXPECT_FALSE(ui.color_bounds(IM_COL32(0, 0, 0, 170)));
    EXPECT_NEAR(ui.text_rect("3")->max.x, 400, 0.5);

    // With nobody playing nothing may be drawn. The callback opens no window, so a single vertex
    // left over would come from the pill.
    count = 0;
    ui.frame(draw);
    EXPECT_EQ(ui.vertex_count(), 0u);
}

TEST(FitText, MiddleEllipsisKeepsTwoFifthsInFront)
{
    // Of 10 characters kept, 4 go in front and 6 behind. The front share rounds down: of 1
    // character none goes in front, and of 5 two do.
    EXPECT_EQ(ui::middle_ellipsis("abcdefghijklmnop", 10), "abcd…klmnop");
    EXPECT_EQ(ui::middle_ellipsis("abcdefghijklmnop", 0), "…");
    EXPECT_EQ(ui::middle_ellipsis("abcdefghijklmnop", 1), "…p");
    // Letters count as one character however many bytes they take in UTF-8.
    EXPECT_EQ(ui::middle_ellipsis("Łódź Æbø Жук", 5), "Łó…Жук");
}

TEST(FitText, ShortensToTheLongestThatFits)
{
    toolkit::Headless ui(ui::install_fonts);
    const toolkit::FontId font{toolkit::proportional, 14};
    const std::string path = "/home/player/Games/Ovra/installs/a-rather-long-game-name/build-1234";
    ui.frame([&](const toolkit::Context& ctx) {
        // Fits: unchanged, even with its own "…".
        EXPECT_EQ(ui::fit_text(ctx, "Wait…", font, 200), "Wait…");
        for (float width : {120.f, 200.f, 333.f}) {
            std::string fitted = ui::fit_text(ctx, path, font, width);
            EXPECT_TRUE(ui::text_fits(ctx, fitted, font, width)) << width;
            EXPECT_NE(fitted, path);
            // The ellipsis is one character of the result, so the rest is what was kept of the
            // path.
            std::size_t kept = util::char_count(fitted) - 1;
            EXPECT_EQ(fitted, ui::middle_ellipsis(path, kept));
            // One more character would no longer fit, which proves that the result is the longest
            // possible and not just short enough.
            EXPECT_FALSE(ui::text_fits(ctx, ui::middle_ellipsis(path, kept + 1), font, width)) << width;
            EXPECT_TRUE(fitted.starts_with("/home"));
        }
        // The ellipsis comes back even where it is wider than the space.
        EXPECT_EQ(ui::fit_text(ctx, path, font, 1), "…");
    });
}

TEST(BannerParallax, FollowsThePointerAndEasesBack)
{
    toolkit::Headless ui(ui::install_fonts);
    const ui::Rect banner{ImVec2(100, 100), ImVec2(500, 300)};
    // Starts away from zero, so the first expectations show that the function really returned
    // zero.
    ImVec2 offset(9, 9);
    auto draw = in_window([&](const toolkit::Context& ctx) { offset = ui::banner_pointer_offset(ctx, banner); });
    ui.frames(3, draw);
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(offset.y, 0);

    // The offset is measured from the banner's centre (300, 200) in halves of its size, 200 × 100.
    // That gives (500 − 300) / 200 = 1 and (150 − 200) / 100 = −0.5.
    ui.mouse_move(ImVec2(500, 150)); // right edge, a quarter down
    // This frame lets the banner notice the pointer and begin to ease. The clock is moved after
    // it, since time passed earlier would not count towards the movement.
    ui.frame(draw);
    ui.advance(400ms);
    ui.frame(draw);
    EXPECT_NEAR(offset.x, 1, 1e-4);
    EXPECT_NEAR(offset.y, -0.5, 1e-4);

    ui.mouse_move(ImVec2(700, 500));
    ui.frame(draw);
    ui.advance(100ms);
    ui.frame(draw);
    // After 100 ms the offset is between its old value and rest, so it neither jumps back nor
    // stays where it was.
    EXPECT_GT(offset.x, 0.05);
    EXPECT_LT(offset.x, 1);
    ui.advance(400ms);
    ui.frame(draw);
    EXPECT_NEAR(offset.x, 0, 1e-4);
    EXPECT_NEAR(offset.y, 0, 1e-4);
}

TEST(IconButtons, HoverColoursTooltipsAndClicks)
{
    toolkit::Headless ui(ui::install_fonts);
    ui::Response icon, back;
    int back_clicks = 0;
    auto draw = in_window([&](const toolkit::Context& ctx) {
        icon = ui::icon_button(ctx, "⋯", "More");
        back = ui::back_to_library_button(ctx, ImGui::GetWindowDrawList(), ImVec2(200, 300));
        // The flag adds 1 in a frame with a click and 0 otherwise, so a click reported twice would
        // show.
        back_clicks += back.clicked;
    });
    ui.frames(2, draw);
    EXPECT_FLOAT_EQ(icon.rect.width(), 36);
    EXPECT_EQ(ui.find_text("⋯")->color, ui::style::text_secondary);
    EXPECT_FALSE(ui.color_bounds(ui::style::hover));
    // The button sits 24 right of and 22 below the point it is given.
    EXPECT_EQ(back.rect.min.x, 224);
    EXPECT_EQ(back.rect.min.y, 322);
    EXPECT_TRUE(ui.color_bounds(IM_COL32(0, 0, 0, 130)));

    ui.mouse_move(icon.rect.center());
    // Enough frames for the hover colour to reach its end and for the tooltip to appear.
    ui.frames(12, draw);
    EXPECT_EQ(ui.find_text("⋯")->color, ui::style::text);
    EXPECT_TRUE(ui.color_bounds(ui::style::hover));
    EXPECT_TRUE(ui.find_text("More"));

    ui.click(back.rect.center(), draw);
    EXPECT_EQ(back_clicks, 1);
    // Under the pointer the dark backing goes from alpha 130 to 200.
    EXPECT_TRUE(ui.color_bounds(IM_COL32(0, 0, 0, 200)));
    ui.frames(10, draw);
    EXPECT_TRUE(ui.find_text("Back to library"));
}

TEST(MenuItem, SpansTheMenuAndClosesIt)
{
    toolkit::Headless ui(ui::install_fonts);
    bool open_now = true, clicked = false, is_open = false;
    auto draw = in_window([&](const toolkit::Context& ctx) {
        // Opened once only; asking in each frame would open the menu again after the click had
        // closed it.
        if (open_now) ImGui::OpenPopup("menu");
        open_now = false;
        is_open = ImGui::BeginPopup("menu");
        if (is_open) {
            ImGui::Dummy(ImVec2(200, 1));
            // The item stands before `||` so that it is drawn in every frame. The other way round
            // it would vanish as soon as `clicked` was set.
            clicked = ui::menu_item(ctx, "Settings") || clicked;
            ImGui::EndPopup();
        }
    });
    ui.frames(3, draw);
    ASSERT_TRUE(is_open);
    auto item = ui.text_rect("Settings");
    ASSERT_TRUE(item);
    EXPECT_EQ(ui.find_text("Settings")->color, ui::style::text);
    ui.click(item->center(), draw);
    EXPECT_TRUE(clicked);
    // The click closes the popup, and the next BeginPopup() reports it, so one more frame is
    // drawn.
    ui.frame(draw);
    EXPECT_FALSE(is_open);
}

TEST(Gradient, TopAndBottomColoursOnTheirCorners)
{
    toolkit::Headless ui(ui::install_fonts);
    ui.frame([](const toolkit::Context&) {
        ui::vertical_gradient(ImGui::GetForegroundDrawList(), {ImVec2(10, 20), ImVec2(110, 220)},
                              IM_COL32(255, 0, 0, 255), IM_COL32(0, 0, 255, 255));
    });
    // The colours sit on the corner vertices and are blended between them. Pure red is found on
    // the two upper corners alone, hence bounds 100 wide with no height.
    auto top = ui.color_bounds(IM_COL32(255, 0, 0, 255));
    auto bottom = ui.color_bounds(IM_COL32(0, 0, 255, 255));
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->min.y, 20);
    EXPECT_EQ(top->max.y, 20);
    EXPECT_EQ(top->width(), 100);
    EXPECT_EQ(bottom->min.y, 220);
}

} // namespace

namespace {

TEST(SecondaryButton, SemiboldLabelOnThePanelFill)
{
    toolkit::Headless ui(ui::install_fonts);
    ui::Response r;
    auto draw = in_window([&](const toolkit::Context& ctx) {
        r = ui::secondary_button(ctx, "Cancel");
        // A label in another size and colour is drawn after the button to show that each text
        // keeps its own style.
        ui::label(ctx, ui::styled_text("Ready", ui::semibold_font(12), ui::style::success));
    });
    ui.frames(2, draw);
    const toolkit::DrawnText* text = ui.find_text("Cancel");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->family, ui::semibold);
    EXPECT_EQ(text->size, 14);
    EXPECT_EQ(text->color, ui::style::text);
    auto fill = ui.color_bounds(ui::style::panel);
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->contains(ui.text_rect("Cancel")->center()));
    const toolkit::DrawnText* ready = ui.find_text("Ready");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->color, ui::style::success);
    EXPECT_EQ(ready->size, 12);
    ui.click(r.rect.center(), draw);
    EXPECT_TRUE(r.clicked);
}

} // namespace
