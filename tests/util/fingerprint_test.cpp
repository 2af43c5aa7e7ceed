#include <gtest/gtest.h>

#include <string>

#include "util/fingerprint.hpp"

namespace {

std::string counting(std::size_t length)
{
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(i & 0xFF));
    return out;
}

// SipHash-1-3 with zero keys, as an independent implementation gives it; the lengths cross the
// 8-byte block edges, where the last block's padding and length byte go wrong first.
TEST(Fingerprint, SipHash13KnownVectors)
{
    struct Case {
        std::string bytes;
        std::uint64_t hash;
    };
    const Case cases[] = {
        {"", 0xd1fba762150c532cull},
        {"a", 0x407448d2b89b1813ull},
        {std::string(1, '\0'), 0x68a914128e01e473ull},
        {"Home", 0xb94310965bed44e6ull},
        {"Store", 0x390f32400eaf98c9ull},
        {"abcdefg", 0x6db12aae9070f506ull},
        {"abcdefgh", 0x3f7b849c0b8e35eaull},
        {"abcdefghi", 0xf89b34a3d11eb6e5ull},
        {counting(15), 0xf30eb725bb91c9eaull},
        {counting(16), 0x8972188433a5c5b7ull},
        {counting(64), 0x75e05fd5bbc870c6ull},
        {counting(512), 0x5f7fccf65fb272f4ull},
    };
    for (const auto& c : cases) EXPECT_EQ(util::siphash13(c.bytes), c.hash) << c.bytes.size() << " bytes";
}

TEST(Fingerprint, NumbersGoInLeastSignificantByteFirst)
{
    std::string bytes = "x";
    util::append_u64(bytes, 0x0102030405060708ull);
    util::append_u64(bytes, 0);
    EXPECT_EQ(bytes, std::string("x\x08\x07\x06\x05\x04\x03\x02\x01", 9) + std::string(8, '\0'));
}

} // namespace
