#pragma once
// How the program writes floating-point numbers in JSON: the shortest decimal that reads back as
// the same value, a whole number keeping ".0" (1.0, not 1), plain decimals from 1e-5 up to below
// 1e16 (1e-6 up to below 1e13 for 32-bit values), an exponent outside that ("1e16", "1.5e-7").
// A value that is not finite has no JSON form: these return "null" for it.

#include <string>

namespace json {

// Shortest form that reads back as the same 64-bit value.
std::string format_f64(double value);
// Shortest form that reads back as the same 32-bit value (0.15f is "0.15"). To send a 32-bit
// value widened to 64 bits instead (0.3f as "0.30000001192092896"), call format_f64.
std::string format_f32(float value);

} // namespace json
