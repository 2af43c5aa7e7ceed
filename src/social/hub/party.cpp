// The party requests: the six guarded ones with a busy key, decline and leave (sent in any
// status, their answer dropped), and the leader's launch, which asks the server again every 3 s
// until the launch is ready, at most 15 times.

#include <thread>

#include <fmt/format.h>

#include "social/error.hpp"
#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/party.hpp"

namespace hub {

namespace {

constexpr int launch_attempts = 15;
constexpr auto launch_pause = std::chrono::seconds(3);

using PartyCall = std::function<social::SocialResult<social::PartyReply>(const social::SocialClient&)>;

// Stores a party request's outcome: the error's sentence, or the reply's party by the revision rule.
void store_party_outcome(Worker& worker, const social::SocialResult<social::PartyReply>& reply,
                         const std::function<void(HubState&)>& on_failure = {})
{
    worker.store([&](HubState& s) {
        if (!reply) {
            s.party_error = reply.error().user_text();
            if (on_failure) on_failure(s);
            return;
        }
        s.party_error.reset();
        s.merge_party(reply->party);
    });
}

// A removal (404 counts as done), then the party as the server has it now.
social::SocialResult<social::PartyReply> remove_then_fetch(const social::SocialClient& client,
                                                           const social::SocialResult<void>& removed)
{
    if (!removed) return std::unexpected(removed.error());
    return client.party();
}

// Why a request that needs the server cannot go now.
std::string not_reachable_text(ServerStatus status)
{
    if (status == ServerStatus::Stopped) return social::SocialError{social::SocialError::Unauthorized{}}.user_text();
    return social::SocialError{social::SocialError::Offline{}}.user_text();
}

bool party_launch_confirmed(const std::optional<social::Party>& party, const std::string& app)
{
    return party && party->launch && party->launch->ready && party->launch->app == app;
}

void run_party_launch(Worker& worker, const std::string& app, const SleepFn& sleep)
{
    for (int attempt = 1; attempt <= launch_attempts; ++attempt) {
        auto reply = worker.client().launch_party(app, attempt == launch_attempts);
        bool stored = false;
        const bool again = worker.shared()->with([&](HubState& s) {
            // Left, or replaced by another launch: this answer is no longer wanted.
            if (s.party_launching != app) return false;
            stored = true;
            if (!reply) {
                s.party_error = reply.error().user_text();
                s.party_launching.reset();
                return false;
            }
            s.merge_party(reply->party);
            if (attempt == launch_attempts || !reply->party || party_launch_confirmed(reply->party, app)) {
                s.party_launching.reset();
                return false;
            }
            return true;
        });
        if (stored) worker.repaint().request_repaint();
        if (!again) return;
        sleep(launch_pause);
    }
}

} // namespace

void Hub::invite_to_party(std::int64_t user)
{
    impl_->start(StartGuard{fmt::format("party-invite:{}", user), true},
                 [user](Worker& w) { store_party_outcome(w, w.client().invite_to_party(user)); });
}

void Hub::kick_from_party(std::int64_t user)
{
    impl_->start(StartGuard{fmt::format("party-kick:{}", user), true}, [user](Worker& w) {
        store_party_outcome(w, remove_then_fetch(w.client(), w.client().remove_party_member(user)));
    });
}

void Hub::make_party_leader(std::int64_t user)
{
    impl_->start(StartGuard{fmt::format("party-lead:{}", user), true},
                 [user](Worker& w) { store_party_outcome(w, w.client().set_party_leader(user)); });
}

void Hub::accept_party_invite(const std::string& invite)
{
    const bool reachable = impl_->shared->with([&](HubState& s) {
        if (s.status != ServerStatus::Reachable) {
            s.party_error = not_reachable_text(s.status); // the invite stays to be accepted later
            return false;
        }
        s.answered_party_invites.insert(invite);
        return true;
    });
    if (!reachable) return;
    const std::string key = fmt::format("party-accept:{}", invite);
    const bool started = impl_->start(StartGuard{key, true}, [invite](Worker& w) {
        store_party_outcome(w, w.client().accept_party_invite(invite),
                            [&](HubState& s) { s.answered_party_invites.erase(invite); });
    });
    if (!started)
        impl_->shared->with([&](HubState& s) {
            if (!s.busy.contains(key)) s.answered_party_invites.erase(invite); // it was never sent
        });
}

void Hub::withdraw_party_invite(const std::string& invite)
{
    impl_->start(StartGuard{fmt::format("party-withdraw:{}", invite), true}, [invite](Worker& w) {
        store_party_outcome(w, remove_then_fetch(w.client(), w.client().withdraw_party_invite(invite)));
    });
}

void Hub::set_party_app(const std::optional<std::string>& app)
{
    impl_->start(StartGuard{std::string("party-app"), true},
                 [app](Worker& w) { store_party_outcome(w, w.client().set_party_app(app)); });
}

void Hub::decline_party_invite(const std::string& invite)
{
    // The answered set is the guard against a second press.
    if (!impl_->shared->with([&](HubState& s) { return s.answered_party_invites.insert(invite).second; })) return;
    spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt, {}, [invite](Worker& w) {
        (void)w.client().withdraw_party_invite(invite);
        w.store([](HubState&) {});
    });
}

void Hub::leave_party()
{
    impl_->shared->with([](HubState& s) {
        s.heartbeat.party.reset();
        s.party_launching.reset();
    });
    spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt, {}, [](Worker& w) {
        (void)w.client().leave_party(); // the next refresh brings the party back if the server kept it
        w.store([](HubState&) {});
    });
}

void Hub::launch_party(const std::string& app)
{
    const bool start = impl_->shared->with([&](HubState& s) {
        if (s.status != ServerStatus::Reachable || s.party_launching) return false;
        s.party_launching = app;
        s.party_error.reset();
        return true;
    });
    if (!start) return;
    SleepFn sleep = impl_->sleep ? impl_->sleep : SleepFn([](Clock::duration d) { std::this_thread::sleep_for(d); });
    // A loop that ends by throwing must not leave the launch marked in flight for good.
    auto finished = std::make_shared<bool>(false);
    auto abandon = [app, finished](HubState& s) {
        if (!*finished && s.party_launching == app) s.party_launching.reset();
    };
    spawn_worker(impl_->client, impl_->shared, impl_->repaint, std::nullopt, abandon,
                 [app, sleep, finished](Worker& w) {
                     run_party_launch(w, app, sleep);
                     *finished = true;
                 });
}

void Hub::set_sleep(SleepFn sleep) { impl_->sleep = std::move(sleep); }

} // namespace hub
