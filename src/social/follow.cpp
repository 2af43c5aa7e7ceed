#include "social/follow.hpp"

// The readers are never destroyed: a worker or push thread may still read while the program ends.

namespace social {

const json::Record<Follow>& follow_reader()
{
    static const auto& reader = *new json::Record<Follow>{"struct variant Push::PartyLaunch", {
        json::required("party_id", &Follow::party_id),
        json::required("leader", &Follow::leader, user_summary_reader()),
        json::required("launch", &Follow::launch, launch_reader()),
    }};
    return reader;
}

} // namespace social
