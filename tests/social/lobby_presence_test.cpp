/*
 * Checks how a lobby's presence is read from JSON: which texts are accepted, the exact error for
 * each refused one, and the values that result. One table goes through a shared helper that
 * compares error texts, so a change in wording fails here too. The rest covers defaults and enum
 * names that are not known, which are read as Other and not refused.
 */
#include <gtest/gtest.h>

#include "read_cases.hpp"
#include "social/lobby_presence.hpp"

namespace {

using social::LobbyPresence;
using social::LobbyState;
using social::LobbyVisibility;
using social_test::expect_read;

TEST(LobbyPresence, ReadingCases)
{
    struct Case {
        const char* text;
        const char* error; // "": reads
    };
    // Only the id is required, and field names are case-sensitive, so "Id" counts as unknown.
    // Unknown fields may even repeat, while a known one given twice is an error. 4294967295 is the
    // largest u32; one more, or -1, is an invalid value, whereas 3.0 is already the wrong type. In
    // array form missing trailing elements take their defaults, but an empty array lacks the id
    // and a seventh element is refused.
    const Case cases[] = {
        {R"({"id":"l1"})", ""},
        {R"({"id":"l1","members":3,"max_players":4294967295,"state":"in_game","visibility":"code"})", ""},
        {R"({"id":"l1","color":{"r":[1,2]},"color":5})", ""},
        {R"({})", "missing field `id`"},
        {R"({"name":"x"})", "missing field `id`"},
        {R"({"Id":"l1"})", "missing field `id`"},
        {R"({"id":"l1","id":"l1"})", "duplicate field `id`"},
        {R"({"id":"l1","state":"open","state":"open"})", "duplicate field `state`"},
        {R"({"id":7})", "invalid type: integer `7`, expected a string"},
        {R"({"id":"l1","name":null})", "invalid type: null, expected a string"},
        {R"({"id":"l1","members":[1,2]})", "invalid type: sequence, expected u32"},
        {R"({"id":"l1","members":3.0})", "invalid type: floating point `3.0`, expected u32"},
        {R"({"id":"l1","max_players":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"id":"l1","max_players":-1})", "invalid value: integer `-1`, expected u32"},
        {R"({"id":"l1","state":null})", "invalid type: null, expected one of `open`, `in_game`, `closed`"},
        {R"({"id":"l1","state":1})", "invalid type: integer `1`, expected one of `open`, `in_game`, `closed`"},
        {R"({"id":"l1","visibility":null})", "invalid type: null, expected one of `group`, `friends`, `code`"},
        {R"(["l1"])", ""},
        {R"(["l1","n",2,4,"closed","friends"])", ""},
        {R"([])", "invalid length 0, expected struct LobbyPresence with 6 elements"},
        {R"(["l1","n",2,4,"closed","friends",1])", "trailing characters"},
        {R"("l1")", "invalid type: string \"l1\", expected struct LobbyPresence"},
        {R"(null)", "invalid type: null, expected struct LobbyPresence"},
    };
    for (const auto& c : cases) expect_read(c.text, social::lobby_presence_reader(), c.error);
}

TEST(LobbyPresence, DefaultsAndLenientEnums)
{
    // Empty name, both counts 0, state open and visibility group are the defaults.
    EXPECT_EQ(expect_read(R"({"id":"l1"})", social::lobby_presence_reader(), "").value(),
              (LobbyPresence{"l1", "", 0, 0, LobbyState::Open, LobbyVisibility::Group}));
    EXPECT_EQ(expect_read(R"(["l1","Room",3,8,"starting","public"])", social::lobby_presence_reader(), "").value(),
              (LobbyPresence{"l1", "Room", 3, 8, LobbyState::Other, LobbyVisibility::Other}));
    // Puts the argument into the text as raw JSON, so callers bring their own quotes and can pass
    // an object as well.
    const auto other = [](const char* state) {
        const std::string text = std::string(R"({"id":"l","state":)") + state + "}";
        return expect_read(text, social::lobby_presence_reader(), "").value().state;
    };
    EXPECT_EQ(other(R"("starting")"), LobbyState::Other);
    // Names are matched exactly, so "Open" is not open but Other; the empty text is Other too.
    EXPECT_EQ(other(R"("Open")"), LobbyState::Other);
    EXPECT_EQ(other(R"("")"), LobbyState::Other);
    // A state may also be written as an object with the name as its one key and null as the value.
    EXPECT_EQ(other(R"({"closed":null})"), LobbyState::Closed);

    // The one-key form with an empty object is a buffered value's form only.
    const char* empty_payload = R"({"id":"l","state":{"closed":{}}})";
    // Read directly, the empty object is refused; the same text read through a buffered value
    // gives Closed. Both are pinned, as the two ways of reading must not be taken for the same.
    EXPECT_FALSE(json::read(empty_payload, social::lobby_presence_reader()));
    EXPECT_EQ(social_test::read_buffered_text(empty_payload, social::lobby_presence_reader()).value().state,
              LobbyState::Closed);
}

} // namespace
