// The banner at rest and between slides: what it keeps and what it lets go, and the frames a
// slide change costs.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "page_support.hpp"
#include "support/screenshot.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/library/carousel.hpp"
#include "ui/toolkit/kept_frame.hpp"
#include "ui/toolkit/native.hpp"
#include "ui/toolkit/picture.hpp"
#include "ui/toolkit/texture.hpp"
#include "util/fs.hpp"
#include "util/image.hpp"

// Named apart: the test files of this folder are compiled together.
namespace carousel_rest {
namespace {

using namespace std::chrono_literals;
using test::SampleApp;

constexpr std::int64_t hour = 3600;

const std::vector<SampleApp> fresh = {
    {"alpha", "Alpha Rally", "game", {platform::Os::Linux}, 1 * hour, {}, "1.2.0", "Drift through the night."},
    {"beta", "Beta Paint", "software", {platform::Os::Linux}, 2 * hour},
    {"gamma", "Gamma Tools", "", {platform::Os::Linux}, 3 * hour},
};

struct CarouselRest : ::testing::Test {
    CarouselRest() { core.install_dir = programs.path(); }

    toolkit::Headless ui{ui::install_fonts};
    test::TempDir programs; // the installs' programs
    test::CoreParts core;
    test::PageStores stores;
    bool shown = true; // false: the page without its banner (the Store closed)
    test::PageFrames page{ui, core, stores,
                          [this](library::PagesState& own, const test::PageViews& views, const toolkit::Context& ctx,
                                 ui::Actions& actions) {
                              if (!shown) return;
                              carousel::draw(own.carousel, views.library, ctx, actions);
                          }};

    carousel::State& state() { return page.own.carousel; }

    void SetUp() override
    {
        test::set_library(core, fresh);
        page.hover(ImVec2(1170, 700)); // off the banner, which would stop it
        ASSERT_LT(ui.run_until_idle(page.draw()), 100);
    }

    // The frames the window would draw from the next slide's due time until the banner rests
    // again: the loop sleeps until each deadline the change asks for. Their digests in order.
    std::vector<std::uint64_t> next_slide()
    {
        std::vector<std::uint64_t> digests;
        const auto due = ui.ctx().repaint_deadline();
        if (!due) return digests;
        if (*due > ui.now()) ui.advance(*due - ui.now());
        ui.run_until_idle(page.draw(), 100, &digests);
        for (int i = 0; i < 100; ++i) {
            const auto next = ui.ctx().repaint_deadline();
            if (!next || *next - ui.now() > 1s) break;
            if (*next > ui.now()) ui.advance(*next - ui.now());
            ui.run_until_idle(page.draw(), 100, &digests);
        }
        return digests;
    }

