/*
 * Turns the JSON text of a comment or a wall page into records. The page reader is built on the
 * comment reader, so a field rule changed for a single comment also holds for the comments inside
 * a page.
 */
#include "social/comments.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

const json::Record<Comment>& comment_reader()
{
    // Two threads may make the first call together: a function's static is initialised once, and
    // the second thread waits for it.
    static const auto& reader = *new json::Record<Comment>{"struct Comment", {
        json::required("id", &Comment::id),
        json::required("author", &Comment::author, user_summary_reader()),
        json::required("body", &Comment::body),
        json::required("created_at", &Comment::created_at),
        json::defaulted("can_delete", &Comment::can_delete),
    }};
    return reader;
}

const json::Record<CommentPage>& comment_page_reader()
{
    static const auto& reader = *new json::Record<CommentPage>{"struct CommentPage", {
        json::required("comments", &CommentPage::comments, json::list(comment_reader())),
        json::defaulted("more", &CommentPage::more),
    }};
    return reader;
}

util::Result<Comment> read_comment(std::string_view body) { return json::read(body, comment_reader()); }
util::Result<CommentPage> read_comment_page(std::string_view body) { return json::read(body, comment_page_reader()); }

} // namespace social
