/*
 * Checks the hashing, hex, base64 and random-byte helpers against fixed expectations. SHA-256 is
 * run both in one call and piece by piece, and the two must reach the same published digest.
 * Base64 cases go through encoding and back in both alphabets, followed by texts the decoders must
 * refuse.
 */
#include <gtest/gtest.h>

#include <set>

#include "util/crypto.hpp"

namespace {

TEST(Crypto, Sha256KnownDigests)
{
    struct Case {
        std::string data;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::to_hex(util::sha256(c.data)), c.hex);
        // Fed in uneven pieces, as a download's chunks arrive.
        util::Sha256 digest;
        // 262143 is one short of a multiple of SHA-256's 64-byte block, so pieces end mid-block.
        // The million-byte case takes four updates, the last of 213571 bytes; the empty case takes
        // none.
        for (std::size_t at = 0; at < c.data.size(); at += 262143)
            digest.update(std::string_view(c.data).substr(at, 262143));
        EXPECT_EQ(util::to_hex(digest.finish()), c.hex);
        // A finished digest starts afresh.
        EXPECT_EQ(util::to_hex(digest.finish()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    }
}

TEST(Crypto, ToHex)
{
    // 0x00 must keep both its digits, and 0xAB must come out in lower case.
    const std::uint8_t bytes[] = {0x00, 0xAB, 0xFF};
    EXPECT_EQ(util::to_hex(std::span<const std::uint8_t>(bytes)), "00abff");
    EXPECT_EQ(util::to_hex(std::string_view("")), "");
    EXPECT_EQ(util::to_hex(std::string_view("\x01\x7f", 2)), "017f");
}

TEST(Crypto, Base64)
{
    struct Case {
        std::string bytes;
        const char* standard;
        const char* url;
    };
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
        {std::string("\0\0", 2), "AAA=", "AAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::base64_encode(c.bytes), c.standard);
        EXPECT_EQ(util::base64url_encode(c.bytes), c.url);
        // A refused decode never equals a string, so the empty case also proves that empty text
        // decodes successfully.
        EXPECT_EQ(util::base64_decode(c.standard), c.bytes) << c.standard;
        EXPECT_EQ(util::base64url_decode(c.url), c.bytes) << c.url;
    }
    const char* bad_standard[] = {"Zg=", "Z===", "Zm9v\n", "Zm-v", "Zg==Zg==", "====", "Zm 9"};
    for (const char* text : bad_standard) EXPECT_FALSE(util::base64_decode(text)) << text;
    // A lone leftover character, as in "Z" or "Zm9vY", carries six bits, too few for a byte;
    // padding is refused here too.
    const char* bad_url[] = {"Z", "Zg==", "Zm+v", "Zm/v", "Zm9vY"};
    for (const char* text : bad_url) EXPECT_FALSE(util::base64url_decode(text)) << text;
}

TEST(Crypto, RandomBytes)
{
    std::set<std::string> seen;
    for (int i = 0; i < 16; ++i) {
        auto bytes = util::random_bytes(32);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), 32u);
        seen.insert(*bytes);
    }
    // The set merges duplicates, so 16 entries mean that no draw repeated.
    EXPECT_EQ(seen.size(), 16u);
    // Zero bytes is a success holding an empty string, not a failure.
    EXPECT_EQ(util::random_bytes(0), std::string());
}

} // namespace
