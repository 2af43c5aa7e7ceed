// The people, profile and safety operations of SocialClient: friends, search, profiles and
// their edits, comment walls, the feed, blocks, reports, avatar choices and the catalog.
#include "social/client.hpp"

#include "net/url.hpp"
#include "social/avatars.hpp"
#include "social/blocks.hpp"
#include "social/bodies.hpp"
#include "social/catalog.hpp"
#include "social/comments.hpp"
#include "social/feed.hpp"
#include "social/paths.hpp"
#include "social/people.hpp"
#include "util/text.hpp"

namespace social {

namespace {

using net::Method;

// The prefix must end with a slash, since the id is appended directly: "/v1/users/" and 7 give
// "/v1/users/7". Callers add any further segment themselves, as the comment wall does with
// "/comments".
std::string user_path(std::string_view prefix, std::int64_t user) { return std::string(prefix) + decimal(user); }

// The path as is, or with "?before={cursor}" for the page older than that item.
std::string with_cursor(std::string path, std::optional<std::int64_t> before)
{
    // The cursor opens the query with "?", so the path passed in must not have a query yet. With
    // 42, "/v1/feed" becomes "/v1/feed?before=42".
    if (before) path += "?before=" + decimal(*before);
    return path;
}

} // namespace

SocialResult<Friends> SocialClient::friends() const
{
    return request_json(Method::Get, "/v1/friends", std::nullopt, friends_reader());
}

// The request has no body, as the path alone names the person. The reply gives the relation that
// now holds, so callers should take it from there and not assume one.
SocialResult<FriendshipReply> SocialClient::add_friend(std::int64_t user) const
{
    return request_json(Method::Post, user_path("/v1/friends/", user), std::nullopt, friendship_reply_reader());
}

SocialResult<void> SocialClient::remove_friend(std::int64_t user) const
{
    return request_no_reply(Method::Delete, user_path("/v1/friends/", user), std::nullopt, true);
}

// The text is trimmed first, and if nothing is left the result is an empty success with no request
// sent. A caller therefore can't tell a blank search from one that matched nobody.
SocialResult<UsersReply> SocialClient::search_users(std::string_view text) const
{
    std::string_view query = util::trim(text);
    if (query.empty()) return UsersReply{};
    // Encoding keeps characters such as "&" or "#" in the typed text from ending the q parameter
    // early.
    return request_json(Method::Get, "/v1/users?q=" + net::percent_encode(query), std::nullopt, users_reply_reader());
}

SocialResult<Profile> SocialClient::user_profile(std::int64_t user) const
{
    return request_json(Method::Get, user_path("/v1/users/", user), std::nullopt, profile_reader());
}

SocialResult<Profile> SocialClient::me() const
{
    return request_json(Method::Get, "/v1/me", std::nullopt, profile_reader());
}

// The reply is read as a full profile, like that of me(), so a caller can replace its copy without
// a second request.
SocialResult<Profile> SocialClient::update_profile(const ProfileEdit& edit) const
{
    return request_json(Method::Patch, "/v1/me", edit.serialize(), profile_reader());
}

// The text goes out as given, neither trimmed nor checked for being empty; here user is the owner
// of the wall, not the author.
SocialResult<Comment> SocialClient::post_comment(std::int64_t user, std::string_view text) const
{
    json::Value body(json::Value::Object{{"body", json::Value(text)}});
    return request_json(Method::Post, user_path("/v1/users/", user) + "/comments", body, comment_reader());
}

// Without a cursor this asks for the newest page; to go further back, pass the id of the oldest
// comment already held.
SocialResult<CommentPage> SocialClient::list_comments(std::int64_t user, std::optional<std::int64_t> before) const
{
    return request_json(Method::Get, with_cursor(user_path("/v1/users/", user) + "/comments", before), std::nullopt,
                        comment_page_reader());
}

// Takes the comment's own id, not the id of the wall's owner that post_comment and list_comments
// take.
SocialResult<void> SocialClient::delete_comment(std::int64_t comment) const
{
    return request_no_reply(Method::Delete, user_path("/v1/comments/", comment), std::nullopt, true);
}

SocialResult<FeedPage> SocialClient::feed(std::optional<std::int64_t> before) const
{
    return request_json(Method::Get, with_cursor("/v1/feed", before), std::nullopt, feed_page_reader());
}

// Unlike add_friend, this sends a body, an empty JSON object. unblock_user uses the same path with
// DELETE.
SocialResult<Blocked> SocialClient::block_user(std::int64_t user) const
{
    return request_json(Method::Put, user_path("/v1/blocks/", user), json::Value(json::Value::Object{}),
                        blocked_reader());
}

SocialResult<BlockList> SocialClient::list_blocks() const
{
    return request_json(Method::Get, "/v1/blocks", std::nullopt, block_list_reader());
}

SocialResult<void> SocialClient::unblock_user(std::int64_t user) const
{
    return request_no_reply(Method::Delete, user_path("/v1/blocks/", user), std::nullopt, true);
}

SocialResult<void> SocialClient::report(const Report& report) const
{
    return request_no_reply(Method::Post, "/v1/reports", report.serialize());
}

SocialResult<AvatarPacks> SocialClient::avatar_packs() const
{
    return request_json(Method::Get, "/v1/avatars", std::nullopt, avatar_packs_reader());
}

SocialResult<Catalog> SocialClient::catalog() const
{
    return request_json(Method::Get, "/v1/catalog", std::nullopt, catalog_reader());
}

} // namespace social
