#pragma once
// The Hub's fields, for the hub's own source files (the Hub is used on the interface thread
// only; what workers see is in the shared state).

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "social/checks.hpp"
#include "social/client.hpp"
#include "social/friend_changes.hpp"
#include "social/hub/api_client.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/safety.hpp"
#include "social/hub/shared.hpp"
#include "social/people.hpp"

namespace social::ws {
class PushWaker;
}

namespace hub {

struct Hub::Impl {
    Impl(std::string social_url, social::TokenSource token, std::string gitlab_url, util::Repaint repaint,
         ClockFn clock);
    // A hub dropped without shut_down still ends its push thread.
    ~Impl() { stop_push_thread(); }
    // Sets the running push thread's stop flag and wakes it; it ends on its own.
    void stop_push_thread();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::uint64_t serial = 0; // Hub::serial
    social::SocialClient client;
    std::string gitlab_url;      // trailing "/" removed
    social::TokenSource token;   // of the client and the push thread
    social::TokenSource image_token; // for pictures under gitlab_url
    std::optional<std::string> dev_user;
    std::optional<std::string> push_url;
    util::Repaint repaint;
    SharedState shared;
    std::set<std::string> seen_invites; // lobby invites already announced; survives a rebuild
    notices::DiffState friend_snapshot; // the friends as the last drain saw them

    // ---- the tick -------------------------------------------------------------------------
    social::RearmTimer refresh_timer;
    // The activity handed to the last refresh started: outer none while none was ever sent.
    std::optional<std::optional<social::Activity>> sent_activity;
    std::string search_text;   // what the people search was last asked for
    std::string searched_text;
    std::optional<Clock::time_point> search_changed_at;
    std::shared_ptr<std::atomic<bool>> push_stop; // the running push thread's stop flag, if any
    std::shared_ptr<social::ws::PushWaker> push_waker; // and what wakes it to see the flag

    // ---- party and safety -----------------------------------------------------------------
    SleepFn sleep; // the party launch's pause between attempts; empty: the real one

    // The starter of every request of this hub (hub/shared.hpp).
    bool start(StartGuard guard, std::function<void(Worker&)> body) const
    {
        return start_request(client, shared, repaint, std::move(guard), std::move(body));
    }
};

} // namespace hub
