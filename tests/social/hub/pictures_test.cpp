// People's pictures: fetched once per address, a token only for pictures under its own server, never
// from this machine or a private network by way of a profile, decoded (PNG, JPEG, WebP) within a
// pixel cap, fitted into 128 × 128 and handed over as RGBA (the interface makes the texture).

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include "hub_fixture.hpp"
#include "fakes/fake_gitlab.hpp"
#include "net/server_lane.hpp"
#include "social/hub/pictures.hpp"
#include "support/hub_look.hpp"

namespace {

using namespace hubtest;
using hub::HubState;

// A PNG of one flat RGBA colour, made in memory. Only its size and its being decodable matter to
// the tests.
std::string png(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 200);
    std::string out;
    // stb hands the bytes to a callback with the context pointer given here, so the lambda
    // captures nothing and reaches `out` through it.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &out, width, height, 4, pixels.data(), width * 4);
    return out;
}

std::string webp(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 90);
    std::uint8_t* data = nullptr;
    // The stride is in bytes, four for each pixel. libwebp allocates the buffer, so it is copied
    // into the string first and then given back with WebPFree.
    const std::size_t size = WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &data);
    std::string out(reinterpret_cast<const char*>(data), size);
    WebPFree(data);
    return out;
}

// The type is a parameter of the reply alone: the WebP below is served as image/png and still
// decodes, so the format is found from the bytes.
fakes::Reply picture(std::string bytes, std::string type = "image/png") { return reply(200, std::move(bytes), type); }

// Sets a social server and a GitLab side by side, both on this machine. Both use the same token in
// these tests, so what tells right from wrong is which server was asked and whether a token came
// along.
class HubPictures : public HubFixture {
protected:
    fakes::FakeSocial gitlab; // stands in for GitLab: any host of its own serves here

    void SetUp() override
    {
        // Given before the base set-up runs, so that it works with this address. The path matters
        // too: what lies under /gl/ is GitLab's, and the rest of that host is not.
        gitlab_url = gitlab.url() + "/gl/";
        HubFixture::SetUp();
    }

    // Asks for the picture until it is no longer loading; the ready picture or null.
    std::shared_ptr<const util::RgbaImage> settle(const std::string& address)
    {
        // The first ask starts the download; the later ones read what became of it.
        std::shared_ptr<const util::RgbaImage> image = test::look(hub(), hub().avatar_image(address));
        // The state keeps pictures under their absolute address, so a relative one has to be
        // resolved against the social server before the lookup.
        const auto url = hub::absolute_url(fake.url(), address);
        eventually([&] {
            return with_state([&](HubState& s) {
                auto it = s.images.find(url.value_or(""));
                // A missing entry counts as settled. An unusable address is not recorded, and
                // waiting for it would last until the timeout.
                return it == s.images.end() || !std::holds_alternative<hub::ImageLoading>(it->second);
            });
        });
        return test::look(hub(), hub().avatar_image(address));
    }
    // Takes the absolute address. An entry is required, so a picture that was never asked for
    // isn't taken for a failed one.
    bool failed(const std::string& url)
    {
        return with_state([&](HubState& s) {
            auto it = s.images.find(url);
            return it != s.images.end() && std::holds_alternative<hub::ImageFailed>(it->second);
        });
    }
};

