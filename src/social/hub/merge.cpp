// Merging server data and pushes into HubState. Every function runs with the lock held by its
// caller (the refresh worker, the push thread, a request worker) and never blocks.

#include <algorithm>
#include <atomic>
#include <tuple>

#include "social/hub/state.hpp"

namespace hub {

namespace {

using social::UserSummary;

// Removing an id that is not in the list changes nothing. The merges call this before they add a
// person, so a repeated push replaces the entry instead of doubling it.
void remove_user(std::vector<UserSummary>& list, std::int64_t id)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](const UserSummary& u) { return u.id == id; }), list.end());
}

// Highest id first. merge_feed relies on this order: it cuts the feed from the back.
void order_feed(std::vector<social::FeedEvent>& feed)
{
    std::stable_sort(feed.begin(), feed.end(),
                     [](const social::FeedEvent& a, const social::FeedEvent& b) { return a.id > b.id; });
}

// An event with a known id is overwritten where it stands and a new one goes to the end. The order
// is left to the caller, so a whole page is sorted once and not per event.
void put_event(std::vector<social::FeedEvent>& feed, const social::FeedEvent& event)
{
    auto it = std::find_if(feed.begin(), feed.end(), [&](const social::FeedEvent& e) { return e.id == event.id; });
    if (it != feed.end()) *it = event;
    else feed.push_back(event);
}

} // namespace

// ---- the feed and achievements ------------------------------------------------------------

void insert_feed_event(std::vector<social::FeedEvent>& feed, const social::FeedEvent& event)
{
    put_event(feed, event);
    order_feed(feed);
}

void insert_feed_page(std::vector<social::FeedEvent>& feed, const social::FeedPage& page)
{
    for (const social::FeedEvent& event : page.events) put_event(feed, event);
    order_feed(feed);
}

// True when the list was changed. An achievement the list does not hold is not added, and an
// unlocked one that arrives again unchanged counts as no change.
bool merge_achievement(social::AppAchievements& list, const social::Achievement& achievement)
{
    auto it = std::find_if(list.achievements.begin(), list.achievements.end(),
                           [&](const social::Achievement& a) { return a.id == achievement.id; });
    if (it == list.achievements.end()) return false;
    social::Achievement merged = achievement;
    // A pushed achievement may come without its app. Taking over the held one keeps it stored and
    // stops the comparison below from seeing a difference that is only this gap.
    if (!merged.app) merged.app = it->app;
    if (it->unlocked && *it == merged) return false;
    // Reads the held entry before it is overwritten, so only the step from locked to unlocked
    // counts: with 4 unlocked the first push makes 5, and a second push finds the entry unlocked
    // and leaves 5.
    if (!it->unlocked && achievement.unlocked) ++list.unlocked;
    *it = std::move(merged);
    return true;
}

// Moves the achievement to the front, dropping an earlier copy first so that a repeat does not
// take two of the max_recent places. Locked achievements are ignored.
void push_recent(social::UserAchievements& user, const social::Achievement& achievement)
{
    if (!achievement.unlocked) return;
    auto& recent = user.recent;
    recent.erase(std::remove_if(recent.begin(), recent.end(),
                                [&](const social::Achievement& a) { return a.same_as(achievement); }),
                 recent.end());
    recent.insert(recent.begin(), achievement);
    if (recent.size() > HubState::max_recent) recent.resize(HubState::max_recent);
}

// ---- lobby invites ------------------------------------------------------------------------

void HubState::merge_invite(const social::Invite& invite)
{
    auto& invites = heartbeat.invites;
    invites.erase(std::remove_if(invites.begin(), invites.end(),
                                 [&](const social::Invite& i) { return i.id == invite.id; }),
                  invites.end());
    invites.push_back(invite);
    // Sorted before the cut below, so the invites lost beyond max_invites are those with the
    // earliest sent_at, whatever order they arrived in.
    std::stable_sort(invites.begin(), invites.end(),
                     [](const social::Invite& a, const social::Invite& b) { return a.sent_at > b.sent_at; });
    if (invites.size() > max_invites) invites.resize(max_invites);
}

