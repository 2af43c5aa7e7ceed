/*
 * Reads block lists from JSON through a table of texts, each paired with the error it must give,
 * then compares a few values directly. The list may be absent or empty but not null, and an entry
 * needs both its user and its since.
 */
#include <gtest/gtest.h>

#include <string>

#include "read_cases.hpp"
#include "social/blocks.hpp"

namespace {

using social_test::expect_read;

struct BlocksCase {
    std::string text;
    const char* error; // "": reads
};

TEST(BlockList, ReadingCases)
{
    const std::string user = R"({"id":7,"username":"ro","display_name":"Ro"})";
    const BlocksCase cases[] = {
        {"{}", ""},
        {R"({"blocks":[]})", ""},
        {R"({"blocks":[{"user":)" + user + R"(,"since":1700000000}]})", ""},
        {R"({"blocks":[{"user":)" + user + "}]}", "missing field `since`"},
        {R"({"blocks":[{"user":{"id":7},"since":1}]})", "missing field `username`"},
        {R"({"blocks":[[)" + user + "]]}", "invalid length 1, expected struct Blocked with 2 elements"},
        {R"({"blocks":null})", "invalid type: null, expected a sequence"},
    };
    for (const auto& c : cases) expect_read(c.text, social::block_list_reader(), c.error);
    // An absent key and an empty array give equal lists.
    EXPECT_EQ(social::read_block_list("{}").value(), social::read_block_list(R"({"blocks":[]})").value());
    // Here since comes before user, so key order must not matter.
    const auto blocked = social::read_blocked(R"({"since":5,"user":)" + user + "}").value();
    EXPECT_EQ(blocked.user.id, 7);
    EXPECT_EQ(blocked.since, 5);
}

} // namespace