TEST_F(HubPictures, EachServerGetsOnlyItsOwnTokenForItsOwnPictures)
{
    gitlab.script("GET", "/gl/uploads/a.png", picture(png(8, 8)));
    gitlab.script("GET", "/elsewhere/c.png", picture(png(8, 8)));
    // The same path on both servers, so a choice made by path instead of by server would show.
    fake.script("GET", "/gl/uploads/a.png", picture(png(8, 8)));
    fake.script("GET", "/pics/b.png", picture(png(8, 8)));

    ASSERT_TRUE(settle(gitlab.url() + "/gl/uploads/a.png"));
    ASSERT_TRUE(settle(fake.url() + "/gl/uploads/a.png")) << "the same path on the social server";
    ASSERT_TRUE(settle("/pics/b.png")) << "an address relative to the social server";
    EXPECT_FALSE(settle(gitlab.url() + "/elsewhere/c.png")) << "GitLab's host outside GitLab is any other host";

    auto at_gitlab = gitlab.requests();
    // One request and not two: c.png was refused before anything was sent, although its host is
    // GitLab's.
    ASSERT_EQ(at_gitlab.size(), 1u);
    EXPECT_EQ(at_gitlab[0].header("Authorization"), "Bearer tok-1");
    auto at_social = fake.requests();
    ASSERT_EQ(at_social.size(), 2u);
    for (const auto& r : at_social) EXPECT_EQ(r.header("Authorization"), "Bearer tok-1") << r.path;
}

TEST_F(HubPictures, ThroughTheProxyOnlyTheSocialServersPicturesCarryItsToken)
{
    *hub_ = std::move(*hub_).without_token();
    gitlab.script("GET", "/gl/uploads/a.png", picture(png(8, 8)));
    fake.script("GET", "/pics/b.png", picture(png(8, 8)));
    ASSERT_TRUE(settle(gitlab.url() + "/gl/uploads/a.png"));
    ASSERT_TRUE(settle(fake.url() + "/pics/b.png"));
    ASSERT_EQ(gitlab.requests().size(), 1u);
    // An absent header comes back as an empty optional, which is different from an empty token.
    EXPECT_FALSE(gitlab.requests()[0].header("Authorization"));
    ASSERT_EQ(requests_to("GET", "/pics/b.png").size(), 1u);
    EXPECT_EQ(requests_to("GET", "/pics/b.png")[0].header("Authorization"), "Bearer tok-1");
}

TEST_F(HubPictures, WithoutTokenNoPictureCarriesOne)
{
    *hub_ = std::move(*hub_).without_token();
    gitlab.script("GET", "/gl/uploads/a.png", picture(png(8, 8)));
    ASSERT_TRUE(settle(gitlab.url() + "/gl/uploads/a.png"));
    ASSERT_EQ(gitlab.requests().size(), 1u);
    EXPECT_FALSE(gitlab.requests()[0].header("Authorization"));
}

// One factor scales both sides, so the longer one becomes 128: 300 × 150 gives 128 × 64, and 50 ×
// 200 gives 32 × 128. Small pictures are scaled up the same way. For 1000 × 2 the height would be
// 0.256, and it is held at 1 so that the image isn't empty.
TEST_F(HubPictures, PicturesAreFittedIntoTheBoxKeepingTheirShape)
{
    struct Case {
        const char* path;
        std::string bytes;
        int width, height;
    };
    const Case cases[] = {
        {"/wide.png", png(300, 150), 128, 64},
        {"/small.png", png(32, 32), 128, 128},
        {"/tall.webp", webp(50, 200), 32, 128},
        {"/thin.png", png(1000, 2), 128, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        fake.script("GET", c.path, picture(c.bytes));
        auto image = settle(c.path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->height, c.height);
        // Four bytes for each pixel with no padding between rows, as the texture upload expects
        // tightly packed RGBA.
        EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(c.width) * c.height * 4);
    }
}

TEST_F(HubPictures, AFailedPictureIsNeverAskedForAgain)
{
    fake.script("GET", "/missing.png", reply(404, R"({"error":"not_found"})"));
    // A 200 whose bytes don't decode is as final as a 404.
    fake.script("GET", "/junk.png", picture("not a picture at all"));
    for (const char* path : {"/missing.png", "/junk.png"}) {
        EXPECT_FALSE(settle(path));
        EXPECT_TRUE(failed(fake.url() + path));
        // The interface asks again on each frame, so without a remembered failure a broken picture
        // would be fetched for as long as it is on the page.
        for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(test::look(hub(), hub().avatar_image(path)));
        EXPECT_EQ(requests_to("GET", path).size(), 1u);
    }
    // Unusable addresses are not even recorded.
    for (const char* address : {"", "//other.example/x.png", "x.png"}) EXPECT_FALSE(test::look(hub(), hub().avatar_image(address)));
    // Two entries, one for each failure above. The empty address, the one without a scheme and the
    // one without a leading slash left nothing behind.
    EXPECT_EQ(with_state([](HubState& s) { return s.images.size(); }), 2u);
}

