/*
 * Follows art from a repository's `.ovra` folder to decoded pictures, depth maps and hero layers.
 * Most tests fill a fake GitLab, call one loader and check the sizes, the colours or the order of
 * requests; black and white pictures tell which source was used. A local folder named by
 * OVRA_DEPTH_DIR can stand in for single depth files, so the fixture first removes that variable
 * and some tests set it again. The plain tests cover resizing, pixel limits, blurring and
 * splitting without a server. One test runs the whole loader and reads its events from a job
 * channel.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "art_support.hpp"
#include "assets/art/image_ops.hpp"
#include "assets/art/load.hpp"
#include "main/art_actions.hpp"
#include "fakes/fake_gitlab.hpp"
#include "gitlab/client.hpp"
#include "support/counting_repaint.hpp"
#include "support/test_support.hpp"

namespace {

using art::ArtKind;
using arttest::png;

// Encodes the slash alone, which is enough for the names used here: ".ovra/hero.png" becomes
// ".ovra%2Fhero.png". The result has to match the logged request path exactly.
std::string raw_path(const std::string& file)
{
    std::string encoded;
    for (char c : file) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    return "/api/v4/projects/ovra%2Falpha/repository/files/" + encoded + "/raw";
}

struct LoadRepo : ::testing::Test {
    fakes::FakeGitlab fake;
    CatalogApp app = arttest::repo_app();
    // Removes the variable for the length of the test, so a folder set on the developer's machine
    // can't answer in place of the fake repository.
    test::ScopedEnv no_local{"OVRA_DEPTH_DIR", std::nullopt};

    LoadRepo() { fake.add_project(fake.make_project("ovra/alpha"), 40); }
    gitlab::GitlabClient client() const { return gitlab::GitlabClient(fake.url(), gitlab::fixed_token("T")); }
    void put(const std::string& name, std::string bytes) { fake.set_file("ovra/alpha", "main", ".ovra/" + name, std::move(bytes)); }
    // Keeps the raw file requests in the order they were sent; the avatar's request has another
    // path and is left out.
    std::vector<std::string> raw_requests() const
    {
        std::vector<std::string> paths;
        for (const auto& r : fake.requests())
            if (r.path.ends_with("/raw")) paths.push_back(r.path);
        return paths;
    }
};

// Extensions are tried as png, jpg, jpeg, and the search stops at the first file found, so a kind
// costs between one and three requests.
TEST_F(LoadRepo, EachKindTakesTheFirstExtensionFoundAndTheIconFallsBackToTheAvatar)
{
    put("cover.jpeg", arttest::jpeg(300, 450));
    put("hero.png", png(1920, 620));
    fake.set_avatar("ovra/alpha", png(512, 512));
    const auto art = assets::fetch_art(client(), app);
    ASSERT_EQ(art.size(), 3u);
    EXPECT_EQ(art[0].first, ArtKind::Cover);
    EXPECT_EQ((std::pair{art[0].second.width, art[0].second.height}), (std::pair{300, 450})); // within 600: unchanged
    EXPECT_EQ(art[1].first, ArtKind::Hero);
    // The longer side is brought to 1600: 620 × 1600 / 1920 = 516.7, rounded to 517.
    EXPECT_EQ((std::pair{art[1].second.width, art[1].second.height}), (std::pair{1600, 517}));
    EXPECT_EQ(art[2].first, ArtKind::Icon);
    // This is the 512 pixel avatar brought down to the icon limit of 256, as the repository has no
    // icon file.
    EXPECT_EQ(art[2].second.width, 256);
    // cover.jpeg on the third request; the hero on the first; all three icon names missing.
    const std::vector<std::string> want = {raw_path(".ovra/cover.png"), raw_path(".ovra/cover.jpg"),
                                           raw_path(".ovra/cover.jpeg"), raw_path(".ovra/hero.png"),
                                           raw_path(".ovra/icon.png"), raw_path(".ovra/icon.jpg"),
                                           raw_path(".ovra/icon.jpeg")};
    EXPECT_EQ(raw_requests(), want);
}

TEST_F(LoadRepo, ABrokenFileHidesItsKindAndNothingAnswersForAMissingIcon)
{
    // The signature is right but the data isn't a picture, so the download succeeds and the
    // decoding fails. The first file found decides for its kind, whether or not it decodes.
    put("cover.png", "\x89PNG\r\n\x1a\nnot really");
    put("cover.jpg", arttest::jpeg(60, 90));
    const auto art = assets::fetch_art(client(), app);
    EXPECT_TRUE(art.empty()); // no cover (cover.jpg is never asked for), no hero, no icon, no avatar
    for (const std::string& path : raw_requests()) EXPECT_NE(path, raw_path(".ovra/cover.jpg"));
}

TEST_F(LoadRepo, ErrorsRedirectsAndOtherOriginsAsRealGitlabSendsThem)
{
    // It has its own address, so a redirect to it leaves the GitLab origin, where the token must
    // not be sent along.
    fakes::FakeGitlab storage; // object storage on another origin
    storage.script("GET", "/bucket/hero.png", {200, png(800, 300), "image/png"});
    // A server error with an HTML body counts as a missing file: the next extension is tried.
    fake.script("GET", raw_path(".ovra/cover.png"), {500, "<html><body>500 Internal Server Error</body></html>", "text/html"});
    // A relative Location with a body, as GitLab's web server answers.
    fake.script("GET", raw_path(".ovra/cover.jpg"),
                {302, "<html><body>You are being <a href=\"/moved/cover.jpg\">redirected</a>.</body></html>", "text/html",
                 {{"Location", "/moved/cover.jpg"}}});
    // The relative Location has to be resolved against the GitLab address. The HTML body of the
    // 302 must not be taken for the picture.
    fake.script("GET", "/moved/cover.jpg", {200, arttest::jpeg(120, 180), "image/jpeg"});
    fake.script("GET", raw_path(".ovra/hero.png"),
                {302, "<html><body>redirected</body></html>", "text/html", {{"Location", storage.url() + "/bucket/hero.png"}}});
    // The cover is reached through a failure and then a redirect, the hero through a redirect to
    // the other server; the icon has neither a file nor an avatar, so two entries remain.
    const auto art = assets::fetch_art(client(), app);
    ASSERT_EQ(art.size(), 2u);
    EXPECT_EQ((std::pair{art[0].second.width, art[0].second.height}), (std::pair{120, 180}));
    EXPECT_EQ((std::pair{art[1].second.width, art[1].second.height}), (std::pair{800, 300}));
    const auto stored = storage.requests();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].header("Authorization")); // the token stays with GitLab
}

// The longer side is held to the limit and the other follows in proportion: 2000 × 3000 at 600 is
// scaled by 0.2 to 400 × 600, and 3000 × 100 at 1600 gives 53.3, rounded to 53.
TEST(PrepareImage, ShrinksToTheKindsLimitAndNeverEnlarges)
{
    struct Case {
        int w, h, limit, want_w, want_h;
    } cases[] = {
        {2000, 3000, 600, 400, 600}, {300, 450, 600, 300, 450}, {3000, 100, 1600, 1600, 53}, {10, 10, 256, 10, 10},
    };
    for (const Case& c : cases) {
        auto image = assets::prepare_image(png(c.w, c.h), c.limit);
        ASSERT_TRUE(image) << c.w << "x" << c.h;
        EXPECT_EQ((std::pair{image->width, image->height}), (std::pair{c.want_w, c.want_h})) << c.w << "x" << c.h;
        // Four bytes a pixel whatever the source format, which code that walks the pixels relies
        // on.
        EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(c.want_w) * c.want_h * 4);
    }
    EXPECT_FALSE(assets::prepare_image("GIF89a", 600));
    EXPECT_TRUE(assets::prepare_image(arttest::webp(40, 60), 600));
}

// The exact message matters, because the forged files would fail in the decoder too. Naming the
// claimed size shows that the refusal came from the header, before memory for the pixels was asked
// for.
TEST(DecodedImages, AreCappedByPixelCountBeforeDecoding)
{
    // Repository art (many loaders at once) at 4096 × 4096; staged files (one at a time) at 6000 × 6000.
    auto huge = assets::decode(arttest::forged_png(9000, 9000), assets::repo_art_max_pixels);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().to_string(), "image too large (9000 × 9000)");
    // 25,000,000 pixels are over the repository limit of 16,777,216 but would pass the staged
    // limit of 36,000,000, so the two limits are told apart.
    auto over = assets::decode(arttest::forged_png(5000, 5000), assets::repo_art_max_pixels);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().to_string(), "image too large (5000 × 5000)");
    // One column more than allowed: 6001 × 6000 is 36,006,000 pixels.
    auto staged = assets::decode(arttest::forged_png(6001, 6000), assets::staged_art_max_pixels);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().to_string(), "image too large (6001 × 6000)");
    // The functions that resize afterwards must apply the limit as well, however small the size
    // they are asked for.
    EXPECT_FALSE(assets::prepare_image(arttest::forged_png(9000, 9000), 600));
    EXPECT_FALSE(assets::decode_image(arttest::forged_png(9000, 9000), 512));
}

// Unlike pictures, depth maps are also enlarged, so the longer side comes out equal to the
// requested one. For 1 × 5 at 96 the width is 96 / 5 = 19.2, rounded to 19.
TEST(DepthMaps, ScaleUpOrDownToTheSideAsBlurredLuminance)
{
    struct Case {
        int w, h, side, want_w, want_h;
    } cases[] = {{40, 20, 512, 512, 256}, {1024, 1024, 96, 96, 96}, {30, 90, 96, 32, 96}, {300, 100, 96, 96, 32},
                 {1, 5, 96, 19, 96}};
    for (const Case& c : cases) {
        auto map = assets::decode_image(png(c.w, c.h, 0xFFFFFFFF), c.side);
        ASSERT_TRUE(map);
        EXPECT_EQ((std::pair{map->width, map->height}), (std::pair<std::uint32_t, std::uint32_t>(c.want_w, c.want_h)));
        ASSERT_EQ(map->values.size(), static_cast<std::size_t>(c.want_w) * c.want_h);
        // The corner of an all-white picture stays at 1, so the blur must not mix in darkness from
        // beyond the border.
        EXPECT_NEAR(map->values.front(), 1.f, 1e-5);
    }
    // Left half black, right half white: the blur softens the edge only.
    auto map = assets::decode_image(png(arttest::image(96, 8, [](int x, int) { return x < 48 ? 0xFF000000u : 0xFFFFFFFFu; })), 96);
    ASSERT_TRUE(map);
    EXPECT_NEAR(map->values[0], 0.f, 1e-5);
    EXPECT_NEAR(map->values[95], 1.f, 1e-5);
    // Columns 47 and 48 lie on either side of the edge. Each takes a little from the other but
    // stays nearer to its own colour, while the outer columns remain pure.
    EXPECT_GT(map->values[47], 0.f);
    EXPECT_LT(map->values[47], 0.5f);
    EXPECT_GT(map->values[48], 0.5f);
    EXPECT_FALSE(assets::decode_image("nope", 96));
}

// The repository's maps are black and the folder's is white, so the first value tells where a map
// came from. The hero is found in the folder; the cover is not and falls back by itself.
TEST_F(LoadRepo, LocalDepthFilesWinEachOnItsOwn)
{
    test::TempDir local;
    put("cover-depth.png", png(8, 8, 0xFF000000));
    put("hero-depth.png", png(8, 8, 0xFF000000));
    test::write_text(local / "alpha-hero.png", png(8, 8, 0xFFFFFFFF));
    test::ScopedEnv dir("OVRA_DEPTH_DIR", local.path().string());
    auto hero = assets::load_depth_map(client(), app, ArtKind::Hero);
    auto cover = assets::load_depth_map(client(), app, ArtKind::Cover);
    ASSERT_TRUE(hero);
    ASSERT_TRUE(cover);
    EXPECT_NEAR(hero->values[0], 1.f, 1e-5); // the folder's
    EXPECT_NEAR(cover->values[0], 0.f, 1e-5); // the repository's: alpha.png is not in the folder
    // The size depends on the kind and not on the source: both files are 8 × 8, yet the hero
    // becomes 512 wide and the cover 96.
    EXPECT_EQ(hero->width, 512u);
    EXPECT_EQ(cover->width, 96u);
    EXPECT_FALSE(assets::load_depth_map(client(), app, ArtKind::Icon));
}

TEST_F(LoadRepo, AnEmptyDepthFolderNameIsTheWorkingFolder)
{
    test::TempDir cwd;
    // The working folder belongs to the whole process, so it has to be put back for the tests that
    // follow.
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    test::write_text(cwd / "alpha.png", png(4, 4, 0xFFFFFFFF));
    put("cover-depth.png", png(4, 4, 0xFF000000));
    put("hero-depth.png", png(4, 4, 0xFF000000));
    // Set but empty is different from unset: unset turns the local lookup off, while empty gives
    // paths relative to the working folder.
    test::ScopedEnv dir("OVRA_DEPTH_DIR", "");
    auto cover = assets::load_depth_map(client(), app, ArtKind::Cover);
    auto hero = assets::load_depth_map(client(), app, ArtKind::Hero);
    // Restored before the assertions, because a failing ASSERT returns at once and would leave
    // later tests in the temporary folder.
    std::filesystem::current_path(old);
    ASSERT_TRUE(cover);
    ASSERT_TRUE(hero);
    EXPECT_NEAR(cover->values[0], 1.f, 1e-5);
    EXPECT_NEAR(hero->values[0], 0.f, 1e-5); // alpha-hero.png is not there: the repository's
}

// The file really exists under sub/, so simply joining folder and name would find it. The id holds
// a slash and must be refused, and the repository has no cover-depth.png to fall back on.
TEST_F(LoadRepo, AnAppIdThatIsNoPlainNameIsNeverLookedUpLocally)
{
    test::TempDir local;
    std::filesystem::create_directories(local / "sub");
    test::write_text(local / "sub" / "game.png", png(4, 4, 0xFFFFFFFF));
    test::ScopedEnv dir("OVRA_DEPTH_DIR", local.path().string());
    app.id = "sub/game";
    EXPECT_FALSE(assets::read_depth_file(client(), app, "cover-depth.png", app.id + ".png"));
}

// Cuts 0 to 1 into equal bands: 2 gives [0, 0.5] and [0.5, 1], and 0 gives an empty list. The
// extra "note" checks that unknown keys are accepted.
std::string manifest(int bands)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < bands; ++i) list.push_back({static_cast<double>(i) / bands, static_cast<double>(i + 1) / bands});
    return nlohmann::json{{"version", 1}, {"bands", list}, {"note", "ignored"}}.dump();
}

TEST(SplitLayers, OneFullWidthStripPerBandFromTheTop)
{
    // Four horizontal bands of colour, 250 rows each.
    const std::uint32_t colours[] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    // Row y takes colour y / 250, so rows 0 to 249 are the first strip and each strip has one
    // colour.
    const std::string layers = png(arttest::image(1200, 1000, [&](int, int y) { return colours[y / 250]; }));
    EXPECT_FALSE(assets::split_layers(layers, manifest(3))); // 1000 rows don't divide by 3
    auto four = assets::split_layers(layers, manifest(4));
    ASSERT_TRUE(four);
    ASSERT_EQ(four->layers.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((std::pair{four->layers[i].width, four->layers[i].height}), (std::pair{1200, 250}));
        // Red and green are enough to tell the four colours apart: 255/0, 0/255, 0/0 and 255/255.
        // A strip cut from the wrong rows would show here.
        EXPECT_EQ(four->layers[i].pixels[0], colours[i] & 0xFF);
        EXPECT_EQ(four->layers[i].pixels[1], (colours[i] >> 8) & 0xFF);
    }
    EXPECT_EQ(four->bands.front(), (art::Band{0.f, 0.25f}));
    EXPECT_EQ(four->bands.back(), (art::Band{0.75f, 1.f}));

    // A single band takes all 1000 rows, so the number of strips comes from the manifest and not
    // from the picture.
    auto one = assets::split_layers(layers, R"({"bands": [[0, 1]], "extra": true})");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->layers.size(), 1u);
    EXPECT_EQ(one->layers[0].height, 1000);

    EXPECT_FALSE(assets::split_layers(layers, manifest(0)));               // no bands
    EXPECT_FALSE(assets::split_layers(layers, R"({"version": 1})"));       // "bands" is required
    EXPECT_FALSE(assets::split_layers(layers, R"({"bands": [[0, 0.5, 1]]})")); // not a pair
    EXPECT_FALSE(assets::split_layers(layers, "{"));
    EXPECT_FALSE(assets::split_layers("not a png", manifest(4)));
}

// The manifest and the picture are looked up separately. The local manifest wins with two bands,
// and the 40 rows from the repository become two strips of 20; the repository's own manifest would
// have given five strips of 8.
TEST_F(LoadRepo, HeroLayersPairALocalManifestWithTheRepositorysPicture)
{
    test::TempDir local;
    test::write_text(local / "alpha-hero-layers.json", manifest(2));
    put("hero-layers.json", manifest(5));
    put("hero-layers.png", png(100, 40));
    test::ScopedEnv dir("OVRA_DEPTH_DIR", local.path().string());
    auto layers = assets::load_hero_layers(client(), app);
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->layers.size(), 2u); // 40 rows would not split into 5
    EXPECT_EQ(layers->layers[0].height, 20);
}

// The loader is called directly and has finished when it returns, so the channel can be emptied
// without waiting.
TEST_F(LoadRepo, TheLoaderSendsItsEventsInOrderThenOneRepaint)
{
    put("cover.png", png(60, 90));
    put("hero.jpg", arttest::jpeg(300, 100));
    put("icon.png", png(64, 64));
    put("cover-depth.png", png(10, 15));
    put("hero-depth.png", png(30, 10));
    put("hero-layers.png", png(30, 20));
    put("hero-layers.json", manifest(2));
    launcher::JobChannel channel;
    test::CountingRepaint repaint;
    launcher::load_app_art(app, client(), channel, repaint);
    std::vector<std::string> kinds;
    while (auto event = channel.try_recv()) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                // Turns each event into a short text by its type. An unexpected type becomes
                // "other" and so fails the comparison instead of being passed over.
                if constexpr (std::is_same_v<E, launcher::JobEvent::ArtLoaded>)
                    kinds.push_back("art " + std::string(art::kind_word(e.kind)) + " " + e.app);
                else if constexpr (std::is_same_v<E, launcher::JobEvent::DepthMapLoaded>)
                    kinds.push_back("depth " + std::string(art::kind_word(e.kind)));
                else if constexpr (std::is_same_v<E, launcher::JobEvent::HeroLayersLoaded>)
                    kinds.push_back("layers " + std::to_string(e.layers.layers.size()));
                else
                    kinds.push_back("other");
            },
            event->event);
    }
    // Pictures come first, then depth maps, then layers. The icon has no depth map, and hero.jpg
    // is found although hero.png is missing.
    const std::vector<std::string> want = {"art cover alpha", "art hero alpha", "art icon alpha", "depth cover",
                                           "depth hero", "layers 2"};
    EXPECT_EQ(kinds, want);
    // One repaint after the whole batch, not one for each of the six events.
    EXPECT_EQ(repaint.repaint_requests(), 1u);

    // A repository without art or depth files: nothing at all, and a closed channel is no error.
    fakes::FakeGitlab empty;
    empty.add_project(empty.make_project("ovra/alpha"), 40);
    launcher::JobChannel closed;
    closed.close();
    launcher::load_app_art(app, gitlab::GitlabClient(empty.url()), closed, repaint);
    launcher::JobChannel quiet;
    launcher::load_app_art(app, gitlab::GitlabClient(empty.url()), quiet, repaint);
    // Missing files are passed over in silence, so a repository without art leaves the channel
    // empty.
    EXPECT_EQ(quiet.size(), 0u);
}

} // namespace