void HubState::merge_invite_withdrawn(const std::string& id)
{
    auto& invites = heartbeat.invites;
    invites.erase(std::remove_if(invites.begin(), invites.end(), [&](const social::Invite& i) { return i.id == id; }),
                  invites.end());
}

// ---- friends ------------------------------------------------------------------------------

void HubState::merge_friend_request(const UserSummary& from, std::optional<std::int64_t> incoming_requests,
                                    bool from_push)
{
    if (!announced_requests) announced_requests.emplace();
    // The insert runs whether or not this is a push. A request merged from another source is
    // thereby marked as announced without an event, and a later push or refresh of the same
    // request stays silent.
    if (announced_requests->insert(from.id).second && from_push) queue(SocialEvent::FriendRequest{from});
    social::Friends& lists = friends.edit();
    remove_user(lists.outgoing, from.id);
    remove_user(lists.incoming, from.id);
    lists.incoming.push_back(from);
    // The server's count wins when it came along. Otherwise the list is counted after the
    // insertion: two requests and one from a new person give 3, while a repeat was removed first
    // and leaves the count as it was.
    heartbeat.incoming_requests =
        incoming_requests ? *incoming_requests : static_cast<std::int64_t>(lists.incoming.size());
    if (auto it = profiles.find(from.id); it != profiles.end() && it->second.friendship != social::Relation::Self)
        it->second.friendship = social::Relation::Incoming;
}

// Takes the user out of all three lists and puts them back only as a friend; any other relation
// leaves them in none. The user's own profile keeps the relation Self.
void HubState::merge_friendship(const UserSummary& user, social::Relation friendship,
                                std::optional<std::int64_t> incoming_requests)
{
    social::Friends& lists = friends.edit();
    remove_user(lists.incoming, user.id);
    remove_user(lists.outgoing, user.id);
    remove_user(lists.friends, user.id);
    if (friendship == social::Relation::Friends) {
        lists.friends.push_back(user);
        sort_users(lists.friends);
    }
    if (incoming_requests) heartbeat.incoming_requests = *incoming_requests;
    // Forgets the answered request, so that a new one from the same person later is announced
    // again.
    if (announced_requests) announced_requests->erase(user.id);
    if (friendship != social::Relation::Friends) {
        const auto theirs = [&](const social::FeedEvent& e) { return e.user.id == user.id; };
        // Looked up first because edit() gives the feed a new version, and may copy it, even when
        // nothing is then removed.
        if (std::any_of(feed.begin(), feed.end(), theirs)) {
            auto& events = feed.edit();
            events.erase(std::remove_if(events.begin(), events.end(), theirs), events.end());
        }
        auto& invites = heartbeat.invites;
        invites.erase(std::remove_if(invites.begin(), invites.end(),
                                     [&](const social::Invite& i) { return i.from.id == user.id; }),
                      invites.end());
    }
    if (auto it = profiles.find(user.id); it != profiles.end() && it->second.friendship != social::Relation::Self)
        it->second.friendship = friendship;
    update_user(user);
}

void HubState::merge_presence(const UserSummary& user)
{
    // The activity held so far has to be read before update_user at the end overwrites it.
    std::optional<social::Activity> old_activity;
    bool found = false;
    if (friends)
        for (const UserSummary& f : friends->friends)
            if (f.id == user.id) {
                old_activity = f.presence.activity;
                found = true;
                break;
            }
    if (!found && me && me->user.id == user.id) old_activity = me->user.presence.activity;
    // Both the activity left and the one begun can make a cached lobby list stale: a friend who
    // goes from a lobby of app A to one of app B invalidates both lists. Activities without a
    // lobby, and apps with no cached list, are passed over.
    const std::optional<social::Activity>* both[] = {&old_activity, &user.presence.activity};
    for (const std::optional<social::Activity>* activity : both) {
        if (!*activity || !(*activity)->lobby) continue;
        if (auto it = lobbies.find((*activity)->app); it != lobbies.end()) it->second.invalidate();
    }
    update_user(user);
}