    std::optional<float> title_x(const char* title) const
    {
        const auto* text = ui.find_text(title);
        return text ? std::optional<float>(ui.text_rect(title)->min.x) : std::nullopt;
    }
};

// The two slides of a change are kept as pictures from one change to the next (the slide that
// came in goes out as the same picture), and let go as soon as a frame no longer draws the banner.
TEST_F(CarouselRest, PicturesStayBetweenSlidesAndGoWithTheBanner)
{
    EXPECT_EQ(toolkit::pictures_held(ui.ctx()), 0u) << "a banner that never moved has no pictures";
    ASSERT_FALSE(next_slide().empty());
    EXPECT_EQ(state().current, 1u);
    EXPECT_EQ(toolkit::pictures_held(ui.ctx()), 2u);

    // At rest, seconds later, the pictures wait for the next change.
    ui.advance(3s);
    page.frame();
    EXPECT_EQ(toolkit::pictures_held(ui.ctx()), 2u);
    const std::uint64_t paints = toolkit::picture_paints();
    ASSERT_FALSE(next_slide().empty());
    EXPECT_EQ(toolkit::picture_paints() - paints, 1u) << "only the slide coming in is painted anew";

    shown = false;
    page.frame();
    EXPECT_EQ(toolkit::pictures_held(ui.ctx()), 0u) << "the page without the banner keeps none";
    shown = true;
    ASSERT_FALSE(next_slide().empty());
    EXPECT_EQ(toolkit::pictures_held(ui.ctx()), 2u) << "back on the page, a change paints them again";
}

// A slide change costs few frames, each different from the one before, and the first of them
// already moves the slides: a frame that shows the banner as it stood would be drawn for nothing.
TEST_F(CarouselRest, ASlideChangeDrawsFewFramesAndEachOneMoves)
{
    for (int slide = 1; slide <= 3; ++slide) {
        SCOPED_TRACE(slide);
        const std::optional<float> resting = title_x(slide == 1 ? "Alpha Rally" : slide == 2 ? "Beta Paint" : "Gamma Tools");
        ASSERT_TRUE(resting);
        const auto due = ui.ctx().repaint_deadline();
        ASSERT_TRUE(due);
        ui.advance(*due - ui.now());
        std::vector<std::uint64_t> digests;
        ui.frame_in_window(page.draw());
        const std::optional<float> first = title_x(slide == 1 ? "Alpha Rally" : slide == 2 ? "Beta Paint" : "Gamma Tools");
        ASSERT_TRUE(first) << "the leaving slide still shows in the first frame";
        // Half a pixel here, where pictures are painted in place: a whole one where they stand on
        // whole pixels.
        EXPECT_LE(*first, *resting - 0.5f) << "the first frame of the change moves the slide";

        const std::vector<std::uint64_t> rest = next_slide();
        const int frames = 1 + static_cast<int>(rest.size());
        EXPECT_GE(frames, 8) << "the slide still moves in steps the eye follows";
        EXPECT_LE(frames, 20);
        for (std::size_t i = 1; i < rest.size(); ++i) EXPECT_NE(rest[i], rest[i - 1]) << "frame " << i;
        EXPECT_EQ(state().current, static_cast<std::size_t>(slide % 3));
    }
}

// A page of the sample library in a real window (Mesa's software rasteriser), the pointer kept
// off it, for the banner's window tests.
class BannerPage : public toolkit::App {
protected:
    BannerPage()
    {
        core_.install_dir = programs_.path();
        test::set_library(core_, fresh);
    }
    // Begins the frame's full-window page; whether the banner rests after its last change.
    bool begin_page(const toolkit::Context& ctx)
    {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        // Wherever the display's pointer stands, it is off the banner, which would stop it.
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        return rests(ctx);
    }
    // Whether the banner rests: its last change is over.
    bool rests(const toolkit::Context& ctx) const
    {
        const double now = std::chrono::duration<double>(ctx.memory().frame_time().time_since_epoch()).count();
        return now - own_.carousel.switched_at >= carousel::transition_seconds;
    }

    test::TempDir programs_;
    test::CoreParts core_;
    test::PageStores stores_;
    library::PagesState own_;
    ui::Actions actions_;
};

// The banner in a real window (Mesa's software rasteriser), sliding from one slide to the next
// as soon as it rests. Each slide shows once before the counting starts, so that the fonts have
// every glyph and size; then the frames of the next changes are counted, with how the window
// painted them.
class SlidingBanner : public BannerPage {
public:
    static constexpr int counted_changes = 3;

    struct Counted {
        int frames = 0;
        toolkit::PaintCounts paints;
        toolkit::Rect banner;
        // At the end: the textures the banner's pictures are copied from, their filters and
        // widths.
        std::vector<std::pair<GLint, GLint>> pictures;
    };

    explicit SlidingBanner(Counted* counted) : counted_(counted) {}
    void update(const toolkit::Context& ctx) override
    {
        if (++frames_ > 3000) ctx.close();
        const bool resting = begin_page(ctx);
        carousel::State& state = own_.carousel;
        if (resting && frames_ > 1) {
            // The rest after a change (or the first frames) is over: the next slide is due now.
            if (changes_ == 3 + counted_changes) {
                const toolkit::PaintCounts paints = toolkit::paint_counts();
                counted_->paints = {paints.whole - start_.whole, paints.partial - start_.partial,
                                    paints.partial_pixels - start_.partial_pixels,
                                    paints.partial_indices - start_.partial_indices,
                                    paints.pictures_copied - start_.pictures_copied};
                counted_->frames = frames_ - start_frame_;
                closing_ = true;
                ctx.close();
            }
            if (changes_ == 3) start_ = toolkit::paint_counts(), start_frame_ = frames_;
            // Art that arrives meanwhile (a texture made, none deleted) changes nothing on screen.
            if (changes_ >= 3) {
                util::RgbaImage art{2, 2, std::vector<std::uint8_t>(16, 200)};
                if (auto made = ctx.create_texture("arrived art", art)) arrived_.push_back(std::move(*made));
            }
            state.shown_for = carousel::slide_seconds;
            ++changes_;
        }
        const test::PageViews views(core_, stores_);
        carousel::draw(state, views.library, ctx, actions_);
        // The banner's last item is the whole slide.
        counted_->banner = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
        if (closing_) look_at_textures();
        ImGui::End();
        // The frame that ends a change asks for the next one, which starts the next change.
        if (rests(ctx)) ctx.request_repaint_after({});
    }

private:
    // The last frame's pictures, each the quad after a copy_picture callback in the page's list.
    void look_at_textures()
    {
        GLint last = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
        const ImDrawList& list = *ImGui::GetWindowDrawList();
        for (int i = 0; i + 1 < list.CmdBuffer.Size; ++i) {
            if (list.CmdBuffer[i].UserCallback != toolkit::copy_picture) continue;
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(list.CmdBuffer[i + 1].TextureId)));
            GLint filter = 0, width = 0;
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
            counted_->pictures.emplace_back(filter, width);
        }
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last));
    }

    Counted* counted_;
    int frames_ = 0, changes_ = 0, start_frame_ = 0;
    bool closing_ = false;
    toolkit::PaintCounts start_;
    std::vector<toolkit::Texture> arrived_;
};

