#include "json/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace json {
namespace {

// std::to_chars in scientific form gives the shortest round-trip digits ("1.2345e+02"); they
// are laid out again here by the rules above. `max_exp` is where plain decimals stop (16 for
// 64-bit, 13 for 32-bit), `min_exp` the smallest decimal exponent still written plainly.
std::string lay_out(std::string_view scientific, int max_exp, int min_exp)
{
    std::string out;
    if (!scientific.empty() && scientific.front() == '-') {
        out += '-';
        scientific.remove_prefix(1);
    }
    const auto e_pos = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e_pos)) {
        if (c != '.') digits += c;
    }
    const int exponent = std::atoi(std::string(scientific.substr(e_pos + 1)).c_str());
    if (digits == "0") return out + "0.0";

    const int length = static_cast<int>(digits.size());
    const int k = exponent - (length - 1); // value = digits × 10^k
    const int kk = length + k;             // 10^(kk-1) <= value < 10^kk

    if (k >= 0 && kk <= max_exp) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_exp) {
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > min_exp && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

} // namespace

std::string format_f64(double value)
{
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return lay_out(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), 16, -5);
}

std::string format_f32(float value)
{
    if (!std::isfinite(value)) return "null";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return lay_out(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)), 13, -6);
}

} // namespace json
