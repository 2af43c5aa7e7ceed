// Kept apart from the fixture so that tests which never wait for job events link without the
// event handling.
#include <algorithm>

#include "support/app_fixture.hpp"

namespace test {

bool AppFixture::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        auto event = app_->jobs.recv_for(std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                                      std::chrono::milliseconds(50)));
        if (event) app_->apply_job_event(std::move(*event));
    }
    return true;
}

} // namespace test
