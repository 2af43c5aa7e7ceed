#pragma once
// The "gamepads" thread: reads up to four Linux joystick devices (js0–js3 under /dev/input, their
// names and vendor ids under /sys/class/input), turns their records into navigation events,
// sends those to the UI thread and publishes a snapshot of every connected pad. The UI thread
// holds the PadReader handle; dropping it stops and joins the thread.
//
// The thread sleeps in poll between inputs: up to 2 s while idle (also while no pad is
// connected: it then only retries the devices every 2 s), up to the next repeat or hold
// deadline, and at most 50 ms while `live` is set.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "controllers/pad_nav.hpp"
#include "util/channel.hpp"
#include "util/repaint.hpp"

namespace util {
class JobSet;
}

namespace pad {

// Where the joystick devices and their descriptions are found; tests point them elsewhere.
struct DevicePaths {
    std::filesystem::path dev = "/dev/input";       // js0 … js3
    std::filesystem::path sys = "/sys/class/input"; // jsN/device/name, jsN/device/id/vendor
};

inline constexpr int kSlots = 4;

struct PadPower {
    enum class Kind : std::uint8_t { Unknown, Wired, Battery, Charging, Charged };
    Kind kind = Kind::Unknown;
    std::uint8_t percent = 0; // Battery and Charging only
    bool operator==(const PadPower&) const = default;
};

// Bits of ConnectedPad::buttons.
namespace held {
inline constexpr std::uint32_t A = 1u << 0, B = 1u << 1, X = 1u << 2, Y = 1u << 3, LeftBumper = 1u << 4,
                               RightBumper = 1u << 5, LeftTrigger = 1u << 6, RightTrigger = 1u << 7, Back = 1u << 8,
                               Start = 1u << 9, Guide = 1u << 10, LeftStick = 1u << 11, RightStick = 1u << 12,
                               DpadUp = 1u << 13, DpadDown = 1u << 14, DpadLeft = 1u << 15, DpadRight = 1u << 16;
}

// One connected pad as the reader publishes it, in slot order.
struct ConnectedPad {
    std::string name;
    std::uint64_t index = 0; // the slot, 0–3
    std::array<std::uint8_t, 16> guid{}; // always zero on the joystick devices
    float left_x = 0, left_y = 0, right_x = 0, right_y = 0; // −1..1, y positive upward
    float left_trigger = 0, right_trigger = 0;               // 0..1
    std::optional<std::uint16_t> vendor, product;            // not known on the joystick devices
    std::uint32_t buttons = 0;
    PadPower power;
    bool layout_known = true;
    bool can_rumble = false;
    PadFamily family = PadFamily::Xbox;
    bool operator==(const ConnectedPad&) const = default;
};

// What the UI sends to the thread. The joystick devices can neither rumble nor be remapped, so
// the thread takes every command off its queue and drops it.
namespace command {
struct Rumble {
    std::uint64_t pad = 0;
    float strong = 0, weak = 0;
    std::uint32_t duration_ms = 0;
};
struct Mappings {
    std::string text; // the valid saved lines joined with a line feed
};
} // namespace command
using PadCommand = std::variant<command::Rumble, command::Mappings>;

struct ReaderOptions {
    DevicePaths paths;
    std::function<Time()> clock; // unset: the monotonic clock
};

class PadReader {
public:
    ~PadReader();
    PadReader(PadReader&&) noexcept;
    PadReader& operator=(PadReader&&) noexcept;

    // The events of the latest passes, without waiting.
    std::optional<NavEvent> try_event() const { return events_.try_recv(); }
    // A copy of the published pads.
    std::vector<ConnectedPad> connected_pads() const;
    // Open device slots as of the latest rescan.
    unsigned connected() const;
    // The family of the pad on which a button was pressed last (Xbox at first).
    PadFamily last_family() const;
    // While set the thread polls at least every 50 ms and publishes every change of pad state.
    void set_live(bool live) const;
    void set_mappings(std::string text) const;
    void send(PadCommand command) const;

    struct Shared;

private:
    friend PadReader start_pad_reader(util::Repaint gui, std::string mapping_text, ReaderOptions options);
    PadReader() = default;
    util::Channel<NavEvent> events_;
    util::Channel<PadCommand> commands_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<util::JobSet> jobs_;
};

// Starts the "gamepads" thread. The mapping text is kept by the thread, unused (the joystick
// devices cannot be remapped). A reader is always returned; a thread that cannot start is
// reported on stderr and the reader sees no pads.
PadReader start_pad_reader(util::Repaint gui, std::string mapping_text, ReaderOptions options = {});

// Sends a rumble of `strength` (clamped to 0–1; weak = 0.7 × strong, 450 ms) to the pad; nothing
// without a reader.
void request_rumble(const PadReader* reader, std::uint64_t pad, float strength);

// The parsed contents of a vendor file: hexadecimal, an optional leading "+"; none otherwise.
std::optional<std::uint16_t> parse_vendor(std::string_view text);

// One device slot as a rescan finds it: its display name and family; none when jsN cannot be
// opened.
struct FoundPad {
    int slot = 0;
    std::string name;
    PadFamily family = PadFamily::Xbox;
};
std::vector<FoundPad> find_pads(const DevicePaths& paths);
// What the `pad-probe` command prints: where pads are read from, then one line per pad found
// ("js0: Wireless Controller (playstation)") or "no pad found".
std::string probe_report(const DevicePaths& paths);

} // namespace pad
