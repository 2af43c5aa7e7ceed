/*
 * Runs JSON snippets through the readers of the social enums and checks which value, or which
 * failure, comes out. Each table row takes two paths, a direct json::read and read_buffered_text,
 * because the two can disagree on the same input. outcome reduces either result to a short string,
 * and check compares that string with the row's expectation. The three tests differ in what an
 * unknown name does: fail, become a value without a wire name, or, for some text readers, fall
 * back to a named value.
 */
#include <gtest/gtest.h>

#include <string>

#include "read_cases.hpp"
#include "social/enums.hpp"

namespace {

using social_test::failure_of;
using social_test::read_buffered_text;

// One way of writing an enum value and what it reads as from a reply body and from a buffered
// value: the wire name read, "*" for the value without a wire name of its own (Other, a plain
// score), or "fail".
struct EnumCase {
    // A complete JSON document, so a string value carries its own quotes inside the raw literal.
    const char* text;
    const char* from_text;
    const char* from_buffered;
};

// The failure test has to come before the dereference, since a failed result holds no value to
// name. The error message is dropped here, so tables show only that a read failed; wording is
// checked separately through failure_of.
template <class E>
std::string outcome(const json::Enum<E>& reader, const util::Result<E>& result)
{
    if (!result) return "fail";
    const std::string_view name = reader.name(*result);
    return name.empty() ? "*" : std::string(name);
}

// N is deduced from the array, so rows can be added to a table without updating a count. EXPECT_EQ
// lets the remaining rows run after a mismatch, and the streamed text identifies the failing row.
template <class E, std::size_t N>
void check(const json::Enum<E>& reader, const EnumCase (&cases)[N])
{
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(reader, json::read(c.text, reader)), c.from_text) << c.text;
        EXPECT_EQ(outcome(reader, read_buffered_text(c.text, reader)), c.from_buffered) << c.text << " (buffered)";
    }
}

TEST(SocialEnums, StrictEnumsFailOnUnknownNames)
{
    // Besides a plain string, a value may be written as an object with exactly one key, the name,
    // holding null. So {"silver":null} reads as silver, while no key, two keys or a payload of 1
    // fails.
    const EnumCase tiers[] = {
        {R"("gold")", "gold", "gold"},
        {R"("bronze")", "bronze", "bronze"},
        {R"({"silver":null})", "silver", "silver"},
        {R"({"silver":{}})", "fail", "silver"}, // an empty object stands for null only when buffered
        {R"({"silver":1})", "fail", "fail"},
        {R"({"silver":{"a":null}})", "fail", "fail"},
        {R"({"silver":null,"gold":null})", "fail", "fail"},
        {R"({})", "fail", "fail"},
        {R"("Gold")", "fail", "fail"},
        {R"("platinum")", "fail", "fail"},
        {R"({"platinum":null})", "fail", "fail"},
        {R"("")", "fail", "fail"},
        {R"(2)", "fail", "fail"},
        {R"(null)", "fail", "fail"},
        {R"(["gold"])", "fail", "fail"},
    };
    check(social::badge_tier_reader(), tiers);

    const EnumCase relations[] = {
        {R"("none")", "none", "none"},
        {R"("self")", "self", "self"},
        {R"("incoming")", "incoming", "incoming"},
        {R"("Friends")", "fail", "fail"},
        {R"({"friends":null})", "friends", "friends"},
        {R"({"friends":{}})", "fail", "friends"},
        {R"(true)", "fail", "fail"},
    };
    check(social::relation_reader(), relations);

    const EnumCase states[] = {
        {R"("playing")", "playing", "playing"},
        {R"({"hosting":null})", "hosting", "hosting"},
        {R"({"playing":{}})", "fail", "playing"},
        {R"("Playing")", "fail", "fail"},
        {R"("idle")", "fail", "fail"},
    };
    check(social::play_state_reader(), states);

    // The wording depends on how many names there are: three or more are listed after "one of",
    // while two are joined with "or".
    EXPECT_EQ(failure_of(json::read(R"("platinum")", social::badge_tier_reader())),
              "unknown variant `platinum`, expected one of `bronze`, `silver`, `gold`");
    EXPECT_EQ(failure_of(json::read(R"("Friends")", social::relation_reader())),
              "unknown variant `Friends`, expected one of `none`, `friends`, `outgoing`, `incoming`, `self`");
    EXPECT_EQ(failure_of(json::read(R"("idle")", social::play_state_reader())),
              "unknown variant `idle`, expected `playing` or `hosting`");
    // This lookup takes the bare name without JSON quotes, yet reports an unknown one with the
    // same message as the reader.
    EXPECT_EQ(social::badge_tier_from_name("silver").value(), social::BadgeTier::Silver);
    EXPECT_EQ(failure_of(social::badge_tier_from_name("Silver")),
              "unknown variant `Silver`, expected one of `bronze`, `silver`, `gold`");
    // Tiers are comparable, so Bronze must stay below Gold if the enumerators are rearranged.
    EXPECT_LT(social::BadgeTier::Bronze, social::BadgeTier::Gold);
}

