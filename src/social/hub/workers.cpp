/*
 * Runs the hub's requests for people search, session reports, profiles, friends, invites, the feed
 * and profile edits on workers, and writes the answers into the shared state. A method first
 * checks or marks that state under the lock where a request must not overlap, then starts a
 * worker; the request itself runs without the lock, and the answer is stored under it.
 * `feed_loading` and ProfileSaving are set before the start and replaced by the store, which is
 * what turns a second call away. Searches may overlap and are put in order by number instead.
 * Failures tied to one person become that person's error text, while some background refreshes
 * fail silently and keep the old data.
 */
#include "social/hub/workers.hpp"

#include <variant>

#include <fmt/format.h>

#include "presence/join.hpp"
#include "social/bodies.hpp"
#include "social/hub/refresh.hpp"

#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/sessions.hpp"
#include "util/job.hpp"

namespace hub {

void start_user_search(const social::SocialClient& client, const SharedState& shared, const util::Repaint& repaint,
                       std::string text)
{
    // The number is taken on the caller's side, before the job starts, so it follows the order of
    // the searches and not the order in which the threads happen to run.
    const std::uint64_t number = shared->with([](HubState& s) { return ++s.search_started; });
    util::start_job("people search", [client, shared, repaint, text = std::move(text), number] {
        auto reply = client.search_users(text);
        shared->with([&](HubState& s) {
            // If searches 4 and 5 are running and 5 answers first, `search_answered` becomes 5 and
            // the late answer to 4 is dropped. If 4 answers first, both are stored in turn.
            if (number < s.search_answered) return; // a later search already answered
            s.search_answered = number;
            if (reply) {
                s.search = std::pair{text, std::move(reply->users)};
                s.search_failed.reset();
            } else {
                // The earlier results stay in `search`. The text is kept beside the failure, as it
                // is beside results, so a reader can tell which search it belongs to.
                s.search_failed = std::pair{text, reply.error().user_text()};
            }
        });
        repaint.request_repaint();
    });
}

void start_session_report(const social::SocialClient& client, const SharedState& shared,
                          const util::Repaint& repaint, std::vector<launcher::PlayedSession> sessions)
{
    util::start_job("session report", [client, shared, repaint, sessions = std::move(sessions)] {
        std::vector<std::string> answered = post_unclaimed_sessions(client, shared, sessions);
        // The event carries just the sessions that post_unclaimed_sessions returned as answered;
        // when there are none, no event is queued.
        if (!answered.empty())
            shared->with([&](HubState& s) { s.queue(SocialEvent::SessionsSent{std::move(answered)}); });
        repaint.request_repaint();
    });
}

void Hub::report_sessions(std::vector<launcher::PlayedSession> sessions)
{
    if (sessions.empty()) return;
    if (status() != ServerStatus::Reachable) return; // they stay pending; the next refresh sends them
    start_session_report(impl_->client, impl_->shared, impl_->repaint, std::move(sessions));
}

} // namespace hub

