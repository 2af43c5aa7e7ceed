#pragma once
// The HQ part of the hub's shared state: the studio's dev log (posts with hearts and pictures) and
// its polls. Two views: the summary (five newest posts and the open polls, every 600 s, for the
// sidebar's unread mark) and the page (the loaded posts, paged, and all polls, every 120 s while
// the page is drawn). Posts are parsed once when they arrive and shared read-only, so the page's
// copy of this state every frame copies no post bodies.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "markdown/markdown.hpp"
#include "social/devlog.hpp"
#include "social/hub/fwd.hpp"
#include "social/polls.hpp"
#include "social/seen_marks.hpp"

namespace hq {

// A post with its body parsed into markdown blocks; a change to a post makes a new one.
struct PreparedPost {
    social::DevlogPost post;
    std::vector<markdown::Block> blocks;
};
using PostRef = std::shared_ptr<const PreparedPost>;

PostRef prepare_post(social::DevlogPost post);

// Every post with that id becomes a new shared record with the count (0 when negative) and flag.
void set_post_hearts(std::vector<PostRef>& posts, std::int64_t id, std::int64_t hearts, bool hearted);

} // namespace hq

namespace hub {

struct HqState {
    std::vector<hq::PostRef> posts;   // loaded for the page, in the server's order
    std::vector<social::Poll> polls;  // all polls of the page's last poll fetch
    std::optional<std::string> hq_error; // the last heart or vote failure
    std::set<std::int64_t> voting;    // polls with a vote in flight
    std::set<std::int64_t> hearting;  // posts with a heart in flight
    bool devlog_more = false;
    bool devlog_loaded = false;
    bool devlog_loading = false; // a dev-log page (first or further) is on its way
    bool polls_loaded = false;
    std::vector<social::DevlogPost> latest_posts; // the newest (at most 5), for the unread mark
    std::vector<social::Poll> open_polls;         // for the unread mark
    std::optional<Clock::time_point> devlog_fetched_at;
    std::optional<Clock::time_point> polls_fetched_at; // none: the page refetches the polls
    std::optional<Clock::time_point> summary_fetched_at;
    bool polls_loading = false;
    bool summary_loading = false;
    bool no_devlog = false; // the server answered 404 or 405: HQ is unavailable

    // The poll takes the place of the loaded one with its id (if any) and is listed among the
    // open polls only while it is open.
    void apply_poll(const social::Poll& poll);
    // The newest mark over the summary's and the page's posts; none without posts.
    std::optional<social::PostMark> newest_mark() const;
};

// What the application stores as seen while HQ is shown.
struct HqMarks {
    std::optional<social::PostMark> post;
    std::vector<social::Poll> open_polls;
};

// Some poll the user has not voted in is open and either votable or not yet seen; or a post is
// newer than the stored mark.
bool has_news(const HqState& hq, const social::Seen& seen);

// Merges the marks into `seen`: the post mark never moves back; the poll ids become those of the
// open polls. True when anything changed.
bool mark_hq(social::Seen& seen, const HqMarks& marks);

// The page's first dev-log page asks for as many posts as are loaded, kept within 10 to 50.
std::uint64_t devlog_reload_limit(std::size_t loaded);

} // namespace hub
