#pragma once
// The refresh cycle's worker: the heartbeat with the user's activity, the waiting play sessions,
// the friend lists and, as the starter asked, the signed-in profile, the first feed page and the
// catalog; then everything stored in one hold of the hub's lock. Only the heartbeat's outcome
// moves the server status and the back-off; the other requests may fail alone and leave the old
// values in place.

#include <optional>
#include <string>
#include <vector>

#include "records/state.hpp"
#include "social/catalog.hpp"
#include "social/client.hpp"
#include "social/error.hpp"
#include "social/feed.hpp"
#include "social/hub/shared.hpp"
#include "social/party.hpp"
#include "social/people.hpp"
#include "util/repaint.hpp"

namespace hub {

// Everything the worker needs, moved into its thread.
struct RefreshJob {
    social::SocialClient client;
    std::optional<social::Activity> activity; // already checked: an invalid one goes out as none
    std::vector<launcher::PlayedSession> sessions;
    bool fetch_me = false;
    bool fetch_feed = false;
    bool fetch_catalog = false;
    SharedState shared;
    util::Repaint repaint;
};

// The thread body. Never throws: whatever happens, the in-flight flag is cleared.
void run_refresh(RefreshJob job);

// What a refresh with an answered heartbeat brought back.
struct RefreshResults {
    social::HeartbeatReply heartbeat;
    std::vector<std::string> recorded; // ids of the sessions the server answered for
    std::optional<social::Friends> friends;
    std::optional<social::Profile> me;
    std::optional<social::FeedPage> feed;
    std::optional<social::Catalog> catalog;
    std::int64_t unix_now = 0; // the wall clock when the heartbeat was answered
};

// Storing after an answered heartbeat (lock held by the caller), the pushes buffered meanwhile
// applied again on top.
void store_refresh(HubState& state, RefreshResults results);
// Storing after a failed heartbeat: the back-off by kind from `now` on, the buffered pushes
// dropped (lock held by the caller).
void store_failed_refresh(HubState& state, const social::SocialError& error, Clock::time_point now,
                          std::int64_t unix_now);

} // namespace hub
