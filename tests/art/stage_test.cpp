/*
 * Checks how a picked image file becomes staged art: the slot its shape suggests, the bytes to
 * upload, the preview's size and the hints for the user. stage decodes the upload again, so the
 * table compares the real size as well as the reported one. Expected sizes follow from a limit per
 * slot, and smaller pictures aren't enlarged. The last test uses decode_art_file, which starts
 * from raw bytes and reports a failure under the file's name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "art_support.hpp"
#include "assets/art/stage.hpp"

namespace {

using art::ArtKind;

struct Staged {
    art::StagedArt art;
    util::RgbaImage upload;
};

// Returns an empty Staged on failure, after a non-fatal check, so the remaining rows of the table
// still run.
Staged stage(const std::string& bytes, std::string name = "art.png")
{
    const util::RgbaImage source = arttest::decoded(bytes);
    EXPECT_GT(source.width, 0);
    auto staged = assets::stage_art_image(assets::slot_for_shape(source.width, source.height), std::move(name), bytes, source);
    EXPECT_TRUE(staged);
    if (!staged) return {};
    Staged out{std::move(*staged), {}};
    out.upload = arttest::decoded(out.art.upload_bytes);
    return out;
}

TEST(Staging, SlotUploadFormPreviewAndHintsByTheSourcesShape)
{
    using Size = std::pair<int, int>;
    struct Case {
        const char* what;
        std::string bytes;
        ArtKind slot;
        // True when the upload must be the picked file itself: here the PNGs and JPEGs that fit
        // their slot's limit. The others are encoded anew.
        bool byte_for_byte;
        std::string extension;
        Size upload;
        // Scaled to fit with the shape kept: 3000 by 1000 at 1600 wide is 533 high, 800 by 1000 at
        // 600 high is 480 wide.
        Size preview;
        // Compared in order, shape before size. 1000 by 600 gets both hints; 900 by 300 is exactly
        // 3:1 and gets just the one about size.
        std::vector<std::string> hints;
    } cases[] = {
        {"a wide PNG above the hero limit", arttest::png(3000, 1000), ArtKind::Hero, false, "png", {2400, 800},
         {1600, 533}, {}},
        {"a square JPEG within the icon limit", arttest::jpeg(500, 500), ArtKind::Icon, true, "jpg", {500, 500},
         {256, 256}, {}},
        {"a tiny icon", arttest::png(100, 100), ArtKind::Icon, true, "png", {100, 100}, {100, 100},
         {"100×100 is tiny; 512×512 is ideal."}},
        {"a cover far from 2:3", arttest::png(800, 1000), ArtKind::Cover, true, "png", {800, 1000}, {480, 600},
         {"800×1000 is far from 2:3 portrait, so the card crops it."}},
        {"a small 2:3 cover", arttest::png(300, 449), ArtKind::Cover, true, "png", {300, 449}, {300, 449},
         {"300×449 is small; it'll look soft (600×900 is ideal)."}},
        {"a WebP cover", arttest::webp(1000, 1500), ArtKind::Cover, false, "png", {800, 1200}, {400, 600}, {}},
        {"a big JPEG cover stays a JPEG", arttest::jpeg(1300, 1950), ArtKind::Cover, false, "jpg", {800, 1200},
         {400, 600}, {}},
        {"a narrow, small hero", arttest::png(1000, 600), ArtKind::Hero, true, "png", {1000, 600}, {1000, 600},
         {"1000×600 isn't a wide banner (about 3:1), so the app page crops it a lot.",
          "1000×600 is small; it'll look soft (1920×620 is ideal)."}},
        {"a short banner", arttest::png(900, 300), ArtKind::Hero, true, "png", {900, 300}, {900, 300},
         {"900×300 is small; it'll look soft (1920×620 is ideal)."}},
        {"a square banner", arttest::png(1500, 900), ArtKind::Hero, true, "png", {1500, 900}, {1500, 900},
         {"1500×900 isn't a wide banner (about 3:1), so the app page crops it a lot."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row is staged under the default name art.png, so the jpg rows also show that the
        // extension comes from the content, not the name.
        const Staged s = stage(c.bytes);
        EXPECT_EQ(assets::slot_for_shape(s.art.source_size.first, s.art.source_size.second), c.slot);
        EXPECT_EQ(s.art.upload_bytes == c.bytes, c.byte_for_byte);
        EXPECT_EQ(s.art.extension, c.extension);
        EXPECT_EQ(s.art.upload_size, c.upload);
        EXPECT_EQ((Size{s.upload.width, s.upload.height}), c.upload); // what the bytes really hold
        EXPECT_EQ((Size{s.art.preview.width, s.art.preview.height}), c.preview);
        EXPECT_EQ(s.art.hints, c.hints);
        EXPECT_EQ(s.art.source_bytes, c.bytes);
        EXPECT_EQ(s.art.source_name, "art.png");
    }
    // The same picture staged as an icon by hand (a move): the icon's checks apply.
    const std::string wide = arttest::png(1000, 600);
    auto icon = assets::stage_art_image(ArtKind::Icon, "w.png", wide, arttest::decoded(wide));
    ASSERT_TRUE(icon);
    // 600 × 512 / 1000 = 307.2 becomes 307, and the preview's 153.6 becomes 154: sizes are rounded
    // to the nearest pixel.
    EXPECT_EQ(icon->upload_size, (Size{512, 307}));
    EXPECT_EQ((Size{icon->preview.width, icon->preview.height}), (Size{256, 154}));
    EXPECT_EQ(icon->hints, std::vector<std::string>{"1000×600 isn't square, so it gets cropped."});
}

TEST(Staging, ShapeBoundsGoToTheIconSlot)
{
    // Width over height from 0.85 to 1.5, both ends included, is an icon; 84 by 100 falls to the
    // cover and 151 by 100 to the hero.
    struct Case {
        int w, h;
        ArtKind want;
    } cases[] = {{85, 100, ArtKind::Icon},  {150, 100, ArtKind::Icon}, {84, 100, ArtKind::Cover},
                 {151, 100, ArtKind::Hero}, {2, 3, ArtKind::Cover},    {1, 1, ArtKind::Icon}};
    for (const Case& c : cases) EXPECT_EQ(assets::slot_for_shape(c.w, c.h), c.want) << c.w << "×" << c.h;
}

TEST(Staging, AFileThatDoesNotDecodeNamesItself)
{
    auto staged = assets::decode_art_file(ArtKind::Cover, "notes.png", "plain text, not a picture");
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().message(), "notes.png isn't a PNG or JPEG we can read");
    EXPECT_EQ(staged.error().chain().size(), 2u); // with the decoder's reason as its cause

    auto huge = assets::decode_art_file(ArtKind::Cover, "huge.png", arttest::forged_png(7000, 7000));
    ASSERT_FALSE(huge);
    // to_string joins the chain with a colon, while message above gives just the outermost part.
    EXPECT_EQ(huge.error().to_string(), "huge.png isn't a PNG or JPEG we can read: image too large (7000 × 7000)");

    auto fine = assets::decode_art_file(ArtKind::Hero, "wide.jpg", arttest::jpeg(1920, 620));
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->extension, "jpg");
    EXPECT_TRUE(fine->hints.empty());
}

} // namespace
