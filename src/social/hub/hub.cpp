// The Hub: construction, teardown and the accessors that copy out of the shared state.

#include "social/hub/hub.hpp"

#include <algorithm>
#include <atomic>

#include "social/hub/impl.hpp"
#include "social/ws/push_channel.hpp"
#include "social/hub/tokens.hpp"
#include "util/text.hpp"

namespace hub {

namespace {

std::string without_trailing_slashes(std::string url)
{
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string trimmed(std::string_view text) { return std::string(util::trim(text)); }

// One counter serves the whole process, so two hubs, living at once or one after the other, get
// different numbers, starting with 1.
std::uint64_t next_serial()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

} // namespace

// Members are initialised in the order the class declares them, not the order of this list.
// token_source is copied into client and token and moved into image_token last, so image_token
// must stay declared after those two.
Hub::Impl::Impl(std::string social_url, social::TokenSource token_source, std::string gitlab, util::Repaint repaint_,
                ClockFn clock)
    : serial(next_serial()),
      client(social_url, token_source),
      gitlab_url(without_trailing_slashes(std::move(gitlab))),
      token(token_source),
      image_token(std::move(token_source)),
      push_url(social::SocialClient::push_url(social_url)),
      repaint(std::move(repaint_)),
      shared(std::make_shared<Shared>(std::move(clock)))
{
    refresh_timer.period = std::chrono::seconds(30);
    // The first deadline lies one period ahead on the hub's own clock, so a clock handed in by a
    // test governs it as well.
    refresh_timer.deadline = shared->now() + refresh_timer.period;
}

Hub::Hub(std::string social_url, std::function<std::optional<std::string>()> token, std::string gitlab_url,
         util::Repaint repaint, ClockFn clock)
    : impl_(std::make_unique<Impl>(std::move(social_url), std::move(token), std::move(gitlab_url), std::move(repaint),
                                   std::move(clock)))
{
}

Hub::Hub(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Does nothing for a hub that was moved from, since its impl_ is null. The held starts returned by
// release_starts are thrown away unrun, unlike in start_held_requests.
Hub::~Hub()
{
    // Requests still waiting never start; their workers end and give their keys back.
    if (impl_) impl_->shared->release_starts();
}
Hub::Hub(Hub&&) noexcept = default;
Hub& Hub::operator=(Hub&&) noexcept = default;

void Hub::hold_requests() { impl_->shared->hold_starts(); }

void Hub::start_held_requests()
{
    for (auto& start : impl_->shared->release_starts()) start();
}

// Consumes the hub and returns one around the same Impl. The token is replaced first because the
// new client is built from it, and the name is moved only after the token's text was made.
Hub Hub::with_dev_user(std::string name) &&
{
    Impl& f = *impl_;
    f.token = FixedToken{"dev:" + name};
    f.client = social::SocialClient(f.client.base_url(), f.token);
    f.dev_user = std::move(name);
    return Hub(std::move(impl_));
}

// The flag goes up before the wake: a thread woken earlier could find it still false and go back
// to waiting. The thread is not waited for here, and a second call finds both handles empty and
// does nothing.
void Hub::Impl::stop_push_thread()
{
    if (push_stop) push_stop->store(true);
    if (push_waker) push_waker->wake();
    push_stop.reset();
    push_waker.reset();
}

Hub Hub::without_token() &&
{
    impl_->image_token = NoToken{};
    return Hub(std::move(impl_));
}

// Leaves the hub spent and hands back the ids of announced lobby invites, which adopt_seen_invites
// of a next hub can take; a second call returns an empty set. The explicit move is needed because
// a member of f would otherwise be copied.
std::set<std::string> Hub::shut_down() &&
{
    std::unique_ptr<Impl> f = std::move(impl_);
    if (!f) return {};
    f->stop_push_thread();
    return std::move(f->seen_invites);
}

// Replaces the set, so it belongs before the first drain_notices; later it would forget the ids
// recorded since, and those invites could be announced again.
void Hub::adopt_seen_invites(std::set<std::string> seen) { impl_->seen_invites = std::move(seen); }

ApiClient Hub::api_client() const { return ApiClient{impl_->client, impl_->dev_user}; }

const SharedState& Hub::shared() const { return impl_->shared; }

std::uint64_t Hub::serial() const { return impl_->serial; }

void Hub::search(std::string text) { impl_->search_text = std::move(text); }

// ---- accessors ----------------------------------------------------------------------------

ServerStatus Hub::status() const
{
    return impl_->shared->with([](HubState& s) { return s.status; });
}

bool Hub::is_active() const
{
    const ServerStatus status = this->status();
    return status == ServerStatus::Reachable || status == ServerStatus::Unreachable;
}

std::optional<social::Profile> Hub::me() const
{
    return impl_->shared->with([](HubState& s) { return s.me; });
}

std::optional<social::UserSummary> Hub::user(std::int64_t id) const
{
    // Looks at the user's own profile, then the friend lists, then the cached profiles, and
    // returns a copy. An unknown id gives nothing; no request is made.
    return impl_->shared->with([&](HubState& s) -> std::optional<social::UserSummary> {
        if (s.me && s.me->user.id == id) return s.me->user;
        if (auto found = s.friends.find(id)) return *found->person;
        if (auto it = s.profiles.find(id); it != s.profiles.end()) return it->second.user;
        return std::nullopt;
    });
}

std::optional<social::Profile> Hub::profile(std::int64_t id) const
{
    return impl_->shared->with([&](HubState& s) -> std::optional<social::Profile> {
        if (auto it = s.profiles.find(id); it != s.profiles.end()) return it->second;
        return std::nullopt;
    });
}

std::optional<social::Relation> Hub::relation_to(std::int64_t id) const
{
    // Self is answered before the lists are needed. Nothing is returned both when the lists are
    // not loaded and when the id is in none of them, so callers cannot take it as proof of a
    // stranger.
    return impl_->shared->with([&](HubState& s) -> std::optional<social::Relation> {
        if (s.me && s.me->user.id == id) return social::Relation::Self;
        if (!s.friends) return std::nullopt;
        if (auto found = s.friends.find(id)) return found->list;
        return std::nullopt;
    });
}

std::shared_ptr<const social::Friends> Hub::friends() const
{
    return impl_->shared->with([](HubState& s) { return s.friends.snapshot(); });
}

VersionedFriends Hub::versioned_friends() const
{
    // Read under one lock, so the version is that of the snapshot.
    return impl_->shared->with([](HubState& s) { return VersionedFriends{s.friends.snapshot(), s.friends.version()}; });
}

std::vector<social::Invite> Hub::invites() const
{
    return impl_->shared->with([](HubState& s) { return s.heartbeat.invites; });
}

bool Hub::is_invite_sent(std::int64_t friend_id, const std::string& app) const
{
    return impl_->shared->with([&](HubState& s) { return s.invites_sent.count({friend_id, app}) > 0; });
}

std::vector<social::PartyInvite> Hub::party_invites() const
{
    return impl_->shared->with([](HubState& s) {
        // The heartbeat can still list an invite after it was answered; such invites are left out.
        std::vector<social::PartyInvite> open;
        for (const social::PartyInvite& invite : s.heartbeat.party_invites)
            if (!s.answered_party_invites.count(invite.id)) open.push_back(invite);
        return open;
    });
}

std::optional<social::Party> Hub::party() const
{
    return impl_->shared->with([](HubState& s) { return s.heartbeat.party; });
}

std::optional<std::string> Hub::party_error() const
{
    return impl_->shared->with([](HubState& s) { return s.party_error; });
}

std::optional<std::string> Hub::party_launching() const
{
    return impl_->shared->with([](HubState& s) { return s.party_launching; });
}

FeedView Hub::feed() const
{
    return impl_->shared->with(
        [](HubState& s) { return FeedView{s.feed.snapshot(), s.feed.version(), s.feed_more, s.feed_loaded}; });
}

std::int64_t Hub::new_comment_count() const
{
    return impl_->shared->with([](HubState& s) { return s.heartbeat.new_comments; });
}

CommentWall Hub::comments(std::int64_t id) const
{
    return impl_->shared->with([&](HubState& s) {
        auto it = s.comments.find(id);
        return it == s.comments.end() ? CommentWall{} : it->second;
    });
}

bool Hub::comment_posted(std::int64_t id) const
{
    return impl_->shared->with([&](HubState& s) { return s.comment_posted.count(id) > 0; });
}

bool Hub::take_comment_posted(std::int64_t id)
{
    // Looks and clears in one step: with the mark set, the first call is true and the next false.
    // comment_posted leaves the mark in place.
    return impl_->shared->with([&](HubState& s) { return s.comment_posted.erase(id) > 0; });
}

std::optional<social::Catalog> Hub::catalog() const
{
    return impl_->shared->with([](HubState& s) { return s.catalog; });
}

bool Hub::is_busy(const std::string& key) const
{
    return impl_->shared->with([&](HubState& s) { return s.busy.count(key) > 0; });
}

std::optional<std::string> Hub::user_error(std::int64_t id) const
{
    return impl_->shared->with([&](HubState& s) -> std::optional<std::string> {
        if (auto it = s.user_errors.find(id); it != s.user_errors.end()) return it->second;
        return std::nullopt;
    });
}

std::map<std::int64_t, std::string> Hub::user_errors() const
{
    return impl_->shared->with([](HubState& s) { return s.user_errors; });
}

std::optional<std::vector<social::UserSummary>> Hub::search_results(const std::string& text) const
{
    // Both sides are trimmed before comparing, so "ann " finds the answer held for "ann".
    const std::string box = trimmed(text);
    return impl_->shared->with([&](HubState& s) -> std::optional<std::vector<social::UserSummary>> {
        // A failed search gives an empty list, while nothing at all means that no answer for this
        // text is held. search_error has the reason.
        if (s.search_failed && trimmed(s.search_failed->first) == box) return std::vector<social::UserSummary>{};
        if (!s.search || trimmed(s.search->first) != box) return std::nullopt;
        return s.search->second;
    });
}

std::optional<std::string> Hub::search_error(const std::string& text) const
{
    const std::string box = trimmed(text);
    return impl_->shared->with([&](HubState& s) -> std::optional<std::string> {
        if (s.search_failed && trimmed(s.search_failed->first) == box) return s.search_failed->second;
        return std::nullopt;
    });
}

// ---- pictures -----------------------------------------------------------------------------

std::optional<std::string> absolute_url(const std::string& base_url, const std::string& address)
{
    if (address.empty()) return std::nullopt;
    if (address.starts_with("https://") || address.starts_with("http://")) return address;
    // A path is joined to the base with one slash, whether or not the base ends in one. Two
    // leading slashes would name another host, so they are turned down along with other schemes
    // and relative paths.
    if (address.starts_with("/") && !address.starts_with("//")) return without_trailing_slashes(base_url) + address;
    return std::nullopt;
}

} // namespace hub
