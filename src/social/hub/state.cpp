// HubState's small helpers: wire names, the signed-in id, a person's error sentence, the order
// of people lists.

#include "social/hub/state.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/text.hpp"

namespace hub {

const char* wire_name(BoardPeriod period) { return period == BoardPeriod::Current ? "current" : "all"; }
const char* wire_name(BoardScope scope) { return scope == BoardScope::Friends ? "friends" : "global"; }

std::optional<std::int64_t> HubState::my_id() const
{
    if (!me) return std::nullopt;
    return me->user.id;
}

std::string person_error_text(std::string_view what, const social::SocialError& error)
{
    const std::string why = error.user_text();
    // A sentence of the client's ("Couldn't reach the server.") or the server's follows as it is;
    // a bare refusal code ("not found") goes in brackets, so the line stays one sentence.
    const char last = why.empty() ? '.' : why.back();
    if (last == '.' || last == '!' || last == '?') return fmt::format("{}. {}", what, why);
    return fmt::format("{} ({}).", what, why);
}

void HubState::person_failed(std::int64_t user, std::string_view what, const social::SocialError& error)
{
    user_errors[user] = person_error_text(what, error);
}

void sort_users(std::vector<social::UserSummary>& users)
{
    // Keys made once per person: lower-casing is not free on every comparison.
    std::vector<std::pair<std::pair<bool, std::string>, social::UserSummary>> keyed;
    keyed.reserve(users.size());
    for (social::UserSummary& user : users)
        keyed.push_back({{!user.presence.online, util::to_lower(user.display_name)}, std::move(user)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    users.clear();
    for (auto& [key, user] : keyed) users.push_back(std::move(user));
}

} // namespace hub
