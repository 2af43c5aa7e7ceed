/*
 * Binds a pad's raw inputs to named controls one step at a time, then writes the answers as a
 * single mapping line. capture_step_input takes each raw event together with the same
 * WizardCapture: it records the axis, button or hat state, waits until everything is back at rest,
 * then tries to turn the event into the current step's binding and moves on. After the last step
 * it reports presses of the buttons bound to steps 0 and 1 instead. mapping_line joins the
 * finished answers with the GUID, name and platform.
 */
#include "controllers/mapping.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "util/text.hpp"

namespace controller {

// Two lower-case digits per byte in array order, so always 32 characters; the zero padding keeps a
// byte such as 5 as "05".
std::string guid_hex(const std::array<std::uint8_t, 16>& guid)
{
    std::string out;
    for (std::uint8_t byte : guid) out += fmt::format("{:02x}", byte);
    return out;
}

} // namespace controller

namespace controllers {

namespace {

// The index is the step number, so this order must agree with the prompts in wizard_prompt, the
// label rows and kFirstStickStep.
constexpr std::string_view kFields[kStepCount] = {
    "a",        "b",         "x",     "y",      "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "back",  "start", "leftstick", "rightstick", "dpup",         "dpdown",
    "dpleft",   "dpright",   "leftx", "lefty",  "rightx",       "righty",
};

// Button labels of steps 0–9 per family (Xbox, PlayStation, Nintendo).
constexpr std::string_view kLabels[10][3] = {
    {"A", "Cross", "B"},   {"B", "Circle", "A"},    {"X", "Square", "Y"}, {"Y", "Triangle", "X"},
    {"LB", "L1", "L"},     {"RB", "R1", "R"},       {"LT", "L2", "ZL"},   {"RT", "R2", "ZR"},
    {"View", "Create", "\u2212"}, {"Menu", "Options", "+"},
};

bool is_stick_step(int step) { return step >= kFirstStickStep && step < kStepCount; }

// The pointer goes stale when the list grows, so use it before adding another entry. The list is
// not const because callers may write through it.
float* find_axis(std::vector<std::pair<std::int32_t, float>>& list, std::int32_t id)
{
    for (auto& [axis, value] : list)
        if (axis == id) return &value;
    return nullptr;
}

// Buttons must be up, hats centred and each axis seen so far within 0.3 of its rest value. The
// slack lets a stick that settles at 0.1 still count as released.
bool at_rest(WizardCapture& c)
{
    if (!c.buttons_down.empty() || c.hat_x != 0 || c.hat_y != 0) return false;
    for (const auto& [axis, value] : c.current) {
        const float* rest = find_axis(c.rest, axis);
        if (std::fabs(value - (rest ? *rest : 0.0f)) > 0.3f) return false;
    }
    return true;
}

std::optional<Binding> candidate(WizardCapture& c, const RawPadInput& input)
{
    const bool stick = is_stick_step(c.step);
    if (const auto* b = std::get_if<raw::Button>(&input)) {
        if (!b->pressed || stick) return std::nullopt;
        return Binding{Binding::Kind::Button, b->id};
    }
    if (const auto* a = std::get_if<raw::Axis>(&input)) {
        const float* rest = find_axis(c.rest, a->id);
        const float r = rest ? *rest : 0.0f;
        // An axis must travel at least 0.6 from its rest, well beyond the 0.3 that at_rest
        // tolerates, so drift cannot answer a step.
        if (std::fabs(a->value - r) < 0.6f) return std::nullopt;
        Binding binding{Binding::Kind::Axis, a->id};
        if (stick) {
            // An axis that rests at one end behaves like a trigger and cannot serve as a stick.
            if (r != 0.0f) return std::nullopt;
            // Stick prompts ask for left or up, which is expected to read negative; a positive
            // value means the axis runs the other way.
            binding.inverted = a->value > 0;
        } else if (r != 0.0f) {
            // An axis resting at -1 uses its full range as it is, and one resting at +1 is
            // inverted, so that pressing always raises the value.
            binding.inverted = r > 0;
        } else {
            // An axis resting at 0 gives only the half that was pushed, which leaves the other
            // half free for another step.
            binding.half = a->value > 0 ? Binding::Half::Positive : Binding::Half::Negative;
        }
        return binding;
    }
    const auto& h = std::get<raw::Hat>(input);
    if (stick) return std::nullopt;
    // Only the four straight directions get a mask: up 1, right 2, down 4, left 8. Centre and
    // diagonals leave it 0 and are refused.
    std::uint8_t mask = 0;
    if (h.y == 0 && h.x == -1) mask = 8;
    else if (h.y == 0 && h.x == 1) mask = 2;
    else if (h.x == 0 && h.y == -1) mask = 1;
    else if (h.x == 0 && h.y == 1) mask = 4;
    if (!mask) return std::nullopt;
    Binding binding{Binding::Kind::Hat, h.id};
    binding.mask = mask;
    return binding;
}

// Buttons clash on the same index and hats on the same direction. On one axis, "+a2" and "-a2" can
// answer two different steps, but a stick step or a full-range binding needs the axis to itself.
bool already_used(const WizardCapture& c, const Binding& b)
{
    const bool stick = is_stick_step(c.step);
    for (const auto& [step, used] : c.answers) {
        if (used.kind != b.kind || used.index != b.index) continue;
        switch (b.kind) {
        case Binding::Kind::Button: return true;
        case Binding::Kind::Hat:
            if (used.mask == b.mask) return true;
            break;
        case Binding::Kind::Axis:
            if (stick || b.half == Binding::Half::Full) return true;
            if (used.half == Binding::Half::Full || used.half == b.half) return true;
            break;
        }
    }
    return false;
}

// Gives nothing when the step has no answer or was answered by an axis or hat.
std::optional<std::int32_t> answer_button(const WizardCapture& c, int step)
{
    for (const auto& [s, b] : c.answers)
        if (s == step) return b.kind == Binding::Kind::Button ? std::optional(b.index) : std::nullopt;
    return std::nullopt;
}

} // namespace

std::string_view step_field(int step) { return step >= 0 && step < kStepCount ? kFields[step] : std::string_view(); }

std::string wizard_prompt(int step, pad::PadFamily family)
{
    static constexpr std::string_view positions[4] = {"bottom", "right", "left", "top"};
    // The range check comes before the lookup because only steps 0 to 9 have labels. The family's
    // numeric value picks the column, so its enum order must match the table.
    const std::string_view label = step >= 0 && step < 10 ? kLabels[step][static_cast<int>(family)] : "";
    switch (step) {
    case 0: case 1: case 2: case 3: return fmt::format("Press the {} face button ({})", positions[step], label);
    case 4: return fmt::format("Press the left bumper ({})", label);
    case 5: return fmt::format("Press the right bumper ({})", label);
    case 6: return fmt::format("Pull the left trigger ({})", label);
    case 7: return fmt::format("Pull the right trigger ({})", label);
    case 8: return fmt::format("Press {} (the left middle button)", label);
    case 9: return fmt::format("Press {} (the right middle button)", label);
    case 10: return "Click the left stick in";
    case 11: return "Click the right stick in";
    case 12: return "Press up on the D-pad";
    case 13: return "Press down on the D-pad";
    case 14: return "Press left on the D-pad";
    case 15: return "Press right on the D-pad";
    case 16: return "Move the left stick all the way left";
    case 17: return "Move the left stick all the way up";
    case 18: return "Move the right stick all the way left";
    case 19: return "Move the right stick all the way up";
    default: return "";
    }
}

Capture capture_step_input(WizardCapture& c, const RawPadInput& input, pad::Time now)
{
    // Bookkeeping.
    if (const auto* a = std::get_if<raw::Axis>(&input)) {
        // The first report of an axis fixes its rest: below -0.7 counts as -1, above 0.7 as +1,
        // anything else as 0. During stick steps it is always 0, since the first report may
        // already be the push: -0.95 taken as a rest of -1 would look like no movement.
        if (!find_axis(c.rest, a->id)) {
            const float r = is_stick_step(c.step) ? 0.0f : a->value < -0.7f ? -1.0f : a->value > 0.7f ? 1.0f : 0.0f;
            c.rest.emplace_back(a->id, r);
        }
        if (float* v = find_axis(c.current, a->id)) *v = a->value;
        else c.current.emplace_back(a->id, a->value);
    } else if (const auto* b = std::get_if<raw::Button>(&input)) {
        // Erasing before adding keeps each id in the list at most once, even if a press is
        // reported twice.
        std::erase(c.buttons_down, b->id);
        if (b->pressed) c.buttons_down.push_back(b->id);
    } else {
        const auto& h = std::get<raw::Hat>(input);
        c.hat_x = h.x;
        c.hat_y = h.y;
    }

    // Arming: everything back at rest first; the input that completes the return is not taken.
    if (!c.armed) {
        // Runs after the bookkeeping above, so at_rest already sees this event.
        if (at_rest(c)) c.armed = true;
        return Capture::Nothing;
    }

    if (c.step < kStepCount) {
        const auto binding = candidate(c, input);
        if (!binding || already_used(c, *binding)) return Capture::Nothing;
        c.answers.emplace_back(c.step, *binding);
        ++c.step;
        // Disarming makes the user let go first; otherwise the same held input could go on to
        // answer the next step.
        c.armed = false;
        c.idle_skips = 0;
        c.step_started = now;
        return Capture::Answered;
    }

    const auto* b = std::get_if<raw::Button>(&input);
    if (!b || !b->pressed) return Capture::Nothing;
    // An empty optional never equals an id, so a step 0 without a button answer cannot trigger
    // this.
    if (answer_button(c, 0) == b->id) {
        c.armed = false;
        return Capture::ReviewA;
    }
    if (answer_button(c, 1) == b->id) {
        c.armed = false;
        return Capture::ReviewB;
    }
    return Capture::Nothing;
}

// Examples: "b3" for a button, "+a2" for half an axis, "a4~" for an inverted one, "h0.8" for left
// on hat 0.
std::string binding_text(const Binding& b)
{
    switch (b.kind) {
    case Binding::Kind::Button: return fmt::format("b{}", b.index);
    case Binding::Kind::Axis: {
        const char* sign = b.half == Binding::Half::Positive ? "+" : b.half == Binding::Half::Negative ? "-" : "";
        return fmt::format("{}a{}{}", sign, b.index, b.inverted ? "~" : "");
    }
    case Binding::Kind::Hat: return fmt::format("h{}.{}", b.index, b.mask);
    }
    return "";
}

std::string mapping_name(std::string_view device_name)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < device_name.size()) {
        const std::size_t from = pos;
        const char32_t cp = util::decode_utf8(device_name, pos);
        // A comma would split the name into two fields of the mapping line, and control characters
        // could break the line itself.
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == U',') continue;
        out.append(device_name.substr(from, pos - from));
    }
    return out;
}

std::string mapping_line(const std::vector<std::pair<int, Binding>>& answers, std::string_view guid,
                         std::string_view device_name, std::string_view platform)
{
    std::string name(util::trim(mapping_name(device_name)));
    // Tested after cleaning, so a name made only of commas or spaces also gets the fallback.
    if (name.empty()) name = "Controller";
    std::string line = fmt::format("{},{},", guid, name);
    // Walks the steps rather than the answers, so the fields come out in table order; steps
    // without an answer are left out. Button 0 for step 0 and hat up for step 12 give
    // "a:b0,dpup:h0.1," after the name.
    for (int step = 0; step < kStepCount; ++step) {
        const auto found = std::find_if(answers.begin(), answers.end(), [&](const auto& a) { return a.first == step; });
        if (found != answers.end()) line += fmt::format("{}:{},", kFields[step], binding_text(found->second));
    }
    line += fmt::format("platform:{},", platform);
    return line;
}

} // namespace controllers