class BannerInAWindow : public test::DisplayTest {};

// Runs a banner app, made with what it records into, in a window of the virtual display.
template <class App, class Record>
auto run_banner(const char* title, Record* record)
{
    test::ScopedEnv env("DISPLAY", test::virtual_display());
    return toolkit::run_native("banner", toolkit::NativeOptions{.title = title},
                               [&](const toolkit::Context& ctx) -> std::unique_ptr<toolkit::App> {
                                   ui::install_fonts(ctx);
                                   return std::make_unique<App>(record);
                               });
}

// Every frame of a slide change differs from the one before and is painted in part, over the
// banner alone, also the first one while textures are made: the slides' pictures, drawn without
// blending, count as the banner's animation. Each frame copies the pictures it shows into the
// window (one at rest, two while they slide) rather than drawing them.
TEST_F(BannerInAWindow, EachFrameOfASlideChangeRepaintsTheBannerAlone)
{
    if (IsSkipped()) return;
    SlidingBanner::Counted counted;
    auto result = run_banner<SlidingBanner>("sliding banner", &counted);
    ASSERT_TRUE(result) << result.error().to_string();
    ASSERT_GT(counted.frames, 0) << "the counted changes never ended";
    // A change is some 15 frames; the frame that ends one starts the next.
    EXPECT_GE(counted.frames, SlidingBanner::counted_changes * 8);
    EXPECT_LE(counted.frames, SlidingBanner::counted_changes * 25);
    EXPECT_EQ(counted.paints.whole, 0u);
    EXPECT_EQ(counted.paints.partial, static_cast<std::uint64_t>(counted.frames)) << "no frame drawn for nothing";
    // The banner's own pixels, and the one around it for the anti-aliased fringe.
    const toolkit::Rect b = counted.banner;
    const double most = (std::ceil(b.max.x) - std::floor(b.min.x) + 2) * (std::ceil(b.max.y) - std::floor(b.min.y) + 2);
    EXPECT_GT(b.height(), 200.f);
    EXPECT_LE(static_cast<double>(counted.paints.partial_pixels), most * static_cast<double>(counted.paints.partial));
    const auto frames = static_cast<std::uint64_t>(counted.frames);
    EXPECT_GE(counted.paints.pictures_copied, frames);
    EXPECT_LE(counted.paints.pictures_copied, 2 * frames);
}

// The textures a slide's pictures are copied from are set up texel for pixel when they are made
// (nearest filtering, the banner's width): that set-up once went to GL's default texture
// object instead (the handle it was given had been moved from), and the pictures were filtered
// as any art, four texels read for each pixel wherever a picture is drawn rather than copied.
TEST_F(BannerInAWindow, ASlidesPictureIsSetUpInItsOwnTexture)
{
    if (IsSkipped()) return;
    SlidingBanner::Counted counted;
    auto result = run_banner<SlidingBanner>("banner's pictures", &counted);
    ASSERT_TRUE(result) << result.error().to_string();
    ASSERT_FALSE(counted.pictures.empty()) << "the banner at rest shows its slide's picture";
    const auto width = static_cast<GLint>(std::ceil(counted.banner.max.x) - std::floor(counted.banner.min.x));
    for (const auto& [filter, texels] : counted.pictures) {
        EXPECT_EQ(filter, GL_NEAREST);
        EXPECT_EQ(texels, width);
    }
}