TEST_F(HubPictures, AProfileCannotPointThePictureFetchAtThisMachine)
{
    fakes::FakeSocial elsewhere; // a loopback server that is neither the social server nor GitLab
    // The picture is there and would decode, so its absence and the empty log below can only come
    // from the address being refused before a connection was made.
    elsewhere.script("GET", "/x.png", picture(png(4, 4)));
    EXPECT_FALSE(settle(elsewhere.url() + "/x.png"));
    EXPECT_TRUE(failed(elsewhere.url() + "/x.png"));
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(HubPictures, RedirectsStayWithTheTokensServerAndGoOnlyToAllowedPlaces)
{
    fakes::FakeSocial elsewhere;
    // A 302 with an empty body; `to` may be relative to the server that sends it.
    auto redirect = [](const std::string& to) {
        fakes::Reply r = reply(302, "");
        r.headers.emplace_back("Location", to);
        return r;
    };
    fake.script("GET", "/moved.png", redirect("/pics/real.png"));
    fake.script("GET", "/pics/real.png", picture(png(16, 8)));
    fake.script("GET", "/away.png", redirect(elsewhere.url() + "/x.png"));
    fake.script("GET", "/to-gitlab.png", redirect(gitlab.url() + "/gl/x.png"));
    gitlab.script("GET", "/gl/moved.png", redirect(fake.url() + "/pics/real.png"));
    gitlab.script("GET", "/gl/x.png", picture(png(4, 4)));
    elsewhere.script("GET", "/x.png", picture(png(4, 4)));

    auto moved = settle("/moved.png");
    ASSERT_TRUE(moved) << "moved within the social server";
    // The 16 × 8 picture behind the redirect, scaled to the full width.
    EXPECT_EQ(moved->width, 128);
    // Covers both hops, the redirect and its target, as the two are on the same server.
    for (const auto& r : fake.requests()) EXPECT_EQ(r.header("Authorization"), "Bearer tok-1") << r.path;
    EXPECT_FALSE(settle("/away.png"));
    EXPECT_TRUE(elsewhere.requests().empty());
    // GitLab may be asked for its own pictures directly, but a redirect from the social server
    // doesn't get there: the hop would take a token along or need another one.
    EXPECT_FALSE(settle("/to-gitlab.png")) << "the social server's token never follows to another server";
    // Has to come before the next settle, which does ask GitLab.
    EXPECT_TRUE(gitlab.requests().empty());
    // /moved.png above has already fetched /pics/real.png, so the log must be emptied for the last
    // check to mean anything.
    fake.clear_log();
    EXPECT_FALSE(settle(gitlab.url() + "/gl/moved.png")) << "nor GitLab's to the social server";
    EXPECT_TRUE(requests_to("GET", "/pics/real.png").empty());
}

// A list of many faces asks their server for a few pictures at a time, not all at once.
class HubPicturesOfAList : public HubFixture {
protected:
    fakes::FakeGitlab pictures{0, 64}; // serves far more at once than the hub may ask for

    void SetUp() override
    {
        gitlab_url = pictures.url() + "/gl";
        HubFixture::SetUp();
    }
};

TEST_F(HubPicturesOfAList, FortyFacesReachTheirServerAFewAtATime)
{
    // One hold keeps all the answers back, so the requests pile up until the hub's own limit stops
    // them.
    const auto held = std::make_shared<fakes::Hold>();
    pictures.script("GET", "/gl/faces/*", {.body = png(8, 8), .content_type = "image/png", .hold = held});
    // Counts the requests under this path that are open at the same moment and keeps the highest
    // number.
    pictures.count_in_flight("/gl/faces/");
    std::vector<std::string> faces;
    for (int i = 0; i < 40; ++i) faces.push_back(fmt::format("{}/faces/{}.png", gitlab_url, i));
    for (const auto& face : faces) EXPECT_FALSE(test::look(hub(), hub().avatar_image(face))); // one frame asks for all of them

    // Waits with >= so that overshooting ends the wait too; the line below then fails with the
    // real number.
    EXPECT_TRUE(eventually([&] { return pictures.peak_in_flight() >= net::fetches_per_server; }));
    EXPECT_EQ(pictures.peak_in_flight(), net::fetches_per_server);
    held->release();
    // The faces still queued are fetched as the earlier ones finish, so it takes several rounds
    // until the fortieth is ready.
    EXPECT_TRUE(eventually([&] {
        for (const auto& face : faces)
            if (!test::look(hub(), hub().avatar_image(face))) return false;
        return true;
    }, 30s));
    // Checked again, because the limit must hold while finished downloads hand their places on,
    // not just in the first rush.
    EXPECT_LE(pictures.peak_in_flight(), net::fetches_per_server);
}

TEST(HubPictureRules, WherePicturesMayComeFrom)
{
    // Addresses listed here are allowed as they are, even on this machine or over plain http. One
    // has a trailing slash and one has none; both forms have to match.
    const std::vector<std::string> trusted = {"http://127.0.0.1:4000", "https://gitlab.example/"};
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"http://127.0.0.1:4000/v1/pics/a.png", true},
        {"https://gitlab.example/uploads/a.png", true},
        {"https://93.184.216.34/a.png", true},
        {"https://[2606:2800:220:1::1]/a.png", true},
        {"http://93.184.216.34/a.png", false},
        {"http://127.0.0.1:4001/a.png", false},
        {"https://127.0.0.1/a.png", false},
        {"https://localhost/a.png", false},
        {"https://10.1.2.3/a.png", false},
        {"https://172.20.0.1/a.png", false},
        {"https://192.168.1.1/a.png", false},
        {"https://169.254.169.254/latest", false},
        {"https://100.64.0.1/a.png", false},
        {"https://0.0.0.0/a.png", false},
        {"https://[::1]/a.png", false},
        {"https://[fd00::1]/a.png", false},
        {"https://[fe80::1]/a.png", false},
        {"https://[::ffff:127.0.0.1]/a.png", false},
        {"ftp://93.184.216.34/a.png", false},
        {"not a url", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hub::check_picture_url(c.url, trusted).has_value(), c.allowed) << c.url;
}

