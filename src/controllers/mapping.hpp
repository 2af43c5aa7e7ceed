#pragma once
// SDL game-controller mapping lines for pads whose layout is not known: the twenty setup steps
// and their prompts per pad family, the capture of one raw input as a step's answer, the text of
// a binding and of the whole line, and the GUID text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "controllers/pad_nav.hpp"

namespace controller {

// 32 lower-case hexadecimal digits, first byte first.
std::string guid_hex(const std::array<std::uint8_t, 16>& guid);

} // namespace controller

namespace controllers {

inline constexpr int kStepCount = 20;
inline constexpr int kFirstStickStep = 16; // steps 16–19 are the stick steps

// The SDL field of a step 0–19 ("a", "b", ..., "righty").
std::string_view step_field(int step);
std::string wizard_prompt(int step, pad::PadFamily family);

// One raw input of the pad being set up.
namespace raw {
struct Button { std::int32_t id; bool pressed; };
struct Axis { std::int32_t id; float value; };    // −1..1
struct Hat { std::int32_t id; int x; int y; };    // each −1, 0, +1; y positive downward
} // namespace raw
using RawPadInput = std::variant<raw::Button, raw::Axis, raw::Hat>;

struct Binding {
    enum class Kind : std::uint8_t { Button, Axis, Hat };
    enum class Half : std::uint8_t { Full, Positive, Negative };
    Kind kind = Kind::Button;
    std::int32_t index = 0;
    Half half = Half::Full; // axes only
    bool inverted = false;  // axes only
    std::uint8_t mask = 0;  // hats only: 1 up, 2 right, 4 down, 8 left
    bool operator==(const Binding&) const = default;
};

struct WizardCapture {
    std::vector<std::pair<std::int32_t, float>> rest;    // axis → rest value, in order of first sight
    std::vector<std::pair<std::int32_t, float>> current; // axis → last value
    std::vector<std::int32_t> buttons_down;              // in press order
    int hat_x = 0, hat_y = 0;
    bool armed = true;
    int step = 0; // kStepCount and above: the review
    std::vector<std::pair<int, Binding>> answers;
    pad::Time step_started{};
    int idle_skips = 0;
};

// What capture_step_input did with one input.
enum class Capture : int { Nothing = 0, Answered = 1, ReviewA = 4, ReviewB = 5 };
Capture capture_step_input(WizardCapture& capture, const RawPadInput& input, pad::Time now);

// "b0", "a3", "+a2", "-a5", "a1~", "h0.1".
std::string binding_text(const Binding& binding);
// The device name without control characters and commas (not yet trimmed).
std::string mapping_name(std::string_view device_name);
// "{guid},{name},{field}:{binding},...,platform:{platform},".
std::string mapping_line(const std::vector<std::pair<int, Binding>>& answers, std::string_view guid,
                         std::string_view device_name, std::string_view platform);

} // namespace controllers