void HubState::set_friends(social::Friends reply)
{
    std::set<std::int64_t> incoming;
    for (const UserSummary& u : reply.incoming) incoming.insert(u.id);
    // While no set exists, the requests in the reply are taken as already known and raise no
    // event. Afterwards each incoming id that is not in the set raises one.
    if (announced_requests)
        for (const UserSummary& u : reply.incoming)
            if (!announced_requests->count(u.id)) queue(SocialEvent::FriendRequest{u});
    // Replaced, not added to: someone who has left the incoming list is forgotten and will be
    // announced if they ask again. This and the count below must come before the reply is moved
    // away.
    announced_requests = std::move(incoming);
    heartbeat.incoming_requests = static_cast<std::int64_t>(reply.incoming.size());
    // The list reads in one order whatever brought it, so rows stay put between a refresh and a push.
    sort_users(reply.friends);
    friends = std::move(reply);
}

void SharedFriends::changed()
{
    // One counter for the whole process, so the lists of two hubs cannot get the same version. It
    // is atomic because each hub's state has its own lock. The first number handed out is 1.
    static std::atomic<std::uint64_t> next{0};
    version_ = ++next;
}

namespace {
std::atomic<std::uint64_t> next_feed_version{0};
}

// Starts with an empty list instead of a null pointer, since edit() dereferences the pointer
// unchecked.
SharedFeed::SharedFeed() : events_(std::make_shared<const Events>()) {}

SharedFeed& SharedFeed::operator=(Events events)
{
    // A new object takes the place of the old one, so a snapshot taken earlier keeps its events.
    events_ = std::make_shared<const Events>(std::move(events));
    version_ = ++next_feed_version;
    return *this;
}

// The reference is for use within the same hold of the lock. Once a snapshot has been taken,
// writing through it would change what the snapshot's holder reads, under a version already handed
// out.
SharedFeed::Events& SharedFeed::edit()
{
    version_ = ++next_feed_version;
    // As with the friend lists: a snapshot is taken under the state's lock, so events no page
    // holds can change in place.
    if (events_.use_count() > 1) events_ = std::make_shared<const Events>(*events_);
    return const_cast<Events&>(*events_);
}

// The version moves before the caller changes anything, so every round of changes needs its own
// call, and the reference must not outlive the hold of the lock.
social::Friends& SharedFriends::edit()
{
    changed();
    // Lists only this state holds can change in place: pages copy the pointer under the state's
    // lock, so none can take it meanwhile. The object itself was made non-const.
    if (!lists_ || lists_.use_count() > 1) {
        // Pages that hold the old lists keep them unchanged. The local pointer is gone after the
        // return, so further edits work in place until the next snapshot is taken.
        auto copy = lists_ ? std::make_shared<social::Friends>(*lists_) : std::make_shared<social::Friends>();
        lists_ = copy;
        return *copy;
    }
    return const_cast<social::Friends&>(*lists_);
}

// A binary search in an index of ids that is rebuilt on the first lookup after a version change.
// The pointer in the result leads into the lists themselves and holds only until they change.
std::optional<SharedFriends::Found> SharedFriends::find(std::int64_t id)
{
    if (!lists_) return std::nullopt;
    // The position in this array is the list number stored in the index and also selects the
    // relation below, so the two arrays must keep the same order.
    const std::vector<UserSummary>* lists[] = {&lists_->friends, &lists_->incoming, &lists_->outgoing};
    constexpr social::Relation relations[] = {social::Relation::Friends, social::Relation::Incoming,
                                              social::Relation::Outgoing};
    if (index_version_ != version_) {
        index_.clear();
        index_.reserve(lists[0]->size() + lists[1]->size() + lists[2]->size());
        for (std::uint8_t l = 0; l < 3; ++l)
            for (std::size_t i = 0; i < lists[l]->size(); ++i)
                index_.push_back({(*lists[l])[i].id, static_cast<std::uint32_t>(i), l});
        // A person in several lists sorts by list number, and the search below stops at the first
        // entry of an id. With id 3 both in friends and in incoming, the friends entry comes first
        // and the answer is Friends.
        std::sort(index_.begin(), index_.end(), [](const Entry& a, const Entry& b) {
            return std::tie(a.id, a.list, a.index) < std::tie(b.id, b.list, b.index);
        });
        index_version_ = version_;
    }
    const auto it = std::lower_bound(index_.begin(), index_.end(), id,
                                     [](const Entry& e, std::int64_t wanted) { return e.id < wanted; });
    if (it == index_.end() || it->id != id) return std::nullopt;
    // The stored position is checked against the list's size and the id found there before it is
    // used, because the list may have changed in place since the index was made.
    if (it->index < lists[it->list]->size() && (*lists[it->list])[it->index].id == id)
        return Found{&(*lists[it->list])[it->index], relations[it->list]};
    // The lists were changed through a reference edit() handed out before the index was made:
    // every change is to ask edit() anew. Walked rather than answered wrongly.
    for (std::size_t l = 0; l < 3; ++l)
        for (const UserSummary& person : *lists[l])
            if (person.id == id) return Found{&person, relations[l]};
    return std::nullopt;
}

