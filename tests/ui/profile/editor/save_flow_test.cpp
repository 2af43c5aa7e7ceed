// Edit, change, save and cancel on the signed-in user's own profile, against the fake social
// server: the PATCH /v1/me body, its key order and nulls, the save's outcome, and a failed save
// that keeps everything typed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "editor_world.hpp"
#include "ui/style/style.hpp"

namespace {

using editor_test::EditorWorld;
using Kind = hub::ProfileSaveStatus::Kind;

// GoogleTest builds a new SaveFlow for each test, so a scripted reply or an unsaved draft in one
// test can't reach the next. The tests follow one sequence: edit() opens the editor, a click on
// Save pushes an action, apply() carries it out and wait_for_save() gives the outcome.
struct SaveFlow : ::testing::Test, EditorWorld {
    // Filters the fake's whole request log, so the count grows over a test: after a second save,
    // that save is patches()[1], not patches()[0].
    std::vector<fakes::LoggedRequest> patches()
    {
        std::vector<fakes::LoggedRequest> out;
        for (auto& r : social.requests())
            if (r.method == "PATCH" && r.path == "/v1/me") out.push_back(r);
        return out;
    }
    // Looks through the actions the page has pushed, not at what reached the server. The tests ask
    // between the click and apply(), while a pushed save is still waiting there.
    bool has_save_action() const
    {
        for (const auto& a : actions)
            if (const auto* s = a.get<launcher::UiAction::Social>())
                if (s->social.get<launcher::SocialAction::SaveProfile>()) return true;
        return false;
    }
};

TEST_F(SaveFlow, EditThenSaveSendsTheCheckedBodyWithItsNulls)
{
    edit();
    ASSERT_TRUE(own.social.profile->editor);
    // The draft starts equal to the saved profile, so the differences checked below come from the
    // edits alone.
    EXPECT_EQ(draft(), hub::profile_draft(me()));

    // The draft keeps raw text; cleaning shows up only in the body. The padded name goes out as
    // "Mae Lin", while the blanks-only status goes out as null, just like the emptied title.
    draft().display_name = "  Mae Lin ";
    draft().status_message = "   ";
    draft().showcase_title = "";
    click_text("Spotlight");              // a showcase style card
    click_text("Use my GitLab picture");  // the account card: the picture goes back to the account's
    click_text("Sprout");                 // an avatar frame without a condition
    click_text("Night Owl");              // a featured badge pill
    click_text("Cover art");              // the banner's art kind
    EXPECT_EQ(draft().showcase_style, social::ShowcaseStyle::Spotlight);
    EXPECT_EQ(draft().avatar.kind, hub::AvatarChoice::Kind::Account);
    EXPECT_EQ(draft().avatar_frame, "sprout");
    EXPECT_EQ(draft().featured_badges, std::vector<std::string>{"e-owl"});
    EXPECT_EQ(draft().banner_source, social::BannerSource::Cover);
    EXPECT_TRUE(actions.empty()) << "editing pushes nothing";

    click_text("Save");
    ASSERT_TRUE(has_save_action());
    apply();
    // The outcome has to be in before the log is read, or the request might not be recorded yet.
    EXPECT_EQ(wait_for_save().kind, Kind::Saved);

    const auto sent = patches();
    ASSERT_EQ(sent.size(), 1u);
    // ordered_json keeps the keys in the order in which they were sent. Plain nlohmann::json sorts
    // them itself, so the order check below would pass for any body.
    const auto body = nlohmann::ordered_json::parse(sent[0].body);
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    // Every key but "avatar" always goes out; the body's keys stand in byte order.
    EXPECT_EQ(keys, (std::vector<std::string>{"accent_color", "avatar", "avatar_frame", "banner_app", "banner_focus",
                                              "banner_source", "bio", "comments_enabled", "display_name",
                                              "featured_badges", "showcase", "showcase_style", "showcase_title",
                                              "status_message"}));
    EXPECT_EQ(body["display_name"], "Mae Lin");
    EXPECT_TRUE(body["status_message"].is_null()) << "an empty text is null";
    EXPECT_TRUE(body["showcase_title"].is_null());
    EXPECT_TRUE(body["avatar"].is_null()) << "the account's picture";
    // Bio, accent and showcase were not edited, yet they go out with their present values: the
    // body carries the full state, not a list of changes.
    EXPECT_EQ(body["bio"], "Maintainer of the Ovra games.");
    EXPECT_EQ(body["accent_color"], "#0074E4");
    EXPECT_EQ(body["avatar_frame"], "sprout");
    EXPECT_EQ(body["featured_badges"], nlohmann::json::array({"e-owl"}));
    EXPECT_EQ(body["showcase"], nlohmann::json::array({"starfall", "pixel-forge"}));
    EXPECT_EQ(body["showcase_style"], "spotlight");
    EXPECT_EQ(body["banner_source"], "cover");
    EXPECT_EQ(body["banner_app"], "starfall");
    // 0.5 has an exact binary form, so comparing with == holds across float, JSON text and double.
    // A value such as 0.3 would need a tolerance.
    EXPECT_EQ(body["banner_focus"], 0.5);
    EXPECT_EQ(body["comments_enabled"], true);
}

TEST_F(SaveFlow, AnUntouchedPictureLeavesTheAvatarKeyOutAndAGamerpicGoesByItsId)
{
    edit();
    click_text("Save");
    apply();
    ASSERT_EQ(wait_for_save().kind, Kind::Saved);
    ASSERT_EQ(patches().size(), 1u);
    // A missing key and a null differ here: missing leaves the picture alone, while null, as in
    // the test above, goes back to the account's picture.
    EXPECT_FALSE(nlohmann::json::parse(patches()[0].body).contains("avatar"));

    edit();
    // The draft's choice carries a kind, an id and an image address; the id alone ends up in the
    // body.
    draft().avatar = {hub::AvatarChoice::Kind::Gamerpic, "owl", "http://127.0.0.1:1/avatars/owl.png"};
    click_text("Save");
    apply();
    ASSERT_EQ(wait_for_save().kind, Kind::Saved);
    ASSERT_EQ(patches().size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(patches()[1].body)["avatar"], "owl");
}

TEST_F(SaveFlow, AFailedSaveKeepsEverythingTypedAndSaysWhy)
{
    fakes::Reply refusal;
    refusal.status = 422;
    refusal.body = R"({"error":"name_not_allowed","message":"That display name isn't allowed."})";
    // Only the first PATCH is refused, which lets the second save below succeed without another
    // script.
    refusal.times = 1;
    social.script("PATCH", "/v1/me", refusal);

    edit();
    draft().display_name = "Mae the Great";
    draft().bio = "Hello\nthere";
    draft().accent_color = "#e0607e";
    draft().showcase = {"tides"};
    draft().featured_badges = {"e-bird", "e-host"};
    // A copy, because draft() gives access to the live draft; a reference would compare the draft
    // with itself after the failure.
    const hub::ProfileDraft typed = draft();

    click_text("Save");
    apply();
    const auto status = wait_for_save();
    ASSERT_EQ(status.kind, Kind::Failed);
    // The user sees the reply's "message", not its "error" code.
    EXPECT_EQ(status.error, "That display name isn't allowed.");
    ASSERT_TRUE(own.social.profile->editor);
    EXPECT_EQ(draft(), typed) << "nothing typed is lost";
    EXPECT_EQ(me().user.display_name, "Mae") << "the saved profile stays as it was";

    frame();
    const auto* error = ui.find_text("That display name isn't allowed.");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->color, ui::style::danger);
    EXPECT_FALSE(ui.find_text("Saving…"));
    // Save works again, and this time the server takes it.
    click_text("Save");
    ASSERT_TRUE(has_save_action());
    apply();
    EXPECT_EQ(wait_for_save().kind, Kind::Saved);
    EXPECT_EQ(nlohmann::json::parse(patches().back().body)["display_name"], "Mae the Great");
}