TEST(HubPictureDownload, ThePixelCapAndTheByteCap)
{
    fakes::FakeSocial server;
    const std::vector<std::string> trusted = {server.url()};
    server.script("GET", "/big.png", picture(png(40, 40)));
    hub::PictureLimits limits;
    // The picture has 40 × 40 = 1600 pixels, so it is over this cap while its file is tiny. Bytes
    // alone say little about the memory that decoding takes.
    limits.max_pixels = 1000;
    auto refused = hub::download_picture(server.url() + "/big.png", std::nullopt, trusted, limits);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().to_string().find("too large"), std::string::npos);

    // A picture with 3 MiB of trailing bytes: only the first 2 MiB are read, the picture decodes.
    server.script("GET", "/padded.png", picture(png(20, 20) + std::string(3 * 1024 * 1024, 'x')));
    // Uses the default limits. Reaching the byte cap isn't an error in itself: the 20 × 20 picture
    // ends long before it, and the filler is ignored.
    auto padded = hub::download_picture(server.url() + "/padded.png", std::nullopt, trusted);
    ASSERT_TRUE(padded) << padded.error().to_string();
    EXPECT_EQ(padded->width, 128);
    // A picture cut at the byte cap does not.
    std::string huge = png(1500, 1500);
    server.script("GET", "/cut.png", picture(huge.substr(0, 1000) + std::string(3 * 1024 * 1024, 'x')));
    EXPECT_FALSE(hub::download_picture(server.url() + "/cut.png", std::nullopt, trusted));
}

} // namespace