// Replaces the summary wherever the state already holds one: in me, the three lists and the cached
// profile. It adds the user nowhere and leaves their relation alone.
void HubState::update_user(const UserSummary& user)
{
    if (me && me->user.id == user.id) me->user = user;
    if (friends) {
        const auto listed = [&](const std::vector<UserSummary>& list) {
            return std::any_of(list.begin(), list.end(), [&](const UserSummary& u) { return u.id == user.id; });
        };
        // Only a change that touches the lists copies them.
        if (listed(friends->friends) || listed(friends->incoming) || listed(friends->outgoing)) {
            social::Friends& lists = friends.edit();
            bool replaced_friend = false;
            for (auto* list : {&lists.friends, &lists.incoming, &lists.outgoing})
                for (UserSummary& u : *list)
                    if (u.id == user.id) {
                        u = user;
                        if (list == &lists.friends) replaced_friend = true;
                    }
            // Sorted only after the loop, since sorting inside it would move the entries being
            // walked. The new summary may belong in another place than the old one.
            if (replaced_friend) sort_users(lists.friends);
        }
    }
    if (auto it = profiles.find(user.id); it != profiles.end()) it->second.user = user;
}

// ---- comments, feed, badges, achievements -------------------------------------------------

void HubState::merge_comment(const social::Comment& comment, std::optional<std::int64_t> new_comments)
{
    // The server's total is taken even from a repeated comment, or while me is unknown; both end
    // at the next line.
    if (new_comments) heartbeat.new_comments = *new_comments;
    // The id is recorded before me is looked at. A comment delivered twice therefore raises the
    // counts once: 4 becomes 5 and stays there.
    if (!seen_comments.insert(comment.id).second || !me) return;
    const std::int64_t mine = me->user.id;
    // A wall without its first page is left alone, as one comment alone would pass for the wall's
    // content. A loaded one may already hold the comment from a page, hence the search before
    // inserting.
    if (auto wall = comments.find(mine); wall != comments.end() && wall->second.loaded) {
        auto& list = wall->second.comments;
        if (std::none_of(list.begin(), list.end(), [&](const social::Comment& c) { return c.id == comment.id; }))
            list.insert(list.begin(), comment);
    }
    if (auto it = profiles.find(mine); it != profiles.end()) ++it->second.comment_count;
    ++me->comment_count;
}

void HubState::merge_feed(const social::FeedEvent& event)
{
    auto& events = feed.edit();
    insert_feed_event(events, event);
    // The feed is sorted by now, so the cut drops the lowest ids. The server still has those
    // events, so feed_more is set to let older pages be asked for again.
    if (events.size() > max_feed) {
        events.resize(max_feed);
        feed_more = true;
    }
}

void HubState::add_badge(social::Profile& profile, const social::EarnedBadge& badge)
{
    auto& badges = profile.badges;
    badges.erase(std::remove_if(badges.begin(), badges.end(),
                                [&](const social::EarnedBadge& b) { return b.id == badge.id; }),
                 badges.end());
    badges.insert(badges.begin(), badge);
    // Featured badges are separate copies. One with this id is refreshed in place; a badge that is
    // not featured does not become so.
    for (social::BadgeRef& ref : profile.user.featured_badges)
        if (ref.id == badge.id) ref = social::badge_ref_of(badge);
}

