/*
 * Exercises the profile page from the outside by editing the hub's state or scripting server
 * replies, drawing frames, and then looking at the drawn texts, vertices and pushed actions. A
 * click that asks for something only pushes an action; one test carries it out with apply(), the
 * others set by hand whatever view or state they need next. A change of state therefore needs a
 * draw before it can be seen, and a menu opened by a click needs a frame before its items can be
 * clicked. The other fixtures change only the window size, which decides what sits side by side
 * and what lies out of view.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "page_fixture.hpp"
#include "main/safety_actions.hpp"
#include "social/blocks.hpp"
#include "social/comments.hpp"
#include "social/hub/profile_draft.hpp"
#include "social/leaderboards.hpp"
#include "support/drawn_vertices.hpp"
#include "ui/art_cache.hpp"

namespace {

using profiletest::juno;
using profiletest::mae;

struct ProfilePage : ::testing::Test, profiletest::PageFixture {
    // Gives the y of a text's top edge, so that tests can compare the order of things on the page.
    // A missing text records a failure and yields -1 instead of stopping: an order check may then
    // pass by chance, but the test as a whole still fails.
    float top_of(std::string_view text)
    {
        const toolkit::DrawnText* t = ui.find_text(text);
        EXPECT_TRUE(t) << "no \"" << text << "\"";
        return t ? t->pos.y : -1;
    }
};

TEST_F(ProfilePage, NothingWithoutAnOpenProfile)
{
    // Drawing without an opened profile must leave the screen empty and must not create a page
    // record as a side effect.
    draw();
    EXPECT_TRUE(ui.texts().empty());
    EXPECT_FALSE(page_record());
}

TEST_F(ProfilePage, LoadingShowsTheUsersErrorElseASpinner)
{
    open(555);
    draw();
    EXPECT_FALSE(ui.find_text("Couldn't reach the server."));
    // The spinner has no text to search for, so a vertex count above zero is the sign that the
    // page draws something while it waits.
    const std::size_t spinner_frame = ui.vertex_count();
    EXPECT_GT(spinner_frame, 0u);
    with_state([](hub::HubState& s) { s.user_errors[555] = "Couldn't reach the server."; });
    draw();
    EXPECT_TRUE(ui.find_text("Couldn't reach the server."));
    // The banner is 240 px high and the message starts about 30 px below it; the last pixel is
    // slack.
    EXPECT_GT(top_of("Couldn't reach the server."), 240 + 30 - 1); // under the gradient banner
    ASSERT_TRUE(page_record());
    EXPECT_EQ(view().user, 555);
    // The banner's back button closes the page.
    ui.click(ImVec2(42, 40), page());
    // Closing is asked for by an OpenApp action that names no app. The page record is expected to
    // be gone only after apply() has carried the action out, and open_app points into the action
    // list, so it is read before that.
    ASSERT_EQ(actions.size(), 1u);
    const auto* open_app = actions[0].get<ui::UiAction::OpenApp>();
    ASSERT_TRUE(open_app);
    EXPECT_FALSE(open_app->app);
    apply();
    EXPECT_FALSE(page_record());
    draw();
    EXPECT_TRUE(ui.texts().empty());
}

// A request about the person that failed says what could not be done, as a sentence, and the
// page around it stays as it was.
TEST_F(ProfilePage, AFailedRequestSaysWhatCouldNotBeLoaded)
{
    fakes::Reply missing;
    missing.status = 404;
    missing.body = R"({"error":"not_found"})";
    // Scripted before the page is opened, because loading the page is what sends the request.
    fake.script("GET", "/v1/users/101/comments", missing);
    open_and_load(juno);
    // The reply arrives some frames later, so frames run until the hub has stored the error rather
    // than for a fixed number.
    ASSERT_TRUE(frames_until([&] { return hub().user_error(juno).has_value(); }));
    draw();
    const std::string line = "Couldn't load the comments (not found).";
    ASSERT_TRUE(ui.find_text(line));
    // find_text compares whole texts: the line above contains "not found", yet this search must
    // come back empty. It shows that the bare reason is not drawn a second time by itself.
    EXPECT_FALSE(ui.find_text("not found"));
    EXPECT_GT(top_of(line), top_of("Juno")) << "under the name";
    EXPECT_LT(top_of(line), top_of("Speedrunner. Starfall any% hopeful.")) << "above the about block";
    // The click opens the menu and the next frame draws its items, hence the single draw before
    // looking for one.
    ASSERT_TRUE(click("Friends ▾"));
    draw(1);
    EXPECT_TRUE(ui.find_text("Unfriend")) << "the page stays usable";

    // A profile that could not be loaded at all says so under the banner.
    fake.script("GET", "/v1/users/555", missing);
    // The wall of 555 answers normally, so the profile is the one scripted failure and its message
    // cannot be mixed up with one about the comments.
    fakes::Reply empty_wall;
    empty_wall.body = R"({"comments":[],"more":false})";
    fake.script("GET", "/v1/users/555/comments", empty_wall);
    open_and_load(555);
    ASSERT_TRUE(frames_until([&] { return hub().user_error(555).has_value(); }));
    draw();
    EXPECT_TRUE(ui.find_text("Couldn't load this profile (not found).")) << hub().user_error(555).value_or("");
}

TEST_F(ProfilePage, TheBannerPaintsTheChosenArtAroundTheProfilesFocus)
{
    // Juno's banner is Starfall's cover with the focus at 0.3.
    launcher::LibraryEntry& starfall = core.apps[0];
    // Guards the fixed index: everything below relies on apps[0] being the app that Juno's banner
    // names.
    ASSERT_EQ(starfall.app.id, "starfall");
    // Four times as tall as it is wide, so the wide banner can show only a thin band of it and the
    // focus decides which one. Each pixel takes four bytes.
    util::RgbaImage tall{100, 400, std::vector<std::uint8_t>(100 * 400 * 4, 180)};
    starfall.art_images[art::index(art::ArtKind::Cover)] = std::make_shared<const util::RgbaImage>(tall);
    open(juno);
    draw();
    const toolkit::Texture* cover = ui::art_texture(ui.ctx(), starfall, art::ArtKind::Cover);
    ASSERT_TRUE(cover);
    // Collects the vertices that use the cover's texture inside the banner, whose 240 px start
    // below the window's 8 px padding; anything lower on the page is left out. It reads the
    // current draw data, so calling it again after more frames measures the new picture.
    auto banner_vertices = [&] {
        std::vector<ImDrawVert> in_banner;
        for (const ImDrawVert& v : test::texture_vertices(ui.draw_data(), cover->id()))
            if (v.pos.y <= 240 + 8) in_banner.push_back(v);
        return in_banner;
    };
    const std::vector<ImDrawVert> still = banner_vertices();
    ASSERT_EQ(still.size(), 6u); // one quad while the pointer is elsewhere
    const ImDrawVert corner = test::top_left_vertex(still);
    // Searches for the right and bottom edges over all vertices, so the test does not depend on
    // the order in which the quad's corners come.
    float right = corner.pos.x, bottom = corner.pos.y;
    for (const ImDrawVert& v : still) right = std::max(right, v.pos.x), bottom = std::max(bottom, v.pos.y);
    ASSERT_FLOAT_EQ(bottom - corner.pos.y, 240);
    // The crop keeps the picture's width; its height window sits at the focus, shrunk for the
    // parallax margin.
    const float s = (100.f / 400.f) / ((right - corner.pos.x) / 240.f);
    // s is the share of the picture's height that fits the banner. For a banner 960 px wide it
    // would be 0.25 / (960 / 240) = 0.0625, and the top edge would lie at 0.3 · 0.9375 + 0.04 ·
    // 0.0625 = 0.28375. The margin is 4 % of the crop on each axis, which is why it stands alone
    // for x, where the crop is the full width, and is multiplied by s for y.
    EXPECT_NEAR(corner.uv.x, 0.04f, 1e-4f);
    EXPECT_NEAR(corner.uv.y, 0.3f * (1 - s) + 0.04f * s, 1e-4f);

    // The pointer over the banner tilts it: a fine mesh.
    ui.mouse_move(ImVec2(corner.pos.x + 100, corner.pos.y + 60));
    // Only the number of vertices is compared: a flat banner has exactly the 6 of one quad, so any
    // more means that the mesh has replaced it.
    draw(10);
    EXPECT_GT(banner_vertices().size(), 6u);
}

TEST_F(ProfilePage, SomebodyElsesProfileNameAboutAndRelationButtons)
{
    open(juno);
    draw();
    EXPECT_TRUE(ui.find_text("Juno"));
    EXPECT_TRUE(ui.find_text("@juno"));
    EXPECT_TRUE(ui.find_text("Playing Starfall"));
    EXPECT_TRUE(ui.find_text("\u201cChasing a new best time\u201d")); // playing: the status shows in the about
    EXPECT_TRUE(ui.find_text("Speedrunner. Starfall any% hopeful."));
    EXPECT_TRUE(ui.find_text_containing("Joined Mar"));
    EXPECT_TRUE(ui.find_text("Friends ▾"));
    EXPECT_TRUE(ui.find_text("Invite to…")); // online
    EXPECT_FALSE(ui.find_text("Join"));      // no join string
    EXPECT_FALSE(ui.find_text("Edit profile"));
    EXPECT_FALSE(ui.find_text("Badges")); // none earned: no section, no heading
    EXPECT_FALSE(ui.find_text("Progression")); // no progression for Juno at the server

    // Other relations by the stored profile's friendship.
    struct Case {
        social::Relation relation;
        std::vector<const char*> shown;
    };
    // The page must follow the stored friendship at the next draw, without being opened again.
    // Incoming has to stay the last case: the click on "Accept" after the loop uses the buttons
    // that this case leaves on the screen.
    const Case cases[] = {
        {social::Relation::None, {"Add friend"}},
        {social::Relation::Outgoing, {"Requested ▾"}},
        {social::Relation::Incoming, {"Decline", "Accept"}},
    };
    for (const Case& c : cases) {
        with_state([&](hub::HubState& s) { s.profiles[juno].friendship = c.relation; });
        draw();
        for (const char* text : c.shown) EXPECT_TRUE(ui.find_text(text)) << text;
        EXPECT_FALSE(ui.find_text("Friends ▾"));
    }
    ASSERT_TRUE(click("Accept"));
    // Accepting a request goes out as AddFriend, with the person who asked as its user.
    const auto add = only_social<launcher::SocialAction::AddFriend>();
    ASSERT_TRUE(add);
    EXPECT_EQ(add->user, juno);

    // A friend request in flight: a spinner instead of the buttons.
    with_state([](hub::HubState& s) { s.busy.insert("friend:101"); });
    // The busy key is "friend:" and the user's id, 101 for Juno. The friendship is still Incoming
    // here, so it is the key alone that takes both buttons away.
    draw();
    EXPECT_FALSE(ui.find_text("Accept"));
    EXPECT_FALSE(ui.find_text("Decline"));
}

TEST_F(ProfilePage, JoinOnlyForAnInstalledAppWithAJoinString)
{
    with_state([](hub::HubState& s) {
        // The activity is dereferenced without a check, so the fixture's Juno must have one.
        auto& activity = *s.profiles[juno].user.presence.activity;
        activity.state = social::PlayState::Hosting;
        activity.join = "10.0.0.5:7777";
    });
    open(juno);
    draw();
    EXPECT_FALSE(ui.find_text("Join")); // Starfall is not installed
    // The join string is there from the start, so installing the app is the only thing that
    // changes between the draw without "Join" and the one with it.
    core.install("starfall", "1.0.0");
    draw();
    ASSERT_TRUE(click("Join"));
    const auto join = only_social<launcher::SocialAction::JoinFriend>();
    ASSERT_TRUE(join);
    EXPECT_EQ(join->app, "starfall");
    EXPECT_EQ(join->join, "10.0.0.5:7777");
}

TEST_F(ProfilePage, OwnProfileSectionsInOrder)
{
    with_state([](hub::HubState& s) {
        // The section and its heading are left out when no badge is earned, so one is stored
        // before the page opens.
        social::EarnedBadge badge;
        badge.id = "e1";
        badge.badge = "night_owl";
        badge.label = "Night Owl";
        badge.app = "starfall";
        badge.description = "Played starfall after midnight";
        s.profiles[mae].badges = {badge};
    });
    open(mae);
    draw();
    EXPECT_TRUE(ui.find_text("Edit profile"));
    EXPECT_FALSE(ui.find_text("Add friend"));
    // Online without an activity: the status is the presence line, not the about block's quote.
    EXPECT_TRUE(ui.find_text("Testing the new build"));
    EXPECT_FALSE(ui.find_text("\u201cTesting the new build\u201d"));
    EXPECT_TRUE(ui.find_text("Now playing")); // the showcase's own title
    // The tops are taken from one frame, so they can be compared directly; a smaller y is higher
    // on the page.
    const float badges = top_of("Badges");
    const float play_time = top_of("Play time");
    const float comments = top_of("Comments");
    EXPECT_LT(top_of("Now playing"), badges);
    EXPECT_LT(badges, play_time);
    EXPECT_LT(play_time, comments);
    // A count is drawn as a text of its own beside its heading, which is why the whole-text search
    // finds the bare number.
    EXPECT_TRUE(ui.find_text("1")); // the badge count
    EXPECT_TRUE(ui.find_text("Starfall"));
    EXPECT_TRUE(ui.find_text("Pixel Forge"));
    EXPECT_TRUE(ui.find_text("Rematch tonight?"));
    EXPECT_TRUE(ui.find_text("GG on that run!"));
    EXPECT_TRUE(ui.find_text("2")); // "Comments" and its count
    // Starfall's progression, as the fake server gave it to the hub's cached view.
    EXPECT_TRUE(ui.find_text("Progression"));
    EXPECT_TRUE(ui.find_text("Pathfinder · level 7"));
    EXPECT_TRUE(ui.find_text("Mastery: Glide 10, Dash 4"));
    EXPECT_LT(top_of("Progression"), top_of("Play time"));
}

TEST_F(ProfilePage, EditingHidesTheButtonsAndASavedDraftCloses)
{
    open(mae);
    // A draft in the view is what puts the page into editing; an empty one is enough to hide the
    // button.
    view().editor = hub::ProfileDraft{};
    draw();
    EXPECT_FALSE(ui.find_text("Edit profile"));
    EXPECT_TRUE(view().editor);
    // The end of a save reaches the page through the hub's profile_save. The draw closes the
    // editor and puts the state back to idle, as the check below shows; a ProfileSaved left
    // standing would close the next draft as soon as it was opened.
    with_state([](hub::HubState& s) { s.profile_save = hub::ProfileSaved{}; });
    draw();
    EXPECT_FALSE(view().editor);
    EXPECT_TRUE(ui.find_text("Edit profile"));
    EXPECT_TRUE(with_state([](hub::HubState& s) { return std::holds_alternative<hub::ProfileSaveIdle>(s.profile_save); }));
    // Somebody else's profile never keeps a draft.
    open(juno);
    view().editor = hub::ProfileDraft{};
    // The draft is set straight into the view of somebody else's page, and a single frame must be
    // enough to drop it.
    draw(1);
    EXPECT_FALSE(view().editor);
}

TEST_F(ProfilePage, UnseenCommentsBadgeReopensTheOwnProfile)
{
    with_state([](hub::HubState& s) { s.heartbeat.new_comments = 3; });
    open(mae);
    draw(6); // the page's scroll bar comes once its sections have their sizes
    const auto before = ui.texts().size();
    EXPECT_TRUE(ui.find_text("3"));
    ASSERT_TRUE(click("3"));
    (void)before;
    const auto open_own = only_social<launcher::SocialAction::OpenProfile>();
    ASSERT_TRUE(open_own);
    EXPECT_EQ(open_own->user, mae);
}

TEST_F(ProfilePage, CommentWallDeleteAskFirst)
{
    open(mae);
    draw();
    // Both comments may be deleted on one's own wall: the first "Delete" asks.
    ASSERT_TRUE(click("Delete"));
    const auto ask = only_social<launcher::SocialAction::ConfirmDelete>();
    ASSERT_TRUE(ask);
    // The wall holds two comments and the click takes the first "Delete", so 9003 is the comment
    // at the top.
    EXPECT_EQ(ask->comment, 9003);
    // The action was only pushed, not applied, so the test opens the question itself by naming the
    // comment in the view.
    view().wall.confirm_delete = 9003;
    draw();
    EXPECT_TRUE(ui.find_text("Delete this comment?"));
    EXPECT_TRUE(ui.find_text("Cancel"));
    ASSERT_TRUE(click("Cancel"));
    const auto cancel_ask = only_social<launcher::SocialAction::ConfirmDelete>();
    ASSERT_TRUE(cancel_ask);
    // A ConfirmDelete that names no comment takes the question back. It is not applied here
    // either, so the question stays on the screen for the click that follows.
    EXPECT_FALSE(cancel_ask->comment);
    // The red "Delete" of the question is the one right of "Cancel".
    const auto cancel = ui.text_rect("Cancel");
    ASSERT_TRUE(cancel);
    const toolkit::DrawnText* red = nullptr;
    // The other comment has a "Delete" of its own, so the text alone does not identify the button.
    // The wanted one starts to the right of "Cancel" and has its top within 20 px of it, which
    // means the same row.
    for (const auto& t : ui.texts())
        if (t.text == "Delete" && t.pos.x > cancel->max.x && std::abs(t.pos.y - cancel->min.y) < 20) red = &t;
    ASSERT_TRUE(red);
    // A few pixels in from the text's top left corner, so that the click lands on the word and not
    // on its edge.
    ui.click(ImVec2(red->pos.x + 5, red->pos.y + 6), page());
    const auto del = only_social<launcher::SocialAction::DeleteComment>();
    ASSERT_TRUE(del);
    EXPECT_EQ(del->user, mae);
    EXPECT_EQ(del->comment, 9003);
    // While the delete is in flight a spinner stands in for the controls.
    with_state([](hub::HubState& s) { s.busy.insert("delete:9003"); });
    // This busy key carries the comment's id, unlike those for friendships and posts, which carry
    // a user's id.
    view().wall.confirm_delete.reset();
    draw();
    EXPECT_FALSE(ui.find_text("Delete this comment?"));
}

TEST_F(ProfilePage, CommentWallLoadMoreGreyedWhileLoadingAndGoneAtTheEnd)
{
    with_state([](hub::HubState& s) { s.comments[mae].more = true; });
    open(mae);
    draw();
    ASSERT_TRUE(click("Load more"));
    const auto older = only_social<launcher::SocialAction::OlderComments>();
    ASSERT_TRUE(older);
    EXPECT_EQ(older->user, mae);
    with_state([](hub::HubState& s) { s.comments[mae].loading = true; });
    draw();
    // The greyed button keeps its label, so the click itself still finds it; what must be missing
    // is the action. Without that rule, impatient clicks would ask for the same older comments
    // again.
    ASSERT_TRUE(click("Load more"));
    EXPECT_TRUE(social().empty());
    // The end of the wall: loaded, not loading, nothing more to fetch. The comments are copied
    // into the new wall before the assignment replaces the old one.
    with_state([](hub::HubState& s) { s.comments[mae] = {s.comments[mae].comments, false, true, false}; });
    draw();
    EXPECT_FALSE(ui.find_text("Load more"));
}

TEST_F(ProfilePage, CommentWallPostsTheCleanedDraftAndKeepsItUntilPosted)
{
    open(juno);
    draw();
    // Blanks at both ends and a Windows line break: the posted body must lose them, while the
    // draft in the view keeps them.
    view().comment_draft = "  Nice run!\r\n  ";
    draw();
    ASSERT_TRUE(click("Post"));
    const auto post = only_social<launcher::SocialAction::PostComment>();
    ASSERT_TRUE(post);
    EXPECT_EQ(post->user, juno);
    EXPECT_EQ(post->body, "Nice run!");
    // In flight: "Posting…" and nothing more is sent.
    with_state([](hub::HubState& s) { s.busy.insert("comment:101"); });
    // The key is "comment:" and the id of the wall's owner, not of the author. The button changes
    // its label but can still be clicked, so the empty action list shows that a second post is
    // held back.
    draw();
    ASSERT_TRUE(click("Posting…"));
    EXPECT_TRUE(social().empty());
    // The draft stays exactly as typed, uncleaned, until the post has succeeded, so nothing is
    // lost if it fails.
    EXPECT_EQ(view().comment_draft, "  Nice run!\r\n  ");
    // Posted: the draft empties.
    with_state([](hub::HubState& s) {
        // Success has two parts: the request is no longer busy, and the wall's owner is entered in
        // comment_posted. The next frame must empty the draft.
        s.busy.erase("comment:101");
        s.comment_posted.insert(juno);
    });
    draw(1);
    EXPECT_TRUE(view().comment_draft.empty());

    // One character over the limit of 500. The counter turns red and "Post" is still drawn, but
    // clicking it must send nothing.
    view().comment_draft = std::string(501, 'x');
    draw();
    EXPECT_TRUE(ui.find_text("501/500"));
    EXPECT_EQ(ui.find_text("501/500")->color, IM_COL32(240, 96, 88, 255));
    ASSERT_TRUE(click("Post"));
    EXPECT_TRUE(social().empty());
}

TEST_F(ProfilePage, CommentsTurnedOffForVisitorsHideTheEditor)
{
    with_state([](hub::HubState& s) {
        s.profiles[juno].comments_enabled = false;
        // Juno's wall borrows Mae's comments, so the test can show that old comments stay readable
        // while the editor is gone.
        s.comments[juno] = hub::CommentWall{s.comments[mae].comments, false, true, false};
    });
    open(juno);
    draw();
    EXPECT_TRUE(ui.find_text("Comments are turned off."));
    EXPECT_TRUE(ui.find_text("Rematch tonight?"));
    EXPECT_FALSE(ui.find_text("Post"));
}

TEST_F(ProfilePage, AuthorNameOpensTheirProfile)
{
    open(mae);
    draw();
    ASSERT_TRUE(click("Bram"));
    const auto author = only_social<launcher::SocialAction::OpenProfile>();
    ASSERT_TRUE(author);
    EXPECT_EQ(author->user, 102);
}

// ---- the pieces the page calls --------------------------------------------------------------

// The safety actions the last frame pushed.
std::vector<safety::SafetyAction> safety_actions(const ui::Actions& actions)
{
    std::vector<safety::SafetyAction> out;
    for (const ui::UiAction& a : actions)
        if (const auto* s = a.get<ui::UiAction::Safety>()) out.push_back(*s->action);
    return out;
}

TEST_F(ProfilePage, TheHeaderSafetyMenuReportsBlocksAndUnblocks)
{
    open(juno);
    draw();
    EXPECT_FALSE(ui.find_text("Report…")) << "closed until asked";
    ASSERT_TRUE(click("⋯"));
    // The menu's items exist only after the frame that follows the click on its button.
    draw(1);
    EXPECT_TRUE(ui.find_text("Block Juno"));
    ASSERT_TRUE(click("Report…"));
    auto pushed = safety_actions(actions);
    ASSERT_EQ(pushed.size(), 1u);
    const auto* report = pushed[0].get<safety::SafetyAction::OpenReport>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->form.target.id, juno);
    EXPECT_EQ(report->form.kind, social::ReportKind::Profile);

    // Blocked: only the block state and the menu, even for a friend.
    with_state([](hub::HubState& s) { s.blocks = std::vector<social::Blocked>{{s.profiles[juno].user, 1}}; });
    // Juno is still a friend in the stored profile; the block list alone changes the header, so a
    // block outranks the friendship.
    draw();
    EXPECT_TRUE(ui.find_text("Blocked"));
    EXPECT_FALSE(ui.find_text("Friends ▾"));
    EXPECT_FALSE(ui.find_text("Invite to…"));
    ASSERT_TRUE(click("Unblock"));
    // The assignment replaces the vector that report points into, so report must not be used from
    // here on.
    pushed = safety_actions(actions);
    ASSERT_EQ(pushed.size(), 1u);
    ASSERT_TRUE(pushed[0].get<safety::SafetyAction::Unblock>());
    EXPECT_EQ(pushed[0].get<safety::SafetyAction::Unblock>()->user, juno);
    // The stored width keeps the wider menu inside the row: nothing crosses the right margin.
    const auto more = ui.text_rect("⋯");
    ASSERT_TRUE(more);
    // The window is 1180 px wide and the row ends 40 px before its edge; one pixel is slack.
    EXPECT_LE(more->max.x, 1180 - 40 + 1);
    EXPECT_LT(ui.text_rect("Blocked")->max.x, more->min.x);
}

TEST_F(ProfilePage, RelationMenusUnfriendCancelAndInvite)
{
    core.install("starfall", "1.0.0");
    open(juno);
    draw();
    ASSERT_TRUE(click("Friends ▾"));
    draw(1);
    ASSERT_TRUE(click("Unfriend"));
    auto removed = only_social<launcher::SocialAction::RemoveFriend>();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->user, juno);

    draw();
    ASSERT_TRUE(click("Invite to…"));
    draw(1);
    EXPECT_TRUE(ui.find_text("INVITE TO"));
    const toolkit::DrawnText* heading = ui.find_text("INVITE TO");
    ASSERT_TRUE(heading);
    // The installed app's item, under the heading.
    std::optional<toolkit::Rect> item;
    // "Starfall" can be drawn elsewhere on the page as well, so the text closest below the heading
    // is taken as the menu item. The small rectangle at its start exists only to give the click a
    // point inside the word.
    for (const toolkit::DrawnText& t : ui.texts())
        if (t.text == "Starfall" && t.pos.y > heading->pos.y && (!item || t.pos.y < item->min.y))
            item = toolkit::Rect{t.pos, ImVec2(t.pos.x + 4, t.pos.y + 4)};
    ASSERT_TRUE(item);
    ui.click(item->center(), page());
    const auto invite = only_social<launcher::SocialAction::InviteToLobby>();
    ASSERT_TRUE(invite);
    EXPECT_EQ(invite->app, "starfall");
    EXPECT_EQ(invite->friend_id, juno);

    with_state([](hub::HubState& s) { s.profiles[juno].friendship = social::Relation::Outgoing; });
    draw();
    ASSERT_TRUE(click("Requested ▾"));
    draw(1);
    ASSERT_TRUE(click("Cancel request"));
    // Taking back a request sends the same RemoveFriend as ending a friendship; only the menu that
    // leads there differs.
    removed = only_social<launcher::SocialAction::RemoveFriend>();
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->user, juno);
}

TEST_F(ProfilePage, FeaturedBadgesAreMedallionsAfterTheNameWithTheirTooltip)
{
    with_state([](hub::HubState& s) {
        social::EarnedBadge owl{.id = "e1", .badge = "night_owl", .app = "starfall", .tier = social::BadgeTier::Silver,
                                .label = "Night Owl", .description = "Played starfall after midnight", .icon = "moon"};
        auto& juno_profile = s.profiles[juno];
        juno_profile.badges = {owl};
        // The same badge is referenced four times, so the tooltip would read the same on each
        // medallion and only the pointer's place tells them apart.
        juno_profile.user.featured_badges = {social::badge_ref_of(owl), social::badge_ref_of(owl),
                                             social::badge_ref_of(owl), social::badge_ref_of(owl)};
    });
    open(juno);
    draw();
    const auto name = ui.text_rect("Juno");
    ASSERT_TRUE(name);
    const char* tooltip = "Played Starfall after midnight"; // the app named by the library
    EXPECT_FALSE(ui.find_text(tooltip));
    // Four featured: three medallions of radius 11, 4.95 apart; the last one answers, a fourth does not.
    const float cy = name->center().y + 1;
    // Medallions are 22 px wide with 4.95 px between them, and the first starts 14 px after the
    // name. The third one's centre is therefore 14 + 2 · 26.95 + 11 = 78.9 px past the name's
    // right edge.
    ui.mouse_move(ImVec2(name->max.x + 14 + 2 * (22 + 4.95f) + 11, cy));
    draw(2);
    EXPECT_TRUE(ui.find_text(tooltip));
    // One step further, 105.85 px past the name, is where a fourth medallion would have its
    // centre.
    ui.mouse_move(ImVec2(name->max.x + 14 + 3 * (22 + 4.95f) + 11, cy));
    draw(2);
    EXPECT_FALSE(ui.find_text(tooltip));
}

TEST_F(ProfilePage, BestRanksAndRecentAchievementsBetweenBadgesAndProgression)
{
    open(mae);
    draw();
    EXPECT_TRUE(ui.find_text("Fastest run"));
    EXPECT_TRUE(ui.find_text("#2 · Starfall"));
    EXPECT_TRUE(ui.find_text("Builds shared"));
    EXPECT_TRUE(ui.find_text("#5 · Pixel Forge"));
    EXPECT_TRUE(ui.find_text("First Run"));
    EXPECT_TRUE(ui.find_text("Forge Lit"));
    EXPECT_TRUE(ui.find_text("2 unlocked"));
    EXPECT_LT(top_of("Best ranks"), top_of("Recent achievements"));
    EXPECT_LT(top_of("Recent achievements"), top_of("Progression"));
    EXPECT_LT(top_of("Now playing"), top_of("Best ranks"));

    // Nobody's ranks: no heading.
    with_state([](hub::HubState& s) { s.ranks[mae].value = std::vector<social::Rank>{}; });
    // The ranks are known here but empty, which must remove the heading along with the rows.
    draw();
    EXPECT_FALSE(ui.find_text("Best ranks"));
}

// A window 4000 px high, which leaves room for the long editor card together with the rest of the
// page.
struct TallProfilePage : ::testing::Test, profiletest::PageFixture {
    TallProfilePage() : PageFixture(ImVec2(1180, 4000)) {}
};

TEST_F(TallProfilePage, TheEditorCardShowsTheDraftLiveAndTheSaveError)
{
    open(mae);
    // A copy, so the draft is built from a profile that later changes of the hub's state cannot
    // touch.
    const social::Profile me = *hub().profile(mae);
    view().editor = hub::profile_draft(me);
    view().editor->display_name = "Mae Rivers";
    view().editor->accent_color = "#36b3a8";
    // The faces of the card's texts are looked up off the UI thread: on a busy machine the first
    // frames of a new text can come before they are there.
    const auto draw_until_shown = [&](const char* text) {
        // Draws at least once and gives up after ten seconds without reporting anything; the
        // checks that follow are what fail if the text never came.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            draw();
            if (ui.find_text(text)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
    };
    draw_until_shown("Cancel");
    // The header previews the draft's look; the name stays as saved until the save.
    const auto name = ui.text_rect("Mae");
    // The search is for the whole text "Mae", so it finds the saved name in the header and not the
    // "Mae Rivers" of the draft.
    ASSERT_TRUE(name);
    const auto teal = ui.color_bounds(IM_COL32(0x36, 0xb3, 0xa8, 255));
    ASSERT_TRUE(teal);
    // Only the upper edge of the coloured area is checked, because the same colour may appear
    // again further down in the editor.
    EXPECT_LT(teal->min.y, name->max.y + 8) << "the accent bar under the name";
    EXPECT_TRUE(ui.find_text("Mae Rivers")) << "in the editor's field";
    EXPECT_TRUE(ui.find_text("Save"));
    EXPECT_TRUE(ui.find_text("Cancel"));
    EXPECT_FALSE(ui.find_text("Edit profile"));
    EXPECT_FALSE(ui.find_text("Editing your profile")) << "the real editor, not a stand-in";
    // Taken just before the frame is chosen; the avatar frame is the only thing the test changes
    // between the two counts.
    const std::size_t unframed = ui.vertex_count();
    view().editor->avatar_frame = "gold";
    draw();
    EXPECT_GT(ui.vertex_count(), unframed) << "the previewed frame is drawn";

    with_state([](hub::HubState& s) { s.profile_save = hub::ProfileSaveFailed{"Couldn't reach the server."}; });
    draw_until_shown("Couldn't reach the server.");
    EXPECT_TRUE(ui.find_text("Couldn't reach the server."));
    EXPECT_TRUE(view().editor) << "a failed save keeps the draft";
    EXPECT_EQ(view().editor->display_name, "Mae Rivers");
}

TEST_F(ProfilePage, OnlyOtherPeoplesCommentsHaveTheReportMenu)
{
    // With Mae as author of the second comment, Bram's is the only one on the wall that the viewer
    // did not write.
    with_state([](hub::HubState& s) { s.comments[mae].comments[1].author.id = mae; }); // Mae wrote the second
    open(mae);
    draw();
    std::vector<ImVec2> more;
    for (const toolkit::DrawnText& t : ui.texts())
        if (t.text == "⋯") more.push_back(t.pos);
    ASSERT_EQ(more.size(), 1u) << "Bram's comment only; the own profile's header has none";
    // The menu sits between 40 px above the comment's body and level with it, which ties it to
    // Bram's comment and not to the other one.
    EXPECT_NEAR(more[0].y, top_of("Rematch tonight?") - 20, 20);
    ui.click(ImVec2(more[0].x + 4, more[0].y + 6), page());
    draw(1);
    ASSERT_TRUE(click("Report comment…"));
    const auto pushed = safety_actions(actions);
    ASSERT_EQ(pushed.size(), 1u);
    const auto* report = pushed[0].get<safety::SafetyAction::OpenReport>();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->form.kind, social::ReportKind::Comment);
    // The report's target is the author, while ref_id names the comment itself.
    EXPECT_EQ(report->form.target.id, 102);
    EXPECT_EQ(report->form.ref_id, 9003);
    EXPECT_FALSE(report->form.app);
}

// At 560 px the header's buttons no longer fit beside the name, so this fixture brings out the
// stacked layout.
struct NarrowProfilePage : ::testing::Test, profiletest::PageFixture {
    NarrowProfilePage() : PageFixture(ImVec2(560, 1200)) {}
};

TEST_F(NarrowProfilePage, ButtonsMoveUnderThePresenceLineAndTheHeaderGrows)
{
    // Without play time there are no play-time rows and no apps to show a progression for, which
    // keeps the page short.
    with_state([](hub::HubState& s) { s.profiles[juno].playtime.clear(); });
    open(juno);
    draw();
    const toolkit::DrawnText* presence = ui.find_text("Playing Starfall");
    const toolkit::DrawnText* friends_button = ui.find_text("Friends ▾");
    const toolkit::DrawnText* about = ui.find_text("Speedrunner. Starfall any% hopeful.");
    // All three are dereferenced below, so the test has to stop here if one was not drawn.
    ASSERT_TRUE(presence && friends_button && about);
    EXPECT_GT(friends_button->pos.y, presence->pos.y + 14);
    EXPECT_GT(about->pos.y, friends_button->pos.y + 20);
}

// At 600 px the comment wall starts below the visible part, so reaching it takes a real scroll.
struct ShortProfilePage : ::testing::Test, profiletest::PageFixture {
    ShortProfilePage() : PageFixture(ImVec2(1180, 600)) {}
};

TEST_F(ShortProfilePage, JumpToTheWallScrollsToItsHeadingOnceLoaded)
{
    with_state([](hub::HubState& s) {
        s.comments[mae] = hub::CommentWall{{}, false, false, true};
        s.profiles[mae].playtime.clear(); // no progression arriving later above the wall
    });
    open(mae);
    // The request is set before the wall has loaded and has to survive until it can be served;
    // jumping earlier would aim at a heading whose place is not settled.
    view().jump_to_wall = true;
    ui.frames(10, page());
    // The wall never loaded: no scroll, the request waits.
    EXPECT_TRUE(view().jump_to_wall);
    // A heading out of view may not be drawn at all; 10000 then stands for "somewhere below", so
    // both cases pass the check against the window's height.
    const float before = ui.find_text("Comments") ? ui.find_text("Comments")->pos.y : 10000;
    EXPECT_GT(before, 600);
    // Many comments, so the heading can reach the top of the view.
    with_state([](hub::HubState& s) {
        hub::CommentWall wall{{}, false, true, false};
        for (int i = 0; i < 20; ++i) {
            social::Comment c;
            c.id = 1000 + i;
            c.author.id = 102;
            c.author.display_name = "Bram";
            c.body = "Comment " + std::to_string(i);
            wall.comments.push_back(c);
        }
        s.comments[mae] = wall;
    });
    ui.frames(10, page());
    // The request is cleared once it has been served; if it stayed set, the page would keep
    // pulling the reader back to the wall.
    EXPECT_FALSE(view().jump_to_wall);
    const toolkit::DrawnText* heading = ui.find_text("Comments");
    ASSERT_TRUE(heading);
    // The page's scroll area starts under the test window's 8 px padding; the heading sits its
    // 16 px margin below that.
    EXPECT_NEAR(heading->pos.y, 8 + 16, 2);
}

} // namespace
