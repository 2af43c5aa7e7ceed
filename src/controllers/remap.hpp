#pragma once
// The "remap" thread of the setup wizard: it would deliver one pad's raw inputs to the wizard
// over a channel. The joystick devices cannot be read apart from the "gamepads" thread, so the
// thread lets go of its channel end at once and ends; the wizard then only sees keys, its
// buttons and its timer.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "controllers/mapping.hpp"
#include "util/channel.hpp"
#include "util/repaint.hpp"

namespace util {
class JobSet;
}

namespace pad {

class RemapHandle {
public:
    ~RemapHandle();
    RemapHandle(RemapHandle&&) noexcept;
    RemapHandle& operator=(RemapHandle&&) noexcept;

    // The next raw input of the pad, without waiting.
    std::optional<controllers::RawPadInput> try_input() const { return inputs_.try_recv(); }

private:
    friend RemapHandle start_remap_thread(util::Repaint gui, const std::array<std::uint8_t, 16>& guid);
    RemapHandle() = default;
    util::Channel<controllers::RawPadInput> inputs_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::unique_ptr<util::JobSet> jobs_;
};

// Dropping the handle raises the stop flag and joins the thread.
RemapHandle start_remap_thread(util::Repaint gui, const std::array<std::uint8_t, 16>& guid);

} // namespace pad