// The whole screen as another X client sees it, once the renderer has drawn all it was given.
std::optional<util::RgbaImage> screen_shot()
{
    glFinish();
    return test::screen_now();
}

// The banner at rest after a slide change, photographed twice: shown as the picture of the slide
// that came in, and painted in place layer by layer once its pictures went (a frame without the
// banner lets them go).
class RestingBanner : public BannerPage {
public:
    struct Shots {
        std::optional<util::RgbaImage> as_picture, in_place;
        bool held_at_rest = false, held_after_leaving = true;
    };

    explicit RestingBanner(Shots* shots) : shots_(shots) {}
    void update(const toolkit::Context& ctx) override
    {
        if (++frames_ > 2000) ctx.close();
        ctx.request_repaint_after({});
        const bool resting = begin_page(ctx);
        carousel::State& state = own_.carousel;
        bool banner = true;
        switch (step_) {
        case Step::changing:
            // Two changes, so that the slide at rest came in as a picture in a change of its own.
            if (resting && frames_ > 1) {
                if (changes_ == 2) step_ = Step::at_rest;
                else state.shown_for = carousel::slide_seconds, ++changes_;
            }
            break;
        case Step::at_rest:
            // The slide at rest changes (its app's description): its picture is painted again.
            shots_->held_at_rest = held(ctx, state);
            core_.apps.at(state.slides.at(state.current % state.slides.size()).app).app.description =
                "A description that came in while the slide stood.";
            step_ = Step::changed;
            break;
        case Step::changed:
            shots_->as_picture = screen_shot();
            banner = false;
            step_ = Step::left;
            break;
        case Step::left:
            shots_->held_after_leaving = held(ctx, state);
            step_ = Step::in_place;
            break;
        case Step::in_place:
            shots_->in_place = screen_shot();
            ctx.close();
            break;
        }
        if (banner) {
            const test::PageViews views(core_, stores_);
            carousel::draw(state, views.library, ctx, actions_);
        }
        ImGui::End();
    }

private:
    enum class Step { changing, at_rest, changed, left, in_place };
    // Whether the slide at rest has its picture held, under the banner's id for its pictures.
    bool held(const toolkit::Context& ctx, const carousel::State& state)
    {
        ImGui::PushID("new-and-updated");
        const toolkit::Id owner = ImGui::GetID("slides");
        ImGui::PopID();
        return toolkit::picture_held(ctx, {owner, state.slides.at(state.current % state.slides.size()).app});
    }

    Shots* shots_;
    int frames_ = 0, changes_ = 0;
    Step step_ = Step::changing;
};

// Untouched, the banner at rest shows the slide that came in as its picture: the frame that ends
// a change paints one image instead of every layer of the slide, and looks as the slide painted
// in place, also after the slide changed while it stood.
TEST_F(BannerInAWindow, AtRestTheSlidesPictureLooksAsTheSlidePaintedInPlace)
{
    if (IsSkipped()) return;
    RestingBanner::Shots shots;
    auto result = run_banner<RestingBanner>("resting banner", &shots);
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_TRUE(shots.held_at_rest) << "the slide at rest came in as a picture";
    EXPECT_FALSE(shots.held_after_leaving) << "a frame without the banner lets its pictures go";
    ASSERT_TRUE(shots.as_picture && shots.in_place);
    ASSERT_EQ(shots.as_picture->pixels.size(), shots.in_place->pixels.size());
    // The picture is rasterised at its own origin: GL's interpolation of a gradient's colours
    // may round a level apart there, and nothing more.
    const auto& a = shots.as_picture->pixels;
    const auto& b = shots.in_place->pixels;
    const int w = static_cast<int>(shots.in_place->width);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < b.size(); i += 4) {
        int most = 0;
        for (std::size_t k = 0; k < 3; ++k) most = std::max(most, std::abs(int{a[i + k]} - int{b[i + k]}));
        if (most <= 1) continue;
        if (differing++ == 0)
            ADD_FAILURE() << fmt::format("at {},{}: {} {} {} as the picture, {} {} {} in place", (i / 4) % w, (i / 4) / w,
                                         a[i], a[i + 1], a[i + 2], b[i], b[i + 1], b[i + 2]);
    }
    EXPECT_EQ(differing, 0u);
}

} // namespace
} // namespace carousel_rest
