#pragma once
// The comment wall of a profile: one comment and one page of a wall. A comment is read from a
// reply body or, inside the "comment" push, from the buffered value, by the same reader.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/read.hpp"
#include "social/people.hpp"
#include "util/error.hpp"

namespace social {

// One comment ("struct Comment"): id, author, body and created_at required.
struct Comment {
    std::int64_t id = 0; // the oldest loaded id is the cursor of the next older page
    UserSummary author;
    std::string body;
    std::int64_t created_at = 0;
    bool can_delete = false; // the signed-in user may delete it
    bool operator==(const Comment&) const = default;
};

// One page of a wall ("struct CommentPage"): comments required, unlike other pages' lists.
struct CommentPage {
    std::vector<Comment> comments;
    bool more = false; // older comments exist
    bool operator==(const CommentPage&) const = default;
};

const json::Record<Comment>& comment_reader();
const json::Record<CommentPage>& comment_page_reader();

util::Result<Comment> read_comment(std::string_view body);
util::Result<CommentPage> read_comment_page(std::string_view body);

} // namespace social
