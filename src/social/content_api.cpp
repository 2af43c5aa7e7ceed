// The content operations of SocialClient: achievements, leaderboards, progression, reviews,
// the dev log and polls.
#include "social/client.hpp"

#include "social/achievements.hpp"
#include "social/devlog.hpp"
#include "social/leaderboards.hpp"
#include "social/paths.hpp"
#include "social/polls.hpp"
#include "social/progression.hpp"
#include "social/reviews.hpp"

namespace social {

namespace {

using net::Method;

// "/v1/apps/{app}" for a usable app id.
SocialResult<std::string> app_path(std::string_view app)
{
    // An id that encoded_id refuses ends the call here with its error, so no caller goes on to
    // build a request from it.
    auto id = encoded_id(app, "app id");
    if (!id) return std::unexpected(id.error());
    return "/v1/apps/" + *id;
}

// "/v1/apps/{app}/boards/{board}/entries".
SocialResult<std::string> entries_path(std::string_view app, std::string_view board)
{
    // The app id is checked before the board id: when both are unusable, the error returned is the
    // one for the app.
    auto path = app_path(app);
    if (!path) return path;
    auto id = encoded_id(board, "board id");
    if (!id) return std::unexpected(id.error());
    return *path + "/boards/" + *id + "/entries";
}

} // namespace

SocialResult<AppAchievements> SocialClient::app_achievements(std::string_view app) const
{
    auto path = app_path(app);
    // The path and the reply are results of different value types, so the error has to be wrapped
    // again; returning path itself would not compile.
    if (!path) return std::unexpected(path.error());
    return request_json(Method::Get, *path + "/achievements", std::nullopt, app_achievements_reader());
}

SocialResult<UserAchievements> SocialClient::user_achievements(std::int64_t user) const
{
    // A numeric id goes through decimal and, unlike an app id, leaves no error to check before the
    // request.
    return request_json(Method::Get, "/v1/users/" + decimal(user) + "/achievements", std::nullopt,
                        user_achievements_reader());
}

SocialResult<Boards> SocialClient::list_boards(std::string_view app) const
{
    auto path = app_path(app);
    if (!path) return std::unexpected(path.error());
    return request_json(Method::Get, *path + "/boards", std::nullopt, boards_reader());
}

SocialResult<BoardPage> SocialClient::board_entries(std::string_view app, std::string_view board, bool current_period,
                                                    bool friends_scope, bool around_me, std::uint32_t limit) const
{
    auto path = entries_path(app, board);
    if (!path) return std::unexpected(path.error());
    // Period and scope are written out for either value of their flags, while around is left out
    // when false. A limit of 10 with all three flags set ends in
    // "entries?limit=10&period=current&scope=friends&around=me".
    std::string target = *path + "?limit=" + std::to_string(limit);
    target += current_period ? "&period=current" : "&period=all";
    target += friends_scope ? "&scope=friends" : "&scope=global";
    if (around_me) target += "&around=me";
    return request_json(Method::Get, target, std::nullopt, board_page_reader());
}

SocialResult<void> SocialClient::remove_board_entry(std::string_view app, std::string_view board,
                                                    std::int64_t user) const
{
    auto path = entries_path(app, board);
    if (!path) return std::unexpected(path.error());
    // One entry is addressed by the user's id behind the same path that board_entries reads, so
    // both follow a change in entries_path.
    return request_no_reply(Method::Delete, *path + "/" + decimal(user), std::nullopt, true);
}

SocialResult<RanksReply> SocialClient::user_ranks(std::int64_t user) const
{
    return request_json(Method::Get, "/v1/users/" + decimal(user) + "/ranks", std::nullopt, ranks_reply_reader());
}

SocialResult<Progress> SocialClient::progression(std::string_view app, std::int64_t user) const
{
    auto path = app_path(app);
    if (!path) return std::unexpected(path.error());
    return request_json(Method::Get, *path + "/progression/users/" + decimal(user), std::nullopt, progress_reader());
}

SocialResult<SavedReview> SocialClient::save_review(std::string_view app, bool recommended, std::string_view text) const
{
    auto path = app_path(app);
    if (!path) return std::unexpected(path.error());
    // Keys in ascending byte order: "body" first.
    json::Value body(json::Value::Object{{"body", json::Value(text)}, {"recommended", recommended}});
    // The path names no user, only "me". delete_review uses the same path, so the two must change
    // together.
    return request_json(Method::Put, *path + "/reviews/me", body, saved_review_reader());
}

SocialResult<void> SocialClient::delete_review(std::string_view app) const
{
    auto path = app_path(app);
    if (!path) return std::unexpected(path.error());
    return request_no_reply(Method::Delete, *path + "/reviews/me", std::nullopt, true);
}

// Asks for the summaries in groups of at most summaries_group ids, one request after another, and
// merges the replies into one result. An empty list sends nothing and returns an empty result.
// Repeated ids are not removed, so they count towards the size of a group.
SocialResult<Summaries> SocialClient::review_summaries(const std::vector<std::string>& apps) const
{
    // Every id is checked before the first group goes out: one unusable id refuses them all.
    std::vector<std::string> encoded;
    encoded.reserve(apps.size());
    for (const auto& app : apps) {
        auto id = encoded_id(app, "app id");
        if (!id) return std::unexpected(id.error());
        encoded.push_back(std::move(*id));
    }

    Summaries gathered;
    // With a group size of 50, 120 ids make three requests: start is 0, 50 and 100, and end is 50,
    // 100 and 120. The group size must be above zero, or start would never advance and the loop
    // would not end.
    for (std::size_t start = 0; start < encoded.size(); start += summaries_group) {
        std::string target = "/v1/reviews/summaries?apps=";
        const std::size_t end = std::min(encoded.size(), start + summaries_group);
        for (std::size_t i = start; i < end; ++i) {
            // The comma goes before every id but the group's first. The test is against start, not
            // 0, because a later group begins at a higher index and would otherwise open with a
            // comma.
            if (i > start) target += ',';
            target += encoded[i];
        }
        auto group = request_json(Method::Get, target, std::nullopt, summaries_reader());
        // One failed group fails the whole call: the summaries gathered so far are dropped and the
        // remaining groups are not requested, so a caller never gets a partial result.
        if (!group) return std::unexpected(group.error());
        // An app that comes back in two groups keeps the value of the later one instead of
        // failing. The values can be moved out because group is not used after these two loops.
        for (auto& [app, summary] : group->summaries) gathered.summaries.insert_or_assign(app, std::move(summary));
        for (auto& [app, played] : group->played) gathered.played.insert_or_assign(app, std::move(played));
    }
    return gathered;
}

SocialResult<ReviewPage> SocialClient::list_reviews(std::string_view app, std::uint64_t offset,
                                                    std::uint64_t limit) const
{
    auto path = app_path(app);
    if (!path) return std::unexpected(path.error());
    return request_json(Method::Get,
                        *path + "/reviews?offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit),
                        std::nullopt, review_page_reader());
}

SocialResult<DevlogPage> SocialClient::list_devlog(std::uint64_t offset, std::uint64_t limit) const
{
    return request_json(Method::Get, "/v1/devlog?offset=" + std::to_string(offset) + "&limit=" + std::to_string(limit),
                        std::nullopt, devlog_page_reader());
}

SocialResult<DevlogPage> SocialClient::latest_devlog(std::uint64_t limit) const
{
    // Asks for an order by name and sends no offset, whereas list_devlog sends an offset and
    // leaves the order to the service. Both replies have the same shape and share a reader.
    return request_json(Method::Get, "/v1/devlog?sort=newest&limit=" + std::to_string(limit), std::nullopt,
                        devlog_page_reader());
}

SocialResult<Hearted> SocialClient::set_heart(std::int64_t post, bool heart) const
{
    // The method alone tells the service whether to set the heart or take it back; path and reader
    // are the same and no body is sent.
    return request_json(heart ? Method::Put : Method::Delete, "/v1/devlog/" + decimal(post) + "/heart", std::nullopt,
                        hearted_reader());
}

SocialResult<PollPage> SocialClient::list_polls(bool all_polls, std::uint64_t limit) const
{
    // The std::string is needed because two character pointers cannot be added, and the
    // parentheses because + binds tighter than ?:.
    return request_json(Method::Get,
                        std::string("/v1/polls?status=") + (all_polls ? "all" : "open") + "&limit=" + std::to_string(limit),
                        std::nullopt, poll_page_reader());
}

SocialResult<PollReply> SocialClient::vote(std::int64_t poll, std::optional<std::int64_t> option) const
{
    const std::string path = "/v1/polls/" + decimal(poll) + "/vote";
    // No option takes the vote back. The test asks whether an option is present, not what its
    // value is, so option 0 is still sent as a vote.
    if (!option) return request_json(Method::Delete, path, std::nullopt, poll_reply_reader());
    return request_json(Method::Put, path, json::Value(json::Value::Object{{"option", *option}}), poll_reply_reader());
}

} // namespace social
