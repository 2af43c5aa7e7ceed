/*
 * Pins down how a join string is read and written back. One table sends texts through
 * parse_join_string and compares each result with a lobby link, a plain address or nothing. The
 * other tests cover the length limit and the way back to text through join_text and
 * format_join_string. The tests share only a constant lobby id, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "presence/join.hpp"

namespace {

using launcher::JoinTarget;
using launcher::LobbyLink;
using launcher::PlainAddress;

// A valid id, so a link built on it can only be refused for its other parts.
const std::string id = "abcdefgh2345";

TEST(JoinString, ParsesLobbyLinksAddressesAndRefusesTheRest)
{
    // An empty parsed means the text must be refused. That differs from a PlainAddress, which is
    // text accepted as it stands.
    struct Case {
        std::string text;
        std::optional<JoinTarget> parsed;
    };
    // 1 + 255 = 256 characters, the longest text accepted. The row that adds one more x makes 257
    // and is refused.
    const std::string long_address = "h" + std::string(255, 'x');
    const Case cases[] = {
        {"  ovra://lobby/" + id + " \n", LobbyLink{id, std::nullopt}},
        {"OVRA://LOBBY/" + id + "?code=abcd23", LobbyLink{id, "ABCD23"}},
        {"ovra://lobby/" + id + "?code=ZZ9988", LobbyLink{id, "ZZ9988"}},
        // Ids are lower case, from a-z and 2-7, exactly 12 long.
        {"ovra://lobby/ABCDEFGH2345", std::nullopt},
        {"ovra://lobby/abcdefgh2340", std::nullopt},
        {"ovra://lobby/abcdefgh2341", std::nullopt},
        {"ovra://lobby/abcdefgh2348", std::nullopt},
        {"ovra://lobby/abcdefgh2349", std::nullopt},
        {"ovra://lobby/abcdefgh234", std::nullopt},
        {"ovra://lobby/abcdefgh23456", std::nullopt},
        // Codes: 6 of the alphabet without I, O, 0 and 1; the key is exactly "code".
        {"ovra://lobby/" + id + "?code=ABCDI2", std::nullopt},
        {"ovra://lobby/" + id + "?code=ABCDO2", std::nullopt},
        {"ovra://lobby/" + id + "?code=ABCD02", std::nullopt},
        {"ovra://lobby/" + id + "?code=ABCD12", std::nullopt},
        {"ovra://lobby/" + id + "?code=ABCD2", std::nullopt},
        {"ovra://lobby/" + id + "?code=ABCD234", std::nullopt},
        {"ovra://lobby/" + id + "?code=", std::nullopt},
        {"ovra://lobby/" + id + "?Code=ABCD23", std::nullopt},
        {"ovra://lobby/" + id + "?party=ABCD23", std::nullopt},
        // Our scheme with another path is refused, never taken as an address.
        {"ovra://party/" + id, std::nullopt},
        {"ovra://", std::nullopt},
        {"ovra://lob", std::nullopt},
        // Anything else is the game's business.
        {"192.168.1.7:7777", PlainAddress{"192.168.1.7:7777"}},
        {"steam://joinlobby/1/2", PlainAddress{"steam://joinlobby/1/2"}},
        {long_address, PlainAddress{long_address}},
        // Refused: options, control characters, too long, empty.
        {"-connect 10.0.0.1", std::nullopt},
        {" --join x", std::nullopt},
        {"10.0.0.1\t7777", std::nullopt},
        {"10.0.0.1\n7777", std::nullopt},
        {"10.0.0.1\x7f", std::nullopt},
        {"10.0.0.1\u0085x", std::nullopt},
        {long_address + "x", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
    };
    // All rows share this check, so the text is added to the message to show which one failed.
    for (const auto& c : cases) EXPECT_EQ(launcher::parse_join_string(c.text), c.parsed) << c.text;
}

TEST(JoinString, CountsCharactersNotBytes)
{
    const std::string wide(256, 'x');
    std::string two_byte;
    // 256 characters but 512 bytes, so a limit counted in bytes would refuse the text.
    for (int i = 0; i < 256; ++i) two_byte += "é";
    EXPECT_TRUE(launcher::parse_join_string(two_byte).has_value());
    EXPECT_FALSE(launcher::parse_join_string(two_byte + "é").has_value());
    // 260 characters with the spaces, so the trimming has to come before the length is checked.
    EXPECT_TRUE(launcher::parse_join_string("  " + wide + "  ").has_value());
}

TEST(JoinString, WritesTheCanonicalLink)
{
    auto parsed = launcher::parse_join_string("Ovra://Lobby/" + id + "?code=abcd23");
    // Stops the test here on a refusal, because the next line dereferences the result.
    ASSERT_TRUE(parsed);
    EXPECT_EQ(launcher::join_text(*parsed), "ovra://lobby/" + id + "?code=ABCD23");
    EXPECT_EQ(launcher::format_join_string(id, std::nullopt), "ovra://lobby/" + id);
    // The code is given in lower case: the formatter raises it itself and doesn't rely on the
    // parser having done so.
    EXPECT_EQ(launcher::format_join_string(id, "xyz234"), "ovra://lobby/" + id + "?code=XYZ234");
    EXPECT_EQ(launcher::join_text(PlainAddress{"10.0.0.1:7777"}), "10.0.0.1:7777");
    // Three letters pass although a link needs six, so a true answer doesn't mean that the code
    // fits in a link.
    EXPECT_TRUE(launcher::is_lobby_code("ABC"));
    EXPECT_FALSE(launcher::is_lobby_code("abc"));
}

} // namespace
