/*
 * Pins the exact JSON text of request bodies: a struct is filled, serialized to a json::Value and
 * written out, and the result is compared as bytes. That makes key order, number form and the
 * choice between a null and an absent key part of what is tested. The heartbeat test also reads
 * its output back, so writer and reader have to agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/write.hpp"
#include "social/bodies.hpp"
#include "social/people.hpp"

namespace {

std::string bytes(const json::Value& value) { return json::write(value).value(); }

TEST(RequestBodies, ProfileEditKeysInByteOrder)
{
    social::ProfileEdit edit;
    edit.display_name = "Mae";
    edit.showcase = {"sky", "moss"};
    edit.featured_badges = {"e1"};
    // 0.3f is not exactly 0.3; widened to double it is written as 0.30000001192092896, the text
    // expected below.
    edit.banner_focus = 0.3f;
    edit.showcase_style = social::ShowcaseStyle::Spotlight;
    edit.banner_source = social::BannerSource::Cover;
    // Members not set above still appear, as null or with their defaults: "none" for the frame and
    // true for comments.
    EXPECT_EQ(bytes(edit.serialize()),
              R"({"accent_color":null,"avatar_frame":"none","banner_app":null,"banner_focus":0.30000001192092896,)"
              R"("banner_source":"cover","bio":null,"comments_enabled":true,"display_name":"Mae",)"
              R"("featured_badges":["e1"],"showcase":["sky","moss"],"showcase_style":"spotlight",)"
              R"("showcase_title":null,"status_message":null})");

    // The avatar is the only key ever left out; null clears it, a text sets it.
    edit = social::ProfileEdit{};
    edit.avatar = {social::AvatarChange::Kind::Clear, ""};
    // A whole number keeps its fraction when written, as 1.0 and not 1.
    edit.banner_focus = 1.0f;
    const std::string cleared = bytes(edit.serialize());
    // In byte order avatar falls between accent_color and avatar_frame, so comparing the start
    // also checks its place.
    EXPECT_TRUE(cleared.starts_with(R"({"accent_color":null,"avatar":null,"avatar_frame":"none",)")) << cleared;
    EXPECT_NE(cleared.find(R"("banner_focus":1.0,)"), std::string::npos) << cleared;
    EXPECT_NE(cleared.find(R"("display_name":null,)"), std::string::npos) << cleared;
    edit.avatar = {social::AvatarChange::Kind::Set, "https://x/g.png"};
    EXPECT_TRUE(bytes(edit.serialize()).starts_with(R"({"accent_color":null,"avatar":"https://x/g.png",)"));

    // A focus that is not finite has no JSON form.
    edit.banner_focus = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(bytes(edit.serialize()).find(R"("banner_focus":null,)"), std::string::npos);
}

TEST(RequestBodies, ReportsLeaveOutWhatIsNone)
{
    // Unlike in a profile edit, an empty optional here drops its key instead of sending null.
    social::Report profile{42, social::ReportKind::Profile, std::nullopt, std::nullopt,
                           social::ReportReason::Harassment, std::nullopt};
    EXPECT_EQ(bytes(profile.serialize()), R"({"kind":"profile","reason":"harassment","target_user":42})");
    social::Report review{42, social::ReportKind::Review, "sky", 9001, social::ReportReason::SelfHarm, "in the text"};
    EXPECT_EQ(bytes(review.serialize()),
              R"({"app":"sky","details":"in the text","kind":"review","reason":"self_harm","ref_id":9001,"target_user":42})");
}

TEST(RequestBodies, HeartbeatActivity)
{
    // Having no activity is sent as an explicit null; the key stays.
    EXPECT_EQ(bytes(social::heartbeat_body(std::nullopt)), R"({"activity":null})");
    social::Activity hosting{social::PlayState::Hosting, "sky", "ovra://lobby/abcdefghijkl", 1700000000,
                             social::LobbyPresence{"abcdefghijkl"}};
    // Never the lobby.
    EXPECT_EQ(bytes(social::heartbeat_body(hosting)),
              R"({"activity":{"app":"sky","join":"ovra://lobby/abcdefghijkl","since":1700000000,"state":"hosting"}})");
    social::Activity playing{social::PlayState::Playing, "sky", std::nullopt, 1700000000, std::nullopt};
    EXPECT_EQ(bytes(social::serialize_activity(playing)), R"({"app":"sky","since":1700000000,"state":"playing"})");
    // Inside an activity, an absent since or join is left out.
    playing.since.reset();
    EXPECT_EQ(bytes(social::serialize_activity(playing)), R"({"app":"sky","state":"playing"})");

    // What is sent reads back as the same activity (less the lobby).
    hosting.lobby.reset();
    // The lobby was reset first because it is never written, so the comparison below would
    // otherwise fail.
    const std::string sent = bytes(social::serialize_activity(hosting));
    EXPECT_EQ(json::read(sent, social::activity_reader()).value(), hosting);
}

} // namespace
