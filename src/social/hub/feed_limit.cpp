// The activity panel's share of the feed.

#include "social/hub/impl.hpp"

namespace hub {

std::size_t Hub::feed_limit() const
{
    return impl_->shared->with([](HubState& s) { return s.feed_limit; });
}

bool Hub::feed_loading() const
{
    return impl_->shared->with([](HubState& s) { return s.feed_loading; });
}

} // namespace hub
