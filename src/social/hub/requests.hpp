/*
 * Declares the calls that fetch achievements, lobbies, leaderboards, ranks, progression and avatar
 * packs, and one that removes a board entry. Each returns a SocialResult, which holds either the
 * value or the error, so test it before use. App and board ids are passed raw: they are
 * percent-encoded inside, and encoding them beforehand would encode them twice.
 */
#pragma once
// The requests of the hub's cached views, each a blocking call on the worker's own client copy.

#include <cstdint>
#include <string>
#include <vector>

#include "social/achievements.hpp"
#include "social/avatars.hpp"
#include "social/client.hpp"
#include "social/hub/fwd.hpp"
#include "social/leaderboards.hpp"
#include "social/party.hpp"
#include "social/progression.hpp"

namespace hub::requests {

using social::SocialClient;
using social::SocialResult;

SocialResult<social::AppAchievements> app_achievements(const SocialClient& client, const std::string& app);
SocialResult<social::UserAchievements> user_achievements(const SocialClient& client, std::int64_t user);
// Asks for at most 20 lobbies and, unlike the calls with the app in their path, sends even an
// empty id.
SocialResult<std::vector<social::LobbySummary>> lobbies(const SocialClient& client, const std::string& app);
SocialResult<std::vector<social::BoardDef>> boards(const SocialClient& client, const std::string& app);
// The limit is sent as given, with no range check here.
SocialResult<social::BoardPage> board_entries(const SocialClient& client, const std::string& app,
                                              const std::string& board, std::uint32_t limit, BoardPeriod period,
                                              BoardScope scope, bool around_me);
SocialResult<void> remove_board_entry(const SocialClient& client, const std::string& app, const std::string& board,
                                      std::int64_t user);
SocialResult<std::vector<social::Rank>> ranks(const SocialClient& client, std::int64_t user);
SocialResult<social::Progress> progression(const SocialClient& client, const std::string& app, std::int64_t user);
SocialResult<social::AvatarPacks> avatar_packs(const SocialClient& client);

} // namespace hub::requests
