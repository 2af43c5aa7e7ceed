#pragma once
// The hub the profile suites start from: at the fake social server with its sample loaded,
// reachable, signed in as Mae (id 42, whose own profile the server answers under her id) with
// three new comments on her wall.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "fakes/fake_social.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/shared.hpp"
#include "social/hub/state.hpp"
#include "social/people.hpp"
#include "support/test_support.hpp"
#include "util/repaint.hpp"

namespace test {

inline void sign_in_mae(fakes::FakeSocial& social, std::optional<hub::Hub>& hub, util::Repaint repaint)
{
    social.load_sample(OVRA_FAKE_SOCIAL_SAMPLE_DIR);
    fakes::Reply own;
    own.body = read_text(std::filesystem::path(OVRA_FAKE_SOCIAL_SAMPLE_DIR) / "me.json");
    social.script("GET", "/v1/users/42", own);
    hub.emplace(social.url(), [] { return std::optional<std::string>("tok"); }, "", std::move(repaint));
    hub->shared()->with([](hub::HubState& s) {
        s.status = hub::ServerStatus::Reachable;
        s.me = social::Profile{};
        s.me->user.id = 42;
        s.me->user.display_name = "Mae";
        s.heartbeat.new_comments = 3;
    });
}

// Whether `done` holds within about ten seconds (the hub's requests run on its workers).
inline bool soon(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

} // namespace test
