/*
 * Covers where the support address comes from: the checks on an address, the joining of server
 * links, the fetch of /v1/info and the moment that fetch is started. A fetch writes its result
 * into a shared slot, and `support_address` reads that slot, giving the default until a plausible
 * address has arrived. The last tests go through the app's actions, where opening the help window
 * starts the request at most once, and only for a usable server.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/fake_social.hpp"
#include "support/app_fixture.hpp"
#include "ui/frame.hpp"
#include "ui/help/help.hpp"
#include "main/server_info.hpp"
#include "ui/toolkit/headless.hpp"

namespace {

using namespace std::chrono_literals;

// The length limit is 254 bytes: "@ovra.gg" takes 8, so 246 letters before it just fit and 247 do
// not.
TEST(SupportAddress, PlausibleEmails)
{
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"help@ovra.gg", true},
        {"first.last+launcher@mail.ovra.gg", true},
        {"a_b-c@x.y", true},
        {"help@localhost", false},      // domain without a dot
        {"help me@ovra.gg", false},     // a space
        {"@ovra.gg", false},            // nothing before "@"
        {"help@ovra.gg.", false},       // ends with "."
        {"help@.ovra.gg", false},       // domain starts with "."
        {"help@ovra@gg.com", false},    // a second "@"
        {"helpovra.gg", false},         // no "@"
        {"hélp@ovra.gg", false},        // not ASCII
        {std::string(246, 'a') + "@ovra.gg", true},
        {std::string(247, 'a') + "@ovra.gg", false}, // 255 bytes
    };
    for (const Case& c : cases) EXPECT_EQ(help::is_plausible_email(c.text), c.ok) << c.text;
}

TEST(SupportAddress, JoinUrl)
{
    EXPECT_EQ(help::join_url("https://server.ovra.gg//", "//terms"), "https://server.ovra.gg/terms");
    EXPECT_EQ(help::join_url("https://server.ovra.gg", "privacy"), "https://server.ovra.gg/privacy");
    // An empty base leaves only the path, with its slash.
    EXPECT_EQ(help::join_url("", "/terms"), "/terms");
}

TEST(SupportAddress, SlotOrDefault)
{
    launcher::ServerInfoSlot slot;
    EXPECT_EQ(help::support_address(slot), help::DEFAULT_SUPPORT_EMAIL);
    // Neither a fetch under way nor a failed one may blank the address; only a success replaces
    // the default.
    slot.support_email.begin();
    slot.support_email.fail("no answer");
    EXPECT_EQ(help::support_address(slot), help::DEFAULT_SUPPORT_EMAIL);
    slot.support_email.succeed("desk@ovra.gg");
    EXPECT_EQ(help::support_address(slot), "desk@ovra.gg");
}

// Every answer but a plausible text address fails the fetch: the default stays.
TEST(SupportAddress, FetchKeepsTheDefaultOnAnyFailure)
{
    fakes::FakeSocial social;
    struct Case {
        const char* what;
        fakes::Reply reply;
        std::optional<std::string> want;
    };
    auto json_reply = [](int status, std::string body) {
        fakes::Reply r;
        r.status = status;
        r.body = std::move(body);
        // Each reply serves one request, so a case cannot be answered by the reply of the case
        // before it.
        r.times = 1;
        return r;
    };
    // The target is on the same server, and the redirect still has to count as a failure.
    fakes::Reply redirect = json_reply(302, "");
    redirect.headers = {{"Location", social.url() + "/elsewhere"}};
    const Case cases[] = {
        {"plausible", json_reply(200, R"({"support_email":"desk@ovra.gg","name":"x"})"), "desk@ovra.gg"},
        {"no dot", json_reply(200, R"({"support_email":"desk@localhost"})"), std::nullopt},
        {"a number", json_reply(200, R"({"support_email":42})"), std::nullopt},
        {"null", json_reply(200, R"({"support_email":null})"), std::nullopt},
        {"missing", json_reply(200, R"({})"), std::nullopt},
        {"not an object", json_reply(200, R"(["desk@ovra.gg"])"), std::nullopt},
        {"not JSON", json_reply(200, "<html>desk@ovra.gg</html>"), std::nullopt},
        {"server error", json_reply(500, R"({"support_email":"desk@ovra.gg"})"), std::nullopt},
        {"redirect", redirect, std::nullopt},
    };
    for (const Case& c : cases) {
        social.script("GET", "/v1/info", c.reply);
        auto slot = std::make_shared<launcher::ServerInfoSlot>();
        // The slot is read right after this call, with no waiting: the fetch has finished, one way
        // or the other, when it returns.
        help::fetch_server_info(social.url() + "/v1/info", slot);
        EXPECT_EQ(slot->support_email.value() ? std::optional(*slot->support_email.value()) : std::nullopt, c.want)
            << c.what;
        // A refused answer must end as failed, not stay pending: `failed` is true exactly when the
        // case expects no address.
        EXPECT_EQ(slot->support_email.failed(), !c.want) << c.what;
    }
    auto slot = std::make_shared<launcher::ServerInfoSlot>();
    help::fetch_server_info("http://127.0.0.1:9/v1/info", slot);
    EXPECT_TRUE(slot->support_email.failed()) << "unreachable";
    EXPECT_EQ(help::support_address(*slot), help::DEFAULT_SUPPORT_EMAIL);

    // The request carries neither a token nor a user agent of ours.
    auto requests = social.requests();
    // Without this, an empty request list would let the loop below pass without checking anything.
    ASSERT_FALSE(requests.empty());
    for (const auto& r : requests) {
        EXPECT_EQ(r.header("Authorization"), std::nullopt);
        // A request with no User-Agent at all passes as well, since the missing header reads as an
        // empty string.
        EXPECT_EQ(r.header("User-Agent").value_or("").find("ovra"), std::string::npos);
    }
}

// Waits up to about 5 s for the background fetch; false means that no address came in that time.
bool wait_for_address(launcher::ServerInfoSlot& slot)
{
    for (int i = 0; i < 1000; ++i) {
        {
            // The lock ends with the inner block, before the sleep, so the fetching thread can get
            // in to write the address.
            std::lock_guard lock(slot.mutex);
            if (slot.support_email.ready()) return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

TEST(HelpOpening, AsksTheServerOncePerRun)
{
    fakes::FakeSocial social;
    social.set_info({{"support_email", "desk@ovra.gg"}});
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    auto& app = fx.app();
    // The extra slashes must vanish when the address is built: the path checked at the end is
    // exactly "/v1/info".
    app.config->social_url = social.url() + "//";

    ui::FrameUi own;
    test::apply_actions(app, own, {ui::UiAction::ShowHelp{true}});
    EXPECT_TRUE(own.help_open);
    // Already true when the action has been applied, before any answer; this is what keeps a
    // second opening from asking again.
    EXPECT_TRUE(app.server_info.requested());
    ASSERT_TRUE(wait_for_address(*app.server_info.slot));
    EXPECT_EQ(help::support_address(*app.server_info.slot), "desk@ovra.gg");

    test::apply_actions(app, own, {ui::UiAction::ShowHelp{false}});
    EXPECT_FALSE(own.help_open);
    test::apply_actions(app, own, {ui::UiAction::ShowHelp{true}});
    auto requests = social.requests();
    // Two openings with a close between them, and still a single request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/info");
}

TEST(HelpOpening, NoRequestWithoutAUsableServer)
{
    toolkit::Headless ui;
    test::AppFixture fx(ui.ctx());
    auto& app = fx.app();
    ui::FrameUi own;
    // No address, plain http to another machine, and text that is no URL: each time the window
    // opens but nothing is asked.
    for (const char* url : {"", "http://192.168.1.5:8080", "not a url"}) {
        app.config->social_url = url;
        test::apply_actions(app, own, {ui::UiAction::ShowHelp{true}});
        EXPECT_TRUE(own.help_open);
        // The mark stays unset when no request goes out, so opening the window later with a usable
        // server can still ask.
        EXPECT_FALSE(app.server_info.requested()) << url;
        test::apply_actions(app, own, {ui::UiAction::ShowHelp{false}});
    }
    // A missing configuration is handled like an unusable address, here by calling `set_open`
    // directly rather than through an action.
    app.config.reset();
    help::set_open(app, true);
    EXPECT_FALSE(app.server_info.requested());
}

} // namespace
