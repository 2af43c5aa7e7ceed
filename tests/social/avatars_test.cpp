/*
 * Checks how avatar packs and Who records are read from JSON, including the error message expected
 * for each refused text. The tables go through expect_read, which takes the text, the reader and
 * the message, and whose result gives the decoded value through value(). Separate checks then
 * compare whole structs, to pin down defaults and nulls that a verdict alone would not show.
 */
#include <gtest/gtest.h>

#include <string>

#include "read_cases.hpp"
#include "social/avatars.hpp"
#include "social/who.hpp"

namespace {

using social_test::expect_read;

struct AvatarsCase {
    std::string text;
    const char* error; // "": reads
};

TEST(AvatarPacks, ReadingCases)
{
    // The array ["p","Pack"] reads because the other four elements may be missing, while ["p"]
    // fails for want of a name; the message still counts all 6. A null is fine for current but a
    // type error for available, description and packs.
    const AvatarsCase cases[] = {
        {"{}", ""},
        {R"({"packs":[{"id":"p","name":"Pack","avatars":[{"id":"g","url":"https://x/g.png"}]}],"current":null})", ""},
        {R"({"packs":[["p","Pack"]],"current":"g","provider_avatar_url":"https://x/me.png"})", ""},
        {R"({"packs":[{"id":"p","name":"Pack","available":null}]})", "invalid type: null, expected a boolean"},
        {R"({"packs":[{"id":"p","name":"Pack","description":null}]})", "invalid type: null, expected a string"},
        {R"({"packs":[{"id":"p"}]})", "missing field `name`"},
        {R"({"packs":[{"id":"p","name":"Pack","avatars":[{"id":"g"}]}]})", "missing field `url`"},
        {R"({"packs":[["p"]]})", "invalid length 1, expected struct AvatarPack with 6 elements"},
        {R"({"packs":null})", "invalid type: null, expected a sequence"},
        {R"("x")", "invalid type: string \"x\", expected struct AvatarPacks"},
    };
    for (const auto& c : cases) expect_read(c.text, social::avatar_packs_reader(), c.error);

    EXPECT_EQ(expect_read("{}", social::avatar_packs_reader(), "").value(), social::AvatarPacks{});
    const auto packs = social::read_avatar_packs(
                           R"({"packs":[{"id":"a","name":"A"},{"id":"b","name":"B","available":false,"availability":"Play 1 h"}]})")
                           .value();
    ASSERT_EQ(packs.packs.size(), 2u);
    // The first pack gives only id and name, so available must default to true; a false default
    // would turn such packs off.
    EXPECT_EQ(packs.packs[0], (social::AvatarPack{"a", "A", "", "", true, {}}));
    EXPECT_FALSE(packs.packs[1].available);
    EXPECT_EQ(packs.packs[1].availability, "Play 1 h");
}

TEST(Who, ReadingCases)
{
    // The same rule by position: three values are enough, since only avatar_url may be left out,
    // and two are refused with the full count of 4.
    const AvatarsCase cases[] = {
        {R"({"id":42,"username":"mae","display_name":"Mae","avatar_url":"https://x/a.png"})", ""},
        {R"({"id":42,"username":"mae","display_name":"Mae","avatar_url":null})", ""},
        {R"({"id":42,"username":"mae"})", "missing field `display_name`"},
        {R"([42,"mae","Mae"])", ""},
        {R"([42,"mae"])", "invalid length 2, expected struct Who with 4 elements"},
        {R"(5)", "invalid type: integer `5`, expected struct Who"},
    };
    for (const auto& c : cases) expect_read(c.text, social::who_reader(), c.error);
    // A null avatar_url becomes an empty optional, not an empty string.
    EXPECT_EQ(json::read(R"({"id":42,"username":"mae","display_name":"Mae","avatar_url":null})", social::who_reader())
                  .value(),
              (social::Who{42, "mae", "Mae", std::nullopt}));
    // Indexes count from zero in the order of the array form. An unknown key gives 4, one past the
    // last field, not an error.
    EXPECT_EQ(social::who_reader().field_index("avatar_url"), 3u);
    EXPECT_EQ(social::who_reader().field_index("email"), 4u);
}

} // namespace
