/*
 * Starts a thread that at once gives up its share of the channel, stop flag and repaint handle,
 * and ties that thread's end to the life of its handle.
 */
#include "controllers/remap.hpp"

#include <pthread.h>

#include "util/job.hpp"

namespace pad {

RemapHandle start_remap_thread(util::Repaint gui, const std::array<std::uint8_t, 16>& guid)
{
    RemapHandle handle;
    handle.stop_ = std::make_shared<std::atomic<bool>>(false);
    handle.jobs_ = std::make_unique<util::JobSet>();
    handle.jobs_->start("remap", [inputs = handle.inputs_, stop = handle.stop_, gui = std::move(gui), guid]() mutable {
        ::pthread_setname_np(::pthread_self(), "remap");
        // Nothing on the joystick devices can be read for one pad alone: let go of everything.
        (void)guid;
        inputs = {};
        stop.reset();
        gui = {};
    });
    return handle;
}

RemapHandle::RemapHandle(RemapHandle&&) noexcept = default;

RemapHandle& RemapHandle::operator=(RemapHandle&& other) noexcept
{
    if (this != &other) {
        // The old thread moves into a local whose destructor raises the flag and joins; plain
        // member moves would drop the JobSet without raising it.
        RemapHandle old(std::move(*this));
        inputs_ = std::move(other.inputs_);
        stop_ = std::move(other.stop_);
        jobs_ = std::move(other.jobs_);
    }
    return *this;
}

RemapHandle::~RemapHandle()
{
    // Both pointers are null after a move.
    if (stop_) stop_->store(true);
    if (jobs_) jobs_->stop_and_join(util::JobSet::exit_grace);
}

} // namespace pad
