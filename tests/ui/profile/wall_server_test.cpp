#include <gtest/gtest.h>

#include <string>

#include "page_fixture.hpp"

namespace {

using profiletest::juno;
using profiletest::mae;

// The page's requests performed by the drain and the hub against the fake social server.
struct ProfileAgainstTheServer : ::testing::Test, profiletest::PageFixture {
    // Tall enough for the whole own profile, its composer at the end included.
    ProfileAgainstTheServer() : PageFixture(ImVec2(1180, 2600)) {}
    std::vector<fakes::LoggedRequest> requests_to(const std::string& method, const std::string& path) const
    {
        std::vector<fakes::LoggedRequest> out;
        for (auto& r : fake.requests())
            if (r.method == method && r.path == path) out.push_back(r);
        return out;
    }
};

TEST_F(ProfileAgainstTheServer, OpenFromACommentAuthorThenLoadAndShowTheProfile)
{
    with_state([](hub::HubState& s) { s.profiles.erase(juno); });
    fake.clear_log();
    open(mae);
    draw();
    ASSERT_TRUE(click("Juno")); // the author of the older comment
    apply();
    ASSERT_TRUE(page_record());
    EXPECT_EQ(view().user, juno);
    ASSERT_TRUE(frames_until([&] { return ui.find_text("@juno") != nullptr; }));
    draw(); // the body's auto-sized parts settle
    EXPECT_TRUE(ui.find_text("Speedrunner. Starfall any% hopeful."));
    EXPECT_EQ(requests_to("GET", "/v1/users/101").size(), 1u);
}

TEST_F(ProfileAgainstTheServer, PostAComment)
{
    open(mae);
    draw();
    view().comment_draft = "  See you in the lobby!  ";
    draw(6); // the page's scroll bar comes once its sections have their sizes
    ASSERT_TRUE(click("Post"));
    apply();
    // Posted: the draft empties, and the wall shows the new comment.
    ASSERT_TRUE(frames_until([&] { return view().comment_draft.empty(); }));
    const auto posts = requests_to("POST", "/v1/users/42/comments");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].body.find("\"See you in the lobby!\""), std::string::npos) << posts[0].body;
    ASSERT_TRUE(frames_until([&] { return ui.find_text("See you in the lobby!") != nullptr; }));
}

TEST_F(ProfileAgainstTheServer, AFailedPostKeepsTheDraftAndSaysWhy)
{
    fake.script("POST", "/v1/users/42/comments",
                fakes::Reply{429, R"({"error": "rate_limited"})", "application/json", {{"Retry-After", "30"}}});
    open(mae);
    view().comment_draft = "Hello";
    draw(6);
    ASSERT_TRUE(click("Post"));
    apply();
    ASSERT_TRUE(frames_until(
        [&] { return ui.find_text("Couldn't post your comment. Slow down a little and try again.") != nullptr; }));
    EXPECT_EQ(view().comment_draft, "Hello");
}

TEST_F(ProfileAgainstTheServer, DeleteAfterTheQuestion)
{
    open(mae);
    draw();
    ASSERT_TRUE(click("Delete"));
    apply();
    draw();
    ASSERT_TRUE(ui.find_text("Delete this comment?"));
    const auto cancel = ui.text_rect("Cancel");
    ASSERT_TRUE(cancel);
    // The red "Delete" stands right of "Cancel" on the question's row.
    std::optional<toolkit::Rect> red;
    for (const auto& t : ui.texts())
        if (t.text == "Delete" && t.pos.x > cancel->max.x && std::abs(t.pos.y - cancel->min.y) < 20)
            red = toolkit::Rect{t.pos, ImVec2(t.pos.x + 10, t.pos.y + 10)};
    ASSERT_TRUE(red);
    ui.click(red->center(), page());
    apply();
    ASSERT_TRUE(frames_until([&] { return ui.find_text("Rematch tonight?") == nullptr; }));
    EXPECT_EQ(requests_to("DELETE", "/v1/comments/9003").size(), 1u);
    EXPECT_TRUE(ui.find_text("GG on that run!"));
    EXPECT_FALSE(view().wall.confirm_delete);
}

TEST_F(ProfileAgainstTheServer, LoadOlderComments)
{
    with_state([](hub::HubState& s) { s.comments[mae].more = true; });
    open(mae);
    draw();
    ASSERT_TRUE(click("Load more"));
    apply();
    ASSERT_TRUE(frames_until([&] { return ui.find_text("Load more") == nullptr; }));
    bool older = false;
    for (const auto& r : requests_to("GET", "/v1/users/42/comments")) older |= r.query.find("before=9001") != std::string::npos;
    EXPECT_TRUE(older);
    EXPECT_FALSE(hub().comments(mae).more); // the older page is the last one
}

} // namespace
