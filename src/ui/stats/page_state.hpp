#pragma once
// What the stats page keeps between frames.

namespace stats {

struct PageState {
};

} // namespace stats
