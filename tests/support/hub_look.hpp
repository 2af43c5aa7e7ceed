#pragma once
// A cached view read the way a frame and its drain read it: the copy the page draws, and the
// fetch the view wanted started at once (Hub::fetch), as the drain starts it after the frame.

#include <utility>

#include "social/hub/hub.hpp"

namespace test {

template <class V>
V look(hub::Hub& hub, hub::Cached<V> cached)
{
    if (cached.wanted) hub.fetch(*cached.wanted);
    return std::move(cached.value);
}

} // namespace test
