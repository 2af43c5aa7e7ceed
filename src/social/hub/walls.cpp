// Opening a profile page and the requests of its comment wall: a page of comments (the first or
// the next older one), posting and deleting. None of them looks at the server status: while the
// server is unreachable they still send and store the failure's sentence for the wall's owner.

#include "social/hub/walls.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "social/hub/hub.hpp"
#include "social/hub/impl.hpp"
#include "social/hub/workers.hpp"

namespace hub {

void append_new_comments(std::vector<social::Comment>& wall, const std::vector<social::Comment>& fetched,
                         const std::set<std::int64_t>& listed)
{
    // `seen` starts as a copy of `listed` and grows with each comment, so a repeat inside
    // `fetched` is dropped too. With 9 and 8 listed, fetching 8, 7, 7 appends 7 once.
    std::set<std::int64_t> seen = listed;
    for (const auto& comment : fetched)
        if (seen.insert(comment.id).second) wall.push_back(comment);
}

void Hub::open_profile(std::int64_t user)
{
    const Impl& f = *impl_;
    f.shared->with([&](HubState& s) {
        // The old error is cleared before the requests start; clearing it later could wipe out a
        // failure they have just stored. Opening one's own page also counts as having read the new
        // comments.
        s.user_errors.erase(user);
        if (s.me && s.me->user.id == user) s.heartbeat.new_comments = 0;
    });
    f.start(StartGuard{}, [user](Worker& w) { load_profile_job(w, user); });
    load_comments(user, false);
    f.shared->with([&](HubState& s) {
        // Ranks that were never loaded need no invalidating, since a missing entry is already due.
        if (auto it = s.ranks.find(user); it != s.ranks.end()) it->second.invalidate();
    });
}

// Loads one page at a time for each wall: a call made while another page is loading is dropped,
// not queued, whichever page it wanted.
void Hub::load_comments(std::int64_t user, bool older)
{
    const Impl& f = *impl_;
    std::optional<std::int64_t> cursor;
    const bool start = f.shared->with([&](HubState& s) {
        CommentWall& wall = s.comments[user];
        if (wall.loading) return false;
        wall.loading = true;
        // The last comment on the wall is the starting point for the next page. On an empty wall
        // there is none, so asking for older comments loads the first page.
        if (older && !wall.comments.empty()) cursor = wall.comments.back().id;
        return true;
    });
    if (!start) return;
    // A worker that never stores still frees the wall for the next page request.
    auto abandon = [user](HubState& s) { s.comments[user].loading = false; };
    spawn_worker(f.client, f.shared, f.repaint, std::nullopt, abandon, [user, cursor](Worker& w) {
        auto page = w.client().list_comments(user, cursor);
        w.store([&](HubState& s) {
            CommentWall& wall = s.comments[user];
            wall.loading = false;
            if (!page) {
                s.person_failed(user, "Couldn't load the comments", page.error());
                return;
            }
            // The listed ids are collected when the answer arrives, because a comment may have
            // been posted or deleted during the request. Without a cursor the page replaces the
            // whole wall, including older pages loaded before.
            if (cursor) {
                std::set<std::int64_t> listed;
                for (const auto& c : wall.comments) listed.insert(c.id);
                append_new_comments(wall.comments, page->comments, listed);
            } else {
                wall.comments = std::move(page->comments);
            }
            wall.more = page->more;
            wall.loaded = true;
        });
    });
}

void Hub::post_comment(std::int64_t user, std::string body)
{
    const Impl& f = *impl_;
    f.start(StartGuard{fmt::format("comment:{}", user), false}, [user, body = std::move(body)](Worker& w) {
        auto posted = w.client().post_comment(user, body);
        w.store([&](HubState& s) {
            if (!posted) {
                s.person_failed(user, "Couldn't post your comment", posted.error());
                return;
            }
            CommentWall& wall = s.comments[user];
            // The new comment goes to the front, away from the back, where load_comments takes its
            // cursor. The count is raised just for a profile that is cached; a later load brings
            // its own count.
            wall.comments.insert(wall.comments.begin(), std::move(*posted));
            if (auto it = s.profiles.find(user); it != s.profiles.end()) ++it->second.comment_count;
            s.user_errors.erase(user);
            s.comment_posted.insert(user);
        });
    });
}

// The comment's id is enough for the request; `owner` says whose wall, count and error text to
// update.
void Hub::delete_comment(std::int64_t owner, std::int64_t comment)
{
    const Impl& f = *impl_;
    f.start(StartGuard{fmt::format("delete:{}", comment), false}, [owner, comment](Worker& w) {
        auto deleted = w.client().delete_comment(comment); // a 404 is already a success
        w.store([&](HubState& s) {
            if (!deleted) {
                s.person_failed(owner, "Couldn't delete the comment", deleted.error());
                return;
            }
            auto& list = s.comments[owner].comments;
            std::erase_if(list, [&](const social::Comment& c) { return c.id == comment; });
            if (auto it = s.profiles.find(owner); it != s.profiles.end())
                it->second.comment_count = std::max<std::int64_t>(0, it->second.comment_count - 1);
        });
    });
}

} // namespace hub
