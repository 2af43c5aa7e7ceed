/*
 * Pins down the JSON text of a presence beacon and the ways back from it. `write` produces the
 * text, `Beacon::deserialize` reads it strictly and says what is wrong, and `beacon_from_datagram`
 * goes further: it limits the size, trims and checks the text fields, and answers with a beacon or
 * nothing. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "json/json.hpp"
#include "presence/beacon.hpp"

namespace {

using presence::Beacon;
using presence::PlayState;

// Whole strings are compared because the key order is part of the format. An unset `join` or `id`
// leaves its key out, while `host` is written even when empty.
TEST(Beacon, WritesKeysInWireOrder)
{
    Beacon playing{.user = "Ann", .app = "sky", .host = "box", .id = "00ff00ff00ff00ff"};
    EXPECT_EQ(playing.write(),
              R"({"v":1,"user":"Ann","app":"sky","state":"playing","host":"box","id":"00ff00ff00ff00ff"})");
    Beacon hosting{.user = "A \"q\"", .app = "sky", .state = PlayState::Hosting, .join = "10.0.0.1:7777", .host = ""};
    EXPECT_EQ(hosting.write(), R"({"v":1,"user":"A \"q\"","app":"sky","state":"hosting","join":"10.0.0.1:7777","host":""})");
    // Bytes that are not UTF-8 cannot make the writer fail.
    Beacon broken{.user = std::string("a\xff"), .app = "x"};
    // The lone byte 0xFF comes out as EF BF BD, the UTF-8 form of the replacement character
    // U+FFFD.
    EXPECT_EQ(broken.write(), "{\"v\":1,\"user\":\"a\xEF\xBF\xBD\",\"app\":\"x\",\"state\":\"playing\",\"host\":\"\"}");
}

TEST(Beacon, ReadsStrictly)
{
    auto minimal = Beacon::deserialize(R"({"v":1,"app":"sky","state":"hosting"})");
    ASSERT_TRUE(minimal) << minimal.error().to_string();
    EXPECT_EQ(*minimal, (Beacon{.app = "sky", .state = PlayState::Hosting}));

    auto round = Beacon::deserialize(Beacon{.user = "u", .app = "a", .join = "j", .host = "h", .id = "i"}.write());
    ASSERT_TRUE(round);
    EXPECT_EQ(round->join, "j");
    EXPECT_EQ(round->id, "i");

    struct Case {
        const char* text;
        const char* error;
    };
    // Only the start of each message is compared, so rows can leave out the position. The first
    // row keeps it: its text has 31 characters, and a missing field is noticed only at the closing
    // brace, column 31.
    const Case refused[] = {
        {R"({"app":"sky","state":"playing"})", "missing field `v` at line 1 column 31"},
        {R"({"v":1,"state":"playing"})", "missing field `app`"},
        {R"({"v":1,"app":"sky"})", "missing field `state`"},
        {R"({"v":1,"app":"sky","state":"Playing"})", "unknown variant `Playing`, expected `playing` or `hosting`"},
        {R"({"v":1,"app":"sky","app":"b","state":"playing"})", "duplicate field `app`"},
        {R"({"v":1,"app":"sky","state":"playing"} x)", "trailing characters"},
        {R"([1,"u","sky","playing"])", "invalid type: sequence, expected struct Beacon"},
        {R"({"v":-1,"app":"sky","state":"playing"})", "invalid value: integer `-1`, expected u32"},
    };
    for (const auto& c : refused) {
        auto read = Beacon::deserialize(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_TRUE(read.error().to_string().starts_with(c.error)) << read.error().to_string();
    }
    // Indexes follow the wire order from 0 to 6. A name that is no field gives 7, the number of
    // fields, and case counts.
    EXPECT_EQ(Beacon::field_index("v"), 0u);
    EXPECT_EQ(Beacon::field_index("id"), 6u);
    EXPECT_EQ(Beacon::field_index("ID"), 7u);
}

TEST(Beacon, PlayStateNames)
{
    EXPECT_EQ(presence::play_state_from_name("hosting"), PlayState::Hosting);
    EXPECT_EQ(presence::play_state_from_name("Hosting"), std::nullopt);
    EXPECT_EQ(presence::play_state_name(PlayState::Playing), "playing");
    auto buffered = json::read_buffered(json::Value("hosting"), presence::play_state_reader());
    ASSERT_TRUE(buffered);
    EXPECT_EQ(*buffered, PlayState::Hosting);
}

TEST(Beacon, CleanText)
{
    EXPECT_EQ(presence::clean_text("  Ann  ", 64), "Ann");
    // Text that trims down to nothing is refused, not returned as an empty string.
    EXPECT_EQ(presence::clean_text(" \t ", 64), std::nullopt);
    EXPECT_EQ(presence::clean_text("a\x1b[31m", 64), std::nullopt);
    // U+009F is the last C1 control character and is refused; U+00A0, right after it, is a
    // no-break space and may stay.
    EXPECT_EQ(presence::clean_text("a\u009fb", 64), std::nullopt);
    EXPECT_EQ(presence::clean_text("a\u00a0b", 64), "a\u00a0b");
    EXPECT_EQ(presence::clean_text("abcd", 3), std::nullopt);
    EXPECT_EQ(presence::clean_text("abc", 3), "abc");
}

// A beacon with its text fields given as JSON (already escaped) around the required ones.
std::string beacon_json(const std::string& extra) { return R"({"v":1,"app":"sky","state":"playing")" + extra + "}"; }

TEST(Beacon, DatagramChecks)
{
    std::string two_byte_64, two_byte_65;
    // Each `é` takes two bytes in UTF-8, so 64 of them make 128 bytes. That string is accepted and
    // the one with 65 is not: the limit counts characters, not bytes.
    for (int i = 0; i < 64; ++i) two_byte_64 += "é";
    two_byte_65 = two_byte_64 + "é";

    struct Case {
        std::string datagram;
        std::optional<Beacon> accepted;
    };
    // Fields fail in different ways. A control character or too much text in `user` drops the
    // datagram, but in `host` it only empties the field. A blank `user` becomes empty and an empty
    // `join` counts as absent, yet a `join` of only spaces or an empty `id` is refused.
    const Case cases[] = {
        {beacon_json(""), Beacon{.app = "sky"}},
        {R"({"v":2,"app":"sky","state":"playing"})", std::nullopt},
        {R"({"v":1,"user":"  Ann ","app":" sky ","state":"hosting","join":" 10.0.0.1:7 ","host":" box ","id":" ab "})",
         Beacon{.user = "Ann", .app = "sky", .state = PlayState::Hosting, .join = "10.0.0.1:7", .host = "box", .id = "ab"}},
        {beacon_json(R"(,"user":"   ")"), Beacon{.app = "sky"}},
        {beacon_json(R"(,"user":")" + two_byte_64 + "\""), Beacon{.user = two_byte_64, .app = "sky"}},
        {beacon_json(R"(,"user":")" + two_byte_65 + "\""), std::nullopt},
        {beacon_json(R"(,"user":"a\u0007")"), std::nullopt},
        {R"({"v":1,"app":"  ","state":"playing"})", std::nullopt},
        {R"({"v":1,"app":")" + std::string(65, 'a') + R"(","state":"playing"})", std::nullopt},
        // A bad host only loses the label.
        {beacon_json(R"(,"host":"bo\tx")"), Beacon{.app = "sky"}},
        {beacon_json(R"(,"host":")" + std::string(65, 'h') + "\""), Beacon{.app = "sky"}},
        {beacon_json(R"(,"join":"")"), Beacon{.app = "sky"}},
        {beacon_json(R"(,"join":")" + std::string(256, 'j') + "\""), Beacon{.app = "sky", .join = std::string(256, 'j')}},
        {beacon_json(R"(,"join":")" + std::string(257, 'j') + "\""), std::nullopt},
        {beacon_json(R"(,"join":"  ")"), std::nullopt},
        {beacon_json(R"(,"id":"")"), std::nullopt},
        {beacon_json(R"(,"id":null)"), Beacon{.app = "sky"}},
        {beacon_json(R"(,"extra":[1,{"deep":[]}])"), Beacon{.app = "sky"}},
        {R"({"v":1,"app":"sky","state":"Playing"})", std::nullopt},
        {"{not json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(presence::beacon_from_datagram(c.datagram), c.accepted) << c.datagram;
}

TEST(Beacon, SizeLimitComesFirst)
{
    const std::string head = R"({"v":1,"app":"sky","state":"playing","pad":")";
    const std::string tail = "\"}";
    // The padding brings the datagram to exactly 1024 bytes, the largest size accepted. `pad` is
    // an unknown field and is skipped, so only the size can refuse the longer text below.
    const std::string exact = head + std::string(1024 - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(exact.size(), 1024u);
    EXPECT_TRUE(presence::beacon_from_datagram(exact));
    const std::string over = head + std::string(1025 - head.size() - tail.size(), 'x') + tail;
    EXPECT_FALSE(presence::beacon_from_datagram(over));
}

} // namespace
