/*
 * Hashes a byte string by mixing it, eight bytes at a time, into a four-word state that is finally
 * folded into 64 bits. Words are assembled by shifts, least significant byte first, so the result
 * does not depend on the machine's byte order.
 */
#include "util/fingerprint.hpp"

namespace util {

namespace {

// `bits` must lie between 1 and 63; a shift by 64 would be undefined.
std::uint64_t rotate_left(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
    // The initial words with both keys zero.
    std::uint64_t v0 = 0x736f6d6570736575ull;
    std::uint64_t v1 = 0x646f72616e646f6dull;
    std::uint64_t v2 = 0x6c7967656e657261ull;
    std::uint64_t v3 = 0x7465646279746573ull;

    void round()
    {
        v0 += v1, v1 = rotate_left(v1, 13), v1 ^= v0, v0 = rotate_left(v0, 32);
        v2 += v3, v3 = rotate_left(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotate_left(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotate_left(v1, 17), v1 ^= v2, v2 = rotate_left(v2, 32);
    }

    void absorb(std::uint64_t m)
    {
        v3 ^= m;
        round();
        v0 ^= m;
    }
};

} // namespace

std::uint64_t siphash13(std::string_view bytes)
{
    SipState s;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t m = 0;
        for (std::size_t k = 0; k < 8; ++k) m |= std::uint64_t{static_cast<unsigned char>(bytes[i + k])} << (8 * k);
        s.absorb(m);
    }
    // The last block: the bytes left over and the length's low byte on top.
    std::uint64_t last = std::uint64_t{n & 0xFF} << 56;
    // At most seven bytes are left, so they never reach the length's place: of 11 bytes, the last
    // three fill the low places and 11 sits on top.
    for (std::size_t k = 0; i + k < n; ++k) last |= std::uint64_t{static_cast<unsigned char>(bytes[i + k])} << (8 * k);
    s.absorb(last);
    s.v2 ^= 0xFF;
    for (int r = 0; r < 3; ++r) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

void append_u64(std::string& bytes, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace util
