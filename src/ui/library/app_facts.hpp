#pragma once
// Whether an app is busy in any way that rules out offering it an install or a launch: an
// install job runs, a game of it runs, or its launch thread is starting it.

#include <cstddef>

namespace launcher {
struct CoreView;
}

namespace library {

bool app_busy(const launcher::CoreView& core, std::size_t index);

} // namespace library
