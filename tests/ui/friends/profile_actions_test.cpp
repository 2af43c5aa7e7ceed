// The profile and comment wall's social actions, performed as the window's drain performs them
// (the window's step, then the hub) on the core's records with a hub that talks to the fake social
// server: the delete question lives in the page's record, and the requests reach the server.
#include <gtest/gtest.h>

#include "fakes/fake_social.hpp"
#include "support/core_parts.hpp"
#include "support/hub_drain.hpp"
#include "support/signed_in_hub.hpp"
#include "support/test_support.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using launcher::SocialAction;
using test::soon;

// Holds the fake server, the core and the page's own records for one test. Members are destroyed
// in reverse order, so the fake server, declared first, outlives the core whose hub talks to it.
struct ProfileActions : ::testing::Test {
    fakes::FakeSocial social;
    toolkit::Headless ui;
    test::CoreParts core;
    test::SocialRecords own;

    ProfileActions()
    {
        core.set_apps({test::sample_app("starfall", "Starfall")});
        test::sign_in_mae(social, core.hub, ui.ctx().repaint());
    }
    hub::Hub& hub() { return *core.hub; }
    void perform(SocialAction action) { test::apply_to_hub(core, own, {launcher::UiAction::Social{std::move(action)}}); }
    // Empty until a profile has been opened, so tests perform OpenProfile before they dereference
    // it.
    std::optional<profile::PageState>& page() { return own.social.profile; }
    std::size_t requests(const std::string& method, const std::string& path) const
    {
        std::size_t n = 0;
        // The comparison adds 1 for a request that matches both method and path, and 0 otherwise.
        // The query is a separate field and is not compared.
        for (const auto& r : social.requests()) n += r.method == method && r.path == path;
        return n;
    }
};

TEST_F(ProfileActions, TheDeleteQuestionAndItsAnswer)
{
    perform(SocialAction::ConfirmDelete{9003}); // no profile page: nothing to ask on
    perform(SocialAction::OpenProfile{42});
    ASSERT_TRUE(soon([&] { return hub().comments(42).loaded; }));
    perform(SocialAction::ConfirmDelete{9003});
    EXPECT_EQ(page()->wall.confirm_delete, 9003);
    perform(SocialAction::ConfirmDelete{std::nullopt});
    EXPECT_FALSE(page()->wall.confirm_delete);

    perform(SocialAction::ConfirmDelete{9003});
    perform(SocialAction::DeleteComment{42, 9003});
    // Checked with no wait in between: the question must be gone as soon as the action has been
    // applied, whatever the server's reply.
    EXPECT_FALSE(page()->wall.confirm_delete);
    ASSERT_TRUE(soon([&] { return hub().comments(42).comments.size() == 1; }));
    EXPECT_EQ(requests("DELETE", "/v1/comments/9003"), 1u);
    EXPECT_FALSE(hub().user_error(42));
}

TEST_F(ProfileActions, PostingAndOlderCommentsReachTheServer)
{
    perform(SocialAction::OpenProfile{42});
    // Waits for the first load to settle as well as arrive, so the later wait on loading concerns
    // the older comments.
    ASSERT_TRUE(soon([&] { return hub().comments(42).loaded && !hub().comments(42).loading; }));
    perform(SocialAction::OlderComments{42});
    ASSERT_TRUE(soon([&] { return !hub().comments(42).loading; }));
    bool older = false;
    // The path alone would not tell this request from another read of the same wall, so the query
    // must match too.
    for (const auto& r : social.requests()) older = older || (r.path == "/v1/users/42/comments" && r.query == "before=9001");
    EXPECT_TRUE(older);

    perform(SocialAction::PostComment{42, "See you in the lobby!"});
    ASSERT_TRUE(soon([&] { return !hub().is_busy("comment:42"); }));
    EXPECT_EQ(hub().user_error(42), std::nullopt);
    EXPECT_TRUE(hub().take_comment_posted(42));
    EXPECT_EQ(hub().comments(42).comments.front().body, "See you in the lobby!");
}

TEST_F(ProfileActions, ARemovalAnswered404IsDone)
{
    perform(SocialAction::RemoveFriend{104}); // the sample world answers 204
    // Scripted before the action is performed, so the reply is in place when the request arrives.
    social.script("DELETE", "/v1/friends/777", fakes::Reply{404, R"({"error":"not_found"})"});
    perform(SocialAction::RemoveFriend{777});
    // Two removals may be in flight at once, each under its own busy key, so both must finish
    // before the errors are read.
    ASSERT_TRUE(soon([&] { return !hub().is_busy("friend:777") && !hub().is_busy("friend:104"); }));
    // A lower bound, so further reads of the friends list do not fail the test.
    ASSERT_TRUE(soon([&] { return requests("GET", "/v1/friends") >= 2; }));
    // A 404 counts as success here: the friend is already absent, which is what the removal
    // wanted.
    EXPECT_FALSE(hub().user_error(777));
    EXPECT_FALSE(hub().user_error(104));
}

} // namespace