void HubState::merge_badge(const social::EarnedBadge& badge, bool from_push)
{
    // The user's profile can be held twice, as me and in the profile cache, and both copies have
    // to get the badge.
    if (me) {
        add_badge(*me, badge);
        if (auto it = profiles.find(me->user.id); it != profiles.end()) add_badge(it->second, badge);
    }
    if (from_push) queue(SocialEvent::Badge{badge});
}

void HubState::merge_achievement(const social::Achievement& achievement, bool from_push)
{
    // Whether this push is the achievement's first unlock as far as the hub knows: the per-app
    // count of the user's achievements rises only then, never on a repeat or a replay.
    bool known_unlocked = false;
    if (achievement.app) {
        auto it = app_achievements.find(*achievement.app);
        if (it != app_achievements.end() && it->second.value) {
            // Has to look before the merge below, which marks the entry as unlocked and would make
            // every first unlock seem known.
            for (const social::Achievement& a : it->second.value->achievements)
                if (a.id == achievement.id && a.unlocked) known_unlocked = true;
            // The qualifier is needed: inside this method the plain name finds the member
            // function, not the free one that works on a list.
            hub::merge_achievement(*it->second.value, achievement);
        }
    }
    if (me) {
        auto it = user_achievements.find(me->user.id);
        if (it != user_achievements.end() && it->second.value) {
            social::UserAchievements& mine = *it->second.value;
            for (const social::Achievement& a : mine.recent)
                if (a.same_as(achievement) && a.unlocked) known_unlocked = true;
            // The insert stands last, so an unlock is recorded only when neither list knew it. The
            // record still recognises a repeat after the achievement has dropped out of the short
            // recent list.
            const bool first_unlock =
                achievement.unlocked && !known_unlocked &&
                (!achievement.app || counted_unlocks.insert({*achievement.app, achievement.id}).second);
            push_recent(mine, achievement);
            // The count stops at the app's total: 9 of 10 becomes 10, and 10 stays 10. With a
            // total of 0 it can still reach 1.
            if (achievement.app && first_unlock)
                for (social::AppCount& count : mine.apps)
                    if (count.app == *achievement.app)
                        count.unlocked = std::min(count.unlocked + 1, std::max<std::int64_t>(count.total, 1));
        }
    }
    if (from_push) queue(SocialEvent::Achievement{achievement});
}

// ---- the party ----------------------------------------------------------------------------

void HubState::merge_party(const std::optional<social::Party>& party)
{
    const auto& held = heartbeat.party;
    // Replies and pushes can overtake each other, so an older revision of the same party is
    // dropped: with revision 7 held, 6 is ignored and 7 or 8 is stored. Another party, or none,
    // has no comparable revision and replaces what is held.
    if (held && party && held->id == party->id && party->rev < held->rev) return;
    heartbeat.party = party;
}

// The latest arrival goes to the front, and an invite that comes again moves there instead of
// appearing twice.
void HubState::merge_party_invite(const social::PartyInvite& invite)
{
    auto& invites = heartbeat.party_invites;
    invites.erase(std::remove_if(invites.begin(), invites.end(),
                                 [&](const social::PartyInvite& i) { return i.id == invite.id; }),
                  invites.end());
    invites.insert(invites.begin(), invite);
}

void HubState::merge_party_invite_withdrawn(const std::string& id)
{
    auto& invites = heartbeat.party_invites;
    invites.erase(std::remove_if(invites.begin(), invites.end(),
                                 [&](const social::PartyInvite& i) { return i.id == id; }),
                  invites.end());
}

void HubState::merge_party_launch(const social::Follow& follow)
{
    // The launch is shown only on the party it belongs to. The follow is queued even when that
    // party is not the one held.
    if (heartbeat.party && heartbeat.party->id == follow.party_id) heartbeat.party->launch = follow.launch;
    party_launches.push_back(follow);
}

} // namespace hub
