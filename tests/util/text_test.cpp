#include <gtest/gtest.h>

#include "util/channel.hpp"
#include "util/error.hpp"
#include "util/text.hpp"

namespace {

TEST(Text, CaseMappingIsFullUnicode)
{
    struct Case { const char* in; const char* lower; const char* upper; };
    const Case cases[] = {
        {"Game-Linux-X64", "game-linux-x64", "GAME-LINUX-X64"},
        {"ÉCOLE Ärger", "école ärger", "ÉCOLE ÄRGER"},
        {"straße", "straße", "STRASSE"},
        {"ΣΊΣΥΦΟΣ", "σίσυφοσ", "ΣΊΣΥΦΟΣ"},
        {"İ", "i\xCC\x87", "İ"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::to_lower(c.in), c.lower) << c.in;
        EXPECT_EQ(util::to_upper(c.in), c.upper) << c.in;
    }
    EXPECT_EQ(util::ascii_lower("ÄBC"), "Äbc");
}

TEST(Text, TrimAndCount)
{
    EXPECT_EQ(util::trim("  \t a b \n"), "a b");
    EXPECT_EQ(util::trim("\u3000x\u00A0"), "x");
    EXPECT_EQ(util::trim("   "), "");
    EXPECT_EQ(util::char_count("héllo"), 5u);
    EXPECT_EQ(util::char_count("\xF0\x9F\x8E\xAE"), 1u);
    EXPECT_EQ(util::char_count("\xFF\xFE"), 2u);
    EXPECT_FALSE(util::is_valid_utf8("\xC3"));
    EXPECT_EQ(util::to_valid_utf8("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(Error, ChainJoinsOutermostFirst)
{
    util::Error e("No such file or directory (os error 2)");
    e.context("reading /x").context("parsing /x");
    EXPECT_EQ(e.to_string(), "parsing /x: reading /x: No such file or directory (os error 2)");
    EXPECT_EQ(e.message(), "parsing /x");
    EXPECT_EQ(e.root_cause(), "No such file or directory (os error 2)");
}

TEST(Channel, ManySendersOneReceiver)
{
    util::Channel<int> ch;
    auto copy = ch;
    EXPECT_TRUE(copy.send(1));
    EXPECT_TRUE(ch.send(2));
    EXPECT_EQ(ch.try_recv(), 1);
    EXPECT_EQ(ch.try_recv(), 2);
    EXPECT_EQ(ch.try_recv(), std::nullopt);
    ch.close();
    EXPECT_FALSE(copy.send(3));
}

} // namespace