TEST_F(SaveFlow, WhileSavingNothingTakesInputAndTheButtonSaysSaving)
{
    fakes::Reply slow;
    // Far longer than the test runs, so the save stays in Saving throughout. Calling
    // wait_for_save() here would defeat that.
    slow.delay = std::chrono::minutes(5); // answered when the fake stops
    social.script("PATCH", "/v1/me", slow);
    edit();
    click_text("Save");
    apply();
    ASSERT_EQ(hub().profile_save_status().kind, Kind::Saving);
    const hub::ProfileDraft before = draft();
    frame();
    EXPECT_TRUE(ui.find_text("Saving…"));
    // The first five labels change the draft when no save is running, as the first test shows. The
    // last is the Save button's own label during a save, so clicking it checks that no second save
    // is pushed.
    for (const char* text : {"Spotlight", "Sprout", "Night Owl", "Cover art", "Use my GitLab picture", "Saving…"})
        click_text(text);
    EXPECT_EQ(draft(), before);
    EXPECT_TRUE(actions.empty());
}

TEST_F(SaveFlow, CancelDropsTheDraftAndEditingAgainStartsFresh)
{
    fakes::Reply refusal;
    refusal.status = 500;
    // One failed save leaves both a changed draft and a Failed status behind, the two things that
    // cancelling and reopening must clear.
    refusal.times = 1;
    social.script("PATCH", "/v1/me", refusal);
    edit();
    draft().bio = "changed";
    click_text("Save");
    apply();
    ASSERT_EQ(wait_for_save().kind, Kind::Failed);
    click_text("Cancel");
    apply();
    EXPECT_FALSE(own.social.profile->editor);
    // The one request is the failed save from before the cancel.
    EXPECT_EQ(patches().size(), 1u) << "cancel sends nothing";

    edit();
    ASSERT_TRUE(own.social.profile->editor);
    EXPECT_EQ(draft(), hub::profile_draft(me()));
    EXPECT_EQ(hub().profile_save_status().kind, Kind::Idle) << "the old failure is forgotten";
    // Editing without a profile page open keeps nothing.
    own.social.profile.reset();
    // The page record was reset above, and its editor went with it. Asking to edit must not create
    // a new record.
    edit();
    EXPECT_FALSE(own.social.profile);
}

TEST_F(SaveFlow, ABrokenRuleShowsItsSentenceAndSaveStaysOff)
{
    edit();
    // 44 characters as typed, but the count is taken without the outer blanks: 44 - 4 = 40,
    // exactly at the limit and therefore still allowed.
    draft().display_name = "  " + std::string(40, 'a') + "  ";
    frame();
    const auto* ok = ui.find_text("40/40");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->color, ui::style::text_dim);

    draft().display_name = std::string(41, 'a');
    frame();
    const auto* over = ui.find_text("41/40");
    ASSERT_TRUE(over);
    EXPECT_EQ(over->color, ui::style::danger);
    const auto* sentence = ui.find_text("Display name is 41 characters; the limit is 40.");
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->color, ui::style::danger);
    click_text("Save");
    EXPECT_FALSE(has_save_action());

    // The name is made valid again first, so the accent is the one rule left broken.
    draft().display_name = "Mae";
    draft().accent_color = "teal";
    frame();
    EXPECT_TRUE(ui.find_text("Pick an accent color from the palette."));
}

} // namespace
