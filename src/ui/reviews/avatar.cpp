/*
 * Looks a user up in the hub by id and returns a copy, so callers hold no reference into the hub.
 */
#include "ui/reviews/avatar.hpp"

#include "social/hub/hub.hpp"
#include "social/people.hpp"

namespace reviews {

social::UserSummary freshest(const hub::Hub& hub, const social::UserSummary& user)
{
    if (auto known = hub.user(user.id)) return *known;
    return user;
}

} // namespace reviews
