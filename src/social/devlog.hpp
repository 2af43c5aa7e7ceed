#pragma once
// The records of the studio's dev log on the HQ page: posts, a page of posts and the answer to
// hearting one. Read, never written. The mark of the newest post seen is social::PostMark
// (seen_marks.hpp), kept in state.json.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "social/seen_marks.hpp"
#include "util/error.hpp"

namespace social {

// One post ("struct DevlogPost"): id, title and published_at required.
struct DevlogPost {
    std::int64_t id = 0;
    std::string title;
    std::string body;                    // markdown; absent: empty
    std::optional<std::string> app;      // the app the post is about
    std::optional<std::string> hero_url; // the post's picture
    std::int64_t published_at = 0;
    std::int64_t updated_at = 0;
    bool pinned = false;
    std::int64_t hearts = 0;
    bool hearted = false; // the signed-in user's heart is on it
    bool operator==(const DevlogPost&) const = default;
};

// One page of posts ("struct DevlogPage").
struct DevlogPage {
    std::vector<DevlogPost> posts;
    bool more = false;
    bool operator==(const DevlogPage&) const = default;
};

// The answer to hearting a post or taking the heart back ("struct Hearted"): both required.
struct Hearted {
    std::int64_t hearts = 0;
    bool hearted = false;
    bool operator==(const Hearted&) const = default;
};

// The mark a post leaves once seen.
inline PostMark mark_of(const DevlogPost& post) { return PostMark{post.published_at, post.id}; }

const json::Record<DevlogPost>& devlog_post_reader();
const json::Record<DevlogPage>& devlog_page_reader();
const json::Record<Hearted>& hearted_reader();

util::Result<DevlogPost> read_devlog_post(std::string_view body);
util::Result<DevlogPage> read_devlog_page(std::string_view body);
util::Result<Hearted> read_hearted(std::string_view body);

} // namespace social
