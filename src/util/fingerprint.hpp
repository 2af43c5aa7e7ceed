#pragma once
// Fingerprints: 64 bits that tell whether what a cache or a frame was built from has changed
// (the stats page's report, the pad's view of the interface). SipHash-1-3 under two zero keys:
// quick and well mixed, and never a secret, so nothing may rely on it against chosen input.

#include <cstdint>
#include <string>
#include <string_view>

namespace util {

// SipHash-1-3 of `bytes` with both keys zero.
std::uint64_t siphash13(std::string_view bytes);

// Appends `value` as eight bytes, least significant first: how numbers enter a fingerprint.
void append_u64(std::string& bytes, std::uint64_t value);

} // namespace util
