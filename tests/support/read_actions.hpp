#pragma once
// The actions a page's reads hand to the drain: the fetches its cached views wanted, and the
// posted comment and finished save it has taken. What the user asked for is everything else.

#include "main/actions.hpp"

namespace test {

inline bool is_read_action(const launcher::UiAction& action)
{
    using launcher::SocialAction;
    const auto* social = action.get<launcher::UiAction::Social>();
    return social && (social->social.get<SocialAction::Fetch>() || social->social.get<SocialAction::CommentPostedSeen>() ||
                      social->social.get<SocialAction::ProfileSavedSeen>());
}

} // namespace test
