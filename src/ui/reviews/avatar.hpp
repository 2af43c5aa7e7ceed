#pragma once
// The person record the game page's social cards paint a face from.

namespace hub {
class Hub;
}
namespace social {
struct UserSummary;
}

namespace reviews {

// The hub's own record of the user when it has one (fresher), else the given one.
social::UserSummary freshest(const hub::Hub& hub, const social::UserSummary& user);

} // namespace reviews
