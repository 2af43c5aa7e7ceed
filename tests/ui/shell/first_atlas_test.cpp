// The window's first atlas against what its first page draws: the program started against both
// fakes, its frames driven as the window drives them until Home shows the social world, and the
// sizes those frames asked for compared with the ones baked before the first of them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "fakes/fake_gitlab.hpp"
#include "fakes/fake_social.hpp"
#include "support/app_fixture.hpp"
#include "support/test_support.hpp"
#include "ui/fonts/fonts.hpp"
#include "ui/frame.hpp"
#include "ui/style/style.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace std::chrono_literals;
using Sizes = std::map<std::string, std::vector<float>>;

Sizes baked(toolkit::Fonts& fonts)
{
    Sizes out;
    for (std::string_view family : {toolkit::proportional, toolkit::monospace, ui::semibold, ui::bold})
        out[std::string(family)] = fonts.baked_sizes(family);
    return out;
}

struct FirstPage {
    Sizes first; // baked before the first frame
    Sizes then;  // baked once Home shows the library and the sample world's feed and invite
    std::uint64_t rebuilds = 0; // of the atlas between the two
};

// The fonts of Home's first frames with the fonts set up by `set_up`.
FirstPage first_page_sizes(const std::function<void(toolkit::Fonts&)>& set_up)
{
    fakes::FakeGitlab gitlab;
    gitlab.load_sample(OVRA_FAKE_SAMPLE_DIR);
    gitlab.require_token("test-token");
    fakes::FakeSocial social;
    social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
    social.set_gitlab(gitlab.url(), "test-token");

    toolkit::Headless ui(toolkit::Headless::Options{ImVec2(1180, 720), 16ms, [&](const toolkit::Context& ctx) {
                                                        set_up(ctx.fonts());
                                                        ui::install_style(ctx);
                                                    }});
    test::AppFixture fx(ui.ctx(), test::token_config(gitlab.url(), "ovra"));
    // The fixture switches social features off; this start has them, at the fake.
    test::ScopedEnv social_url("OVRA_SOCIAL_URL", social.url());
    fx.restart(ui.ctx());
    ui::FrameUi own;
    auto frame = [&](const toolkit::Context& ctx) {
        fx.app().frame_step(ctx.now(), false);
        test::run_frame(fx.app(), own, ctx);
    };
    FirstPage sizes;
    std::uint64_t builds = 0;
    // The first frame's atlas: the one built before it draws.
    ui.frame([&](const toolkit::Context& ctx) {
        sizes.first = baked(ctx.fonts());
        builds = ctx.fonts().builds();
        frame(ctx);
    });
    const auto shown = [&] { return ui.find_text("Bram invited you") && ui.find_text_containing("Friends activity"); };
    for (int i = 0; i < 2000 && !shown(); ++i) {
        ui.frame(frame);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(shown()) << fmt::format("{}", fmt::join(ui.text_strings(), " | "));
    // What the last frames asked for is baked before the next one.
    ui.frames(2, frame);
    sizes.then = baked(ui.ctx().fonts());
    sizes.rebuilds = ui.ctx().fonts().builds() - builds;
    return sizes;
}

// The window bakes its fonts before it opens: every size Home draws is in that first atlas, so no
// rebuild of the whole atlas waits between the start and the first frame. The text styles alone
// lack sizes that page draws (which is what the window's list is for). Nor does the data Home
// shows once it came ask for a rebuild on screen: the side panel's search glyph, shown with the
// library, and the accent of a friend's name (Tomás) in the feed and the dock are baked already.
TEST(FirstAtlas, HoldsEverySizeAndGlyphTheFirstPageDraws)
{
    const FirstPage window = first_page_sizes(ui::set_up_window_fonts);
    EXPECT_EQ(window.then, window.first);
    EXPECT_EQ(window.rebuilds, 0u);

    const FirstPage styles = first_page_sizes(ui::set_up_fonts);
    EXPECT_NE(styles.then, styles.first);
}

} // namespace
