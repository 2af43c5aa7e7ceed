/*
 * Exercises texture handles and their store through a headless toolkit context, with no graphics
 * card behind it. Creation returns either a handle or an error value, and copies of a handle share
 * one texture. Dropping the last copy lowers the store's live count at once, while its deletion
 * count moves only with collect() or shutdown(). The drawing test follows an id from creation into
 * the recorded draw data, where it is looked up again with its bounds.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <imgui.h>

#include "ui/toolkit/headless.hpp"
#include "ui/toolkit/texture.hpp"

namespace {

// The byte count is separate from the size so that a test can build an image that doesn't add up;
// a sound one needs w × h × 4 bytes, such as 2 × 3 × 4 = 24.
util::RgbaImage image(int w, int h, std::size_t bytes)
{
    util::RgbaImage img;
    img.width = w;
    img.height = h;
    img.pixels.assign(bytes, 0xff);
    return img;
}

TEST(HeadlessTextures, GetDistinctFakeIdsAndDrawLikeRealOnes)
{
    toolkit::Headless ui;
    auto a = ui.ctx().create_texture("cover", image(2, 3, 24));
    auto b = ui.ctx().create_texture("icon", image(1, 64, 256));
    ASSERT_TRUE(a) << a.error().to_string();
    ASSERT_TRUE(b) << b.error().to_string();
    EXPECT_NE(a->id(), ImTextureID{});
    EXPECT_NE(a->id(), b->id());
    EXPECT_EQ(a->name(), "cover");
    EXPECT_EQ(b->width(), 1);
    EXPECT_EQ(b->height(), 64);
    EXPECT_EQ(ui.ctx().textures().live(), 2u);

    ui.frames(2, [&](const toolkit::Context&) { // an auto-sized window shows from its second frame
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::Image(*a, ImVec2(40, 30)); // a Texture passes as an ImTextureID
        ImGui::End();
    });
    auto drawn = ui.textures_drawn();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), a->id()), drawn.end());
    auto box = ui.texture_bounds(a->id());
    ASSERT_TRUE(box);
    EXPECT_FLOAT_EQ(box->width(), 40);
    EXPECT_FLOAT_EQ(box->height(), 30);
}

TEST(HeadlessTextures, ReleasedWhenTheLastHandleGoes)
{
    toolkit::Headless ui;
    {
        auto t = ui.ctx().create_texture("t", image(1, 1, 4));
        ASSERT_TRUE(t);
        // The copy shares the texture with *t, so emptying *t below still leaves one owner until
        // the scope ends.
        toolkit::Texture copy = *t;
        *t = toolkit::Texture{};
        EXPECT_EQ(ui.ctx().textures().live(), 1u);
    }
    EXPECT_EQ(ui.ctx().textures().live(), 0u);
    // A worker may drop the last copy.
    auto t = ui.ctx().create_texture("t", image(1, 1, 4));
    ASSERT_TRUE(t);
    // The handle moves into the closure, so the worker holds the last one, and join() puts its
    // release before the count is read.
    std::thread([h = std::move(*t)]() mutable { h = {}; }).join();
    EXPECT_EQ(ui.ctx().textures().live(), 0u);
}

// A texture's name may be given out again only once it was deleted, after the frame that let it
// go: the count of deletions is what tells a kept frame that a name may stand for other pixels.
TEST(HeadlessTextures, CountDeletionsWhenTheirNamesAreFreed)
{
    toolkit::Headless ui;
    toolkit::TextureStore& store = ui.ctx().textures();
    auto kept = ui.ctx().create_texture("kept", image(1, 1, 4));
    auto dropped = ui.ctx().create_texture("dropped", image(1, 1, 4));
    ASSERT_TRUE(kept && dropped);
    EXPECT_EQ(store.created(), 2u);
    EXPECT_EQ(store.deleted(), 0u) << "a texture made deletes nothing";
    *dropped = toolkit::Texture{};
    EXPECT_EQ(store.deleted(), 0u) << "released, not yet deleted";
    // The first collect() turns the release into a deletion; the second finds nothing new and
    // leaves the count at 1.
    store.collect();
    EXPECT_EQ(store.deleted(), 1u);
    store.collect();
    EXPECT_EQ(store.deleted(), 1u);
    store.shutdown();
    EXPECT_EQ(store.deleted(), 2u) << "the textures alive at the end go too";
}

TEST(HeadlessTextures, RefusesWhatIsNoImageAndOtherThreads)
{
    toolkit::Headless ui;
    // 15 bytes is one short of 2 × 2 × 4 = 16. The 20000 × 1 image has its full 80000 bytes, so
    // only the size limit can refuse it.
    struct Case {
        util::RgbaImage img;
        const char* error;
    } cases[] = {
        {image(0, 4, 0), "texture \"x\": the image is empty"},
        {image(2, 2, 15), "texture \"x\": 15 bytes of pixels do not make a 2 × 2 RGBA image"},
        {image(20000, 1, 80000), "texture \"x\": 20000 × 1 is larger than the 16384 pixels the graphics card takes"},
    };
    for (const auto& c : cases) {
        auto t = ui.ctx().create_texture("x", c.img);
        ASSERT_FALSE(t);
        EXPECT_EQ(t.error().to_string(), c.error);
    }
    std::string error;
    // The worker writes error and the test reads it only after join(), so no lock is needed.
    std::thread([&] {
        auto t = ui.ctx().create_texture("x", image(1, 1, 4));
        if (!t) error = t.error().to_string();
    }).join();
    EXPECT_EQ(error, "texture \"x\": textures can be created only on the UI thread");
}

} // namespace
