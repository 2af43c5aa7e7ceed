#pragma once
// The background fetches the launcher makes by the hundred (update checks, art, people's
// pictures) reach each server through a job lane of its own: a few requests at a time, in the
// order they were asked for, so a large group neither floods its server into time-outs nor
// waits behind a slow one.

#include <cstddef>
#include <string_view>

#include "util/job.hpp"

namespace net {

// How many of those fetches one server gets at once.
inline constexpr std::size_t fetches_per_server = 6;

// The lane of the server `url` points to (its scheme, host and port); a URL that does not parse
// gets a lane of its own text, where its fetch fails as it would anyway.
util::JobLane server_lane(std::string_view url);

} // namespace net
