/*
 * Checks the parts of error handling that need no server: reading an error body and a Retry-After
 * value, wording a moderation refusal, and turning a SocialError into text for users and for logs.
 * The tests run tables of inputs through one function at a time and share no state, so their order
 * doesn't matter. Input that can't be read gives an empty result, not a failure the caller must
 * handle.
 */
#include <gtest/gtest.h>

#include <string>

#include "social/error.hpp"
#include "social/refusal.hpp"

namespace {

using social::SocialError;

// Pairs the sentence for users with the debug form, which shows what the sentence hides: Forbidden
// with no message and with an empty one both read "Not allowed.", but print None and Some("").
struct TextCase {
    SocialError error;
    const char* user_text;
    const char* debug_text;
};

TEST(SocialErrorText, EveryKindHasItsSentence)
{
    // For Refused the text falls back in steps: the message, then the code with underscores as
    // spaces, then the status. A blank message is skipped, so "bad_input" reads "bad input"; "___"
    // would leave only spaces, so the status is used. 499 has no standard reason phrase and shows
    // just the number.
    const TextCase cases[] = {
        {SocialError::Offline{}, "Couldn't reach the server.", "Offline"},
        {SocialError::Unauthorized{}, "Not signed in to the server.", "Unauthorized"},
        {SocialError::Forbidden{"Only the party leader can do that."}, "Only the party leader can do that.",
         "Forbidden(Some(\"Only the party leader can do that.\"))"},
        {SocialError::Forbidden{}, "Not allowed.", "Forbidden(None)"},
        {SocialError::Forbidden{""}, "Not allowed.", "Forbidden(Some(\"\"))"},
        {SocialError::RateLimited{120}, "Slow down a little and try again.", "RateLimited(Some(120))"},
        {SocialError::RateLimited{}, "Slow down a little and try again.", "RateLimited(None)"},
        {SocialError::Refused{409, "already_friends", "You're already friends."}, "You're already friends.",
         "Refused { status: 409, code: \"already_friends\", message: Some(\"You're already friends.\") }"},
        {SocialError::Refused{409, "already_friends_with_them", std::nullopt}, "already friends with them",
         "Refused { status: 409, code: \"already_friends_with_them\", message: None }"},
        {SocialError::Refused{422, "bad_input", " "}, "bad input",
         "Refused { status: 422, code: \"bad_input\", message: Some(\" \") }"},
        // Neither message nor code: the status still makes a sentence.
        {SocialError::Refused{404, "", std::nullopt}, "The server refused the request (HTTP 404 Not Found).",
         "Refused { status: 404, code: \"\", message: None }"},
        {SocialError::Refused{499, "___", std::nullopt}, "The server refused the request (HTTP 499).",
         "Refused { status: 499, code: \"___\", message: None }"},
        {SocialError::Banned{1767300000}, "Your account is suspended.", "Banned(Some(1767300000))"},
        {SocialError::Banned{}, "Your account is suspended.", "Banned(None)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.user_text(), c.user_text) << c.debug_text;
        EXPECT_EQ(c.error.debug_text(), c.debug_text);
    }
}

struct RetryCase {
    const char* value;
    // Empty means the header gave no usable wait, which differs from 0, a wait of no time.
    std::optional<std::uint64_t> seconds;
};

TEST(RetryAfter, OnlyAPlainWholeNumberOfSeconds)
{
    // Spaces and tabs around the number are trimmed and one plus sign is allowed; the rest must be
    // digits. The largest 64-bit value still parses, while one more gives nothing instead of
    // wrapping round to 0. "\x7f" and "5" are separate literals because a hex escape would
    // otherwise take the 5 as another digit.
    const RetryCase cases[] = {
        {"120", 120},
        {"  120  ", 120},
        {"\t7\t", 7},
        {"+5", 5},
        {"0", 0},
        {"900", 900},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"123456789012345678901", std::nullopt}, // 21 digits
        {"-5", std::nullopt},
        {"+", std::nullopt},
        {"++5", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"5 s", std::nullopt},
        {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
        {"\x7f" "5", std::nullopt},
        {"5\xc3\xa9", std::nullopt},
    };
    // Quotes around the value make blank and empty inputs visible in a failure.
    for (const auto& c : cases) EXPECT_EQ(social::parse_retry_after(c.value), c.seconds) << '"' << c.value << '"';
}

TEST(ErrorBody, ReadsLeniently)
{
    // The unknown key "extra", with its nested values, is skipped, so a server may add keys
    // without breaking the reader.
    auto full = social::read_error_body(
        R"({"error":"banned","message":"Suspended.","until":1767300000,"field":"bio","extra":[1,{"a":null}]})");
    EXPECT_EQ(full.error, "banned");
    EXPECT_EQ(full.message, "Suspended.");
    EXPECT_EQ(full.until, 1767300000);
    EXPECT_EQ(full.field, "bio");

    // Anything that is not such a record is the empty body.
    for (const char* body : {"", "<html>Not Found</html>", "[1,2,3]", "null", R"({"error":null,"message":"gone"})",
                             R"({"error":"x","error":"y"})", R"({"until":1.5})", R"({"error":"x"} trailing)"}) {
        // Nothing is kept from a body that fails partway: a null error also discards the message
        // beside it, and a fraction in "until" or a repeated key empties the whole result.
        auto empty = social::read_error_body(body);
        EXPECT_EQ(empty.error, "") << body;
        EXPECT_EQ(empty.message, std::nullopt) << body;
        EXPECT_EQ(empty.until, std::nullopt) << body;
    }
}

TEST(RefusalError, ModerationSentenceNamesTheField)
{
    // "avatar" has no label of its own and gets the plain "That", so an unknown field still makes
    // a full sentence. The field's raw name never reaches the user.
    const std::pair<const char*, const char*> cases[] = {
        {"username", "That username"},     {"display_name", "That display name"},
        {"bio", "Your bio"},               {"status_message", "Your status"},
        {"showcase_title", "The showcase title"}, {"avatar", "That"},
    };
    for (const auto& [field, label] : cases)
        EXPECT_EQ(social::moderation_sentence(std::string(field)),
                  std::string(label) + " has language that isn't allowed here. Please reword it.");
    // No field at all reads the same as an unknown one.
    EXPECT_EQ(social::moderation_sentence(std::nullopt), "That has language that isn't allowed here. Please reword it.");
}

} // namespace
