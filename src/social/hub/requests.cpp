#include "social/hub/requests.hpp"

namespace hub::requests {

SocialResult<social::AppAchievements> app_achievements(const SocialClient& client, const std::string& app)
{
    return client.app_achievements(app);
}

SocialResult<social::UserAchievements> user_achievements(const SocialClient& client, std::int64_t user)
{
    return client.user_achievements(user);
}

SocialResult<std::vector<social::LobbySummary>> lobbies(const SocialClient& client, const std::string& app)
{
    auto list = client.list_lobbies(app);
    if (!list) return std::unexpected(list.error());
    return std::move(list->lobbies);
}

SocialResult<std::vector<social::BoardDef>> boards(const SocialClient& client, const std::string& app)
{
    auto list = client.list_boards(app);
    if (!list) return std::unexpected(list.error());
    return std::move(list->boards);
}

SocialResult<social::BoardPage> board_entries(const SocialClient& client, const std::string& app,
                                              const std::string& board, std::uint32_t limit, BoardPeriod period,
                                              BoardScope scope, bool around_me)
{
    return client.board_entries(app, board, period == BoardPeriod::Current, scope == BoardScope::Friends, around_me,
                                limit);
}

SocialResult<void> remove_board_entry(const SocialClient& client, const std::string& app, const std::string& board,
                                      std::int64_t user)
{
    return client.remove_board_entry(app, board, user);
}

SocialResult<std::vector<social::Rank>> ranks(const SocialClient& client, std::int64_t user)
{
    auto reply = client.user_ranks(user);
    if (!reply) return std::unexpected(reply.error());
    return std::move(reply->ranks);
}

SocialResult<social::Progress> progression(const SocialClient& client, const std::string& app, std::int64_t user)
{
    return client.progression(app, user);
}

SocialResult<social::AvatarPacks> avatar_packs(const SocialClient& client) { return client.avatar_packs(); }

} // namespace hub::requests