TEST(SocialEnums, LenientEnumsReadUnknownNamesAsOther)
{
    // Leniency covers names only. An unknown name gives "*" in string or object form, but null, a
    // number or, when read directly, an empty object payload still fails.
    const EnumCase polls[] = {
        {R"("draft")", "draft", "draft"},
        {R"("scheduled")", "scheduled", "scheduled"},
        {R"("archived")", "*", "*"},
        {R"("Open")", "*", "*"},
        {R"({"open":null})", "open", "open"},
        {R"({"archived":null})", "*", "*"},
        {R"({"open":{}})", "fail", "open"},
        {R"(null)", "fail", "fail"},
        {R"(1)", "fail", "fail"},
    };
    check(social::poll_status_reader(), polls);

    // An empty string counts as an unknown name and gives "*", whereas {} fails because it has no
    // name at all.
    const EnumCase lobby_states[] = {
        {R"("open")", "open", "open"},
        {R"("in_game")", "in_game", "in_game"},
        {R"("starting")", "*", "*"},
        {R"("Open")", "*", "*"},
        {R"("")", "*", "*"},
        {R"({"closed":null})", "closed", "closed"},
        {R"({"closed":{}})", "fail", "closed"},
        {R"({"starting":null})", "*", "*"},
        {R"({})", "fail", "fail"},
        {R"({"open":null,"closed":null})", "fail", "fail"},
        {R"(null)", "fail", "fail"},
        {R"(1)", "fail", "fail"},
    };
    check(social::lobby_state_reader(), lobby_states);

    const EnumCase visibilities[] = {
        {R"("group")", "group", "group"},
        {R"("code")", "code", "code"},
        {R"("public")", "*", "*"},
        {R"({"friends":null})", "friends", "friends"},
        {R"(false)", "fail", "fail"},
    };
    check(social::lobby_visibility_reader(), visibilities);
}

TEST(SocialEnums, TextEnumsTakeAnyStringOnly)
{
    // The object form is refused on both paths here, even for a known name such as count.
    const EnumCase formats[] = {
        {R"("time_ms")", "time_ms", "time_ms"},
        {R"("count")", "count", "count"},
        {R"("TIME_MS")", "*", "*"},
        {R"("score")", "*", "*"},
        {R"("")", "*", "*"},
        {R"({"count":null})", "fail", "fail"},
        {R"(null)", "fail", "fail"},
        {R"(5)", "fail", "fail"},
    };
    check(social::board_format_reader(), formats);

    // Unknown styles become covers, a value with a wire name, so "grid" yields "covers" and not
    // "*".
    const EnumCase styles[] = {
        {R"("covers")", "covers", "covers"},
        {R"("playtime")", "playtime", "playtime"},
        {R"("spotlight")", "spotlight", "spotlight"},
        {R"("badges")", "badges", "badges"},
        {R"("Badges")", "covers", "covers"},
        {R"("grid")", "covers", "covers"},
        {R"({"badges":null})", "fail", "fail"},
        {R"(null)", "fail", "fail"},
    };
    check(social::showcase_style_reader(), styles);

    // The fallback here is hero. Matching is exact, so "cover " with a trailing space becomes
    // hero, while a number fails instead of falling back.
    const EnumCase sources[] = {
        {R"("cover")", "cover", "cover"},
        {R"("hero")", "hero", "hero"},
        {R"("Cover")", "hero", "hero"},
        {R"("cover ")", "hero", "hero"},
        {R"("")", "hero", "hero"},
        {R"(1)", "fail", "fail"},
    };
    check(social::banner_source_reader(), sources);
}

} // namespace
