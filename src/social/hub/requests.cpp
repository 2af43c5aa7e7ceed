/*
 * Builds the URL path of each hub request, sends it through the client and lets a reader turn the
 * reply into a typed value. Text ids that become part of the path pass through segment first, so a
 * bad one ends the call before anything is sent; numeric user ids are formatted as they are.
 * Errors reach the caller unchanged. Replies that wrap a list are unwrapped, so the caller gets
 * the plain vector.
 */
#include "social/hub/requests.hpp"

#include <fmt/format.h>

#include "net/url.hpp"

namespace hub::requests {

namespace {

// An id for a URL path: percent-encoded; "", "." and ".." are refused before anything is sent.
SocialResult<std::string> segment(const std::string& id)
{
    // Dots need no encoding in a URL, so encoding alone wouldn't stop "..":
    // /v1/apps/../achievements can resolve to /v1/achievements, another resource. The error has
    // the shape of a server's 400, so callers handle it like any other refusal.
    if (id.empty() || id == "." || id == "..")
        return std::unexpected(social::SocialError::Refused{400, "invalid_id", std::nullopt});
    return net::percent_encode(id);
}

// The reader decides the result type; nullopt means that the request has no body.
template <class R>
auto get(const SocialClient& client, const std::string& path, const R& reader)
{
    return client.request_json(net::Method::Get, path, std::nullopt, reader);
}

} // namespace

SocialResult<social::AppAchievements> app_achievements(const SocialClient& client, const std::string& app)
{
    auto a = segment(app);
    if (!a) return std::unexpected(a.error());
    return get(client, fmt::format("/v1/apps/{}/achievements", *a), social::app_achievements_reader());
}

SocialResult<social::UserAchievements> user_achievements(const SocialClient& client, std::int64_t user)
{
    return get(client, fmt::format("/v1/users/{}/achievements", user), social::user_achievements_reader());
}

SocialResult<std::vector<social::LobbySummary>> lobbies(const SocialClient& client, const std::string& app)
{
    // Here the id is a query value, where dots have no path meaning, so it is encoded but not
    // refused. Encoding keeps an "&" in it from starting another parameter: "a&b" goes as a%26b.
    auto list = get(client, fmt::format("/v1/lobbies?app={}&limit=20", net::percent_encode(app)),
                    social::lobby_list_reader());
    if (!list) return std::unexpected(list.error());
    return std::move(list->lobbies);
}

SocialResult<std::vector<social::BoardDef>> boards(const SocialClient& client, const std::string& app)
{
    auto a = segment(app);
    if (!a) return std::unexpected(a.error());
    auto list = get(client, fmt::format("/v1/apps/{}/boards", *a), social::boards_reader());
    if (!list) return std::unexpected(list.error());
    return std::move(list->boards);
}

SocialResult<social::BoardPage> board_entries(const SocialClient& client, const std::string& app,
                                              const std::string& board, std::uint32_t limit, BoardPeriod period,
                                              BoardScope scope, bool around_me)
{
    auto a = segment(app);
    if (!a) return std::unexpected(a.error());
    // Both ids are checked before the path is built; when both are bad, the app's error is the one
    // returned.
    auto b = segment(board);
    if (!b) return std::unexpected(b.error());
    std::string path = fmt::format("/v1/apps/{}/boards/{}/entries?limit={}&period={}&scope={}", *a, *b, limit,
                                   wire_name(period), wire_name(scope));
    // Left out altogether when not wanted; no negative form is sent.
    if (around_me) path += "&around=me";
    return get(client, path, social::board_page_reader());
}

SocialResult<void> remove_board_entry(const SocialClient& client, const std::string& app, const std::string& board,
                                      std::int64_t user)
{
    auto a = segment(app);
    if (!a) return std::unexpected(a.error());
    auto b = segment(board);
    if (!b) return std::unexpected(b.error());
    // Only success or an error comes back. For app "chess", board "wins" and user 42 the path is
    // /v1/apps/chess/boards/wins/entries/42.
    return client.request_no_reply(net::Method::Delete, fmt::format("/v1/apps/{}/boards/{}/entries/{}", *a, *b, user),
                                   std::nullopt, true);
}

SocialResult<std::vector<social::Rank>> ranks(const SocialClient& client, std::int64_t user)
{
    auto reply = get(client, fmt::format("/v1/users/{}/ranks", user), social::ranks_reply_reader());
    if (!reply) return std::unexpected(reply.error());
    return std::move(reply->ranks);
}

SocialResult<social::Progress> progression(const SocialClient& client, const std::string& app, std::int64_t user)
{
    auto a = segment(app);
    if (!a) return std::unexpected(a.error());
    return get(client, fmt::format("/v1/apps/{}/progression/users/{}", *a, user), social::progress_reader());
}

SocialResult<social::AvatarPacks> avatar_packs(const SocialClient& client)
{
    return get(client, "/v1/avatars", social::avatar_packs_reader());
}

} // namespace hub::requests