namespace hub {

namespace {

void store_profile(HubState& s, std::int64_t id, social::Profile profile)
{
    // `me` is copied before the profile is moved into the map; after the move there would be
    // nothing left to copy.
    if (profile.friendship == social::Relation::Self) s.me = profile;
    s.profiles[id] = std::move(profile);
}

// Starts the follow-up friends refresh from a worker (it holds no key).
void start_friends_refresh(const social::SocialClient& client, const SharedState& shared, const util::Repaint& repaint,
                           std::int64_t user)
{
    start_request(client, shared, repaint, StartGuard{}, [user](Worker& w) { refresh_friends_job(w, user); });
}

} // namespace

// On failure a profile cached earlier stays in place and the error text is set beside it.
void load_profile_job(Worker& worker, std::int64_t user)
{
    auto profile = worker.client().user_profile(user);
    worker.store([&](HubState& s) {
        if (profile) store_profile(s, user, std::move(*profile));
        else s.person_failed(user, "Couldn't load this profile", profile.error());
    });
}

void refresh_friends_job(Worker& worker, std::int64_t user)
{
    auto friends = worker.client().friends();
    // The user's profile is fetched again just when one is cached, since otherwise no old
    // friendship is held that needs correcting. The lock is released before the request.
    const bool cached = worker.shared()->with([&](HubState& s) { return s.profiles.contains(user); });
    std::optional<social::Profile> profile;
    if (cached)
        if (auto fetched = worker.client().user_profile(user)) profile = std::move(*fetched);
    // Both answers go in under one hold of the lock, so the friends list and the profile's
    // friendship change together. A failed request leaves its part as it was.
    worker.store([&](HubState& s) {
        if (friends) s.set_friends(std::move(*friends));
        if (profile) store_profile(s, user, std::move(*profile));
    });
}

// Picks the join text for an invite. The fresh profile wins when it shows the user in a lobby of
// the same app and its text parses as a lobby link, so someone who moved from one lobby to another
// since the page was drawn invites to the new one. In any other case `given` is used, which may be
// empty.
std::optional<std::string> invite_join_text(const std::optional<social::Profile>& fresh, const std::string& app,
                                            const std::optional<std::string>& given)
{
    if (fresh) {
        const auto& activity = fresh->user.presence.activity;
        if (activity && activity->app == app && activity->lobby && activity->join) {
            const auto target = launcher::parse_join_string(*activity->join);
            if (target && std::holds_alternative<launcher::LobbyLink>(*target)) return activity->join;
        }
    }
    return given;
}

void Hub::refresh_me_and_friends(std::int64_t user)
{
    start_friends_refresh(impl_->client, impl_->shared, impl_->repaint, user);
}

void Hub::friend_action(std::int64_t user, bool add)
{
    const Impl& f = *impl_;
    // Adding and removing share one key per user, so the two opposite actions on the same person
    // are not treated as unrelated.
    start_request(f.client, f.shared, f.repaint, StartGuard{fmt::format("friend:{}", user), false},
                  [user, add, shared = f.shared](Worker& w) {
                      std::optional<social::SocialError> failure;
                      if (add) {
                          if (auto r = w.client().add_friend(user); !r) failure = r.error();
                      } else if (auto r = w.client().remove_friend(user); !r) {
                          failure = r.error();
                      }
                      w.store([&](HubState& s) {
                          if (failure)
                              s.person_failed(user, add ? "Couldn't add them as a friend" : "Couldn't change the friendship",
                                              *failure);
                      });
                      // The refresh runs after a failure as well, so that the relation shown
                      // follows the server's state and not the button that was pressed.
                      start_friends_refresh(w.client(), shared, w.repaint(), user);
                  });
}

void Hub::send_invite(std::int64_t friend_id, const std::string& app, std::optional<std::string> join)
{
    const Impl& f = *impl_;
    start_request(f.client, f.shared, f.repaint, StartGuard{fmt::format("invite:{}:{}", friend_id, app), false},
                  [friend_id, app, join = std::move(join)](Worker& w) {
                      std::optional<social::Profile> fresh;
                      // A failure here does not stop the invite; `fresh` stays empty and
                      // invite_join_text falls back to the text the caller passed.
                      if (auto me = w.client().me()) fresh = std::move(*me);
                      auto sent = w.client().send_invite(friend_id, app, invite_join_text(fresh, app, join));
                      w.store([&](HubState& s) {
                          if (fresh) {
                              // Copied into the map first, then moved into `me`; the reverse order
                              // would read a profile that has been moved from.
                              s.profiles[fresh->user.id] = *fresh;
                              s.me = std::move(fresh);
                          }
                          if (sent) s.invites_sent.insert({friend_id, app});
                          else s.person_failed(friend_id, "Couldn't send the invite", sent.error());
                      });
                  });
}

void Hub::decline_invite(const std::string& invite_id)
{
    const Impl& f = *impl_;
    // The insert doubles as the check: a second decline of the same invite finds the id present
    // and sends nothing. The invite counts as dismissed before the server answers, and stays so if
    // the withdrawal fails.
    if (!f.shared->with([&](HubState& s) { return s.dismissed_invites.insert(invite_id).second; })) return;
    start_request(f.client, f.shared, f.repaint, StartGuard{}, [invite_id](Worker& w) {
        (void)w.client().withdraw_invite(invite_id);
        w.store([](HubState&) {});
    });
}


void Hub::load_older_feed()
{
    Impl& f = *impl_;
    std::optional<std::int64_t> cursor;
    const bool start = f.shared->with([&](HubState& s) {
        // The limit grows even when no request follows, since comments on items already held need
        // no fetch. With 35 items and a limit of 20, the first call raises it to 30 and sends
        // nothing; the second raises it to 40 and asks for the page after the last item.
        s.feed_limit += 10;
        if (s.feed_loading || s.feed.size() >= s.feed_limit || !s.feed_more) return false;
        s.feed_loading = true;
        if (!s.feed.empty()) cursor = s.feed.back().id;
        return true;
    });
    if (!start) return;
    start_request(f.client, f.shared, f.repaint, StartGuard{}, [cursor](Worker& w) {
        auto page = w.client().feed(cursor);
        w.store([&](HubState& s) {
            s.feed_loading = false;
            // The raised limit stays after a failure, and with the loading flag cleared the next
            // call can ask again.
            if (!page) return;
            const bool was_loaded = s.feed_loaded;
            insert_feed_page(s.feed.edit(), *page);
            // Without a cursor this was a first page. If a refresh has filled the feed in the
            // meantime, that page's `more` does not describe the feed's older end, so the stored
            // flag is kept unless the feed is still short.
            if (cursor || !was_loaded || s.feed.size() < 21) s.feed_more = page->more;
            s.feed_loaded = true;
        });
    });
}

void Hub::post_event(const std::string& app, const std::string& version)
{
    if (!is_active()) return;
    const Impl& f = *impl_;
    start_request(f.client, f.shared, f.repaint, StartGuard{}, [app, version](Worker& w) {
        auto event = w.client().post_published_event(app, version);
        w.store([&](HubState& s) {
            // A failed post is dropped without an error text; the feed simply gains no entry.
            if (event) insert_feed_event(s.feed.edit(), *event);
        });
    });
}

void Hub::save_profile(social::ProfileEdit edit)
{
    const Impl& f = *impl_;
    const bool start = f.shared->with([](HubState& s) {
        // A save made while another is running is turned away and its edit is not queued. Both
        // outcomes below replace ProfileSaving, which is what allows the next save.
        if (std::holds_alternative<ProfileSaving>(s.profile_save)) return false;
        s.profile_save = ProfileSaving{};
        return true;
    });
    if (!start) return;
    start_request(f.client, f.shared, f.repaint, StartGuard{}, [edit = std::move(edit)](Worker& w) {
        auto saved = w.client().update_profile(edit);
        w.store([&](HubState& s) {
            if (saved) {
                s.profiles[saved->user.id] = *saved;
                s.me = std::move(*saved);
                s.profile_save = ProfileSaved{};
            } else {
                s.profile_save = ProfileSaveFailed{saved.error().user_text()};
            }
        });
    });
}

} // namespace hub
