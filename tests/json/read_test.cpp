/*
 * Feeds JSON texts to readers composed from the json building blocks and compares the decoded
 * values, or the exact error message with its line and column. Small structs with matching reader
 * functions serve as targets; a reader can be nested in another, listed, tagged or flattened.
 * Failing texts mostly go through failure(), which turns a read into a string to compare. The last
 * test sends the same texts through a held json::Value and expects the same outcome with the place
 * left off.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace {

// A record with one field of each presence, in the shape most server records have.
struct Sample {
    // Must be present and a string; absence is an error in both the object and the array form.
    std::string name;
    // May be absent or null in an object, but in the array form its place must be filled, if only
    // with null.
    std::optional<std::string> note;
    // Absence leaves the vector empty, yet an explicit null is refused because the list reader
    // still runs on it.
    std::vector<std::string> tags;
    // Accepts absence as well as null, and may be left off the end of the array form.
    std::optional<std::uint64_t> size;
};

const json::Record<Sample>& sample_reader()
{
    // Built once, on the first call. The order of the entries is a contract: it sets the positions
    // of the array form and the numbers field_index() returns, so moving a line here changes which
    // texts are accepted.
    static const json::Record<Sample> reader{"struct Sample", {
        json::required("name", &Sample::name),
        json::optional("note", &Sample::note),
        json::defaulted("tags", &Sample::tags),
        json::optional_defaulted("size", &Sample::size),
    }};
    return reader;
}

struct Outer {
    std::uint64_t id = 0;
    Sample inner;
};

const json::Record<Outer>& outer_reader()
{
    // The inner record is given its reader explicitly. Its failures surface through this reader
    // with the place inside the inner object.
    static const json::Record<Outer> reader{"struct Outer", {
        json::required("id", &Outer::id),
        json::required("inner", &Outer::inner, sample_reader()),
    }};
    return reader;
}

// Returns the error text, or "(read)" when the text was accepted. A text that wrongly reads then
// shows up as an ordinary mismatch instead of a call to error() on a success. Leaving out `limits`
// uses the default ones.
template <class R>
std::string failure(std::string_view text, const R& reader, const json::Limits& limits = {})
{
    auto result = json::read(text, reader, limits);
    if (result) return "(read)";
    return result.error().to_string();
}

// Two kinds of refusal are told apart: "invalid value" for an integer outside the target's range,
// and "invalid type" for something that isn't held as an integer at all. The column of a refused
// scalar is its last character, while a list or object is refused before its bracket is consumed,
// hence column 0 for `[1]`.
TEST(JsonIntegers, WrittenFormAndRange)
{
    struct Case {
        const char* text;
        const char* error; // nullptr: reads as `value`
        std::uint64_t value = 0;
    };
    // 18446744073709551615 is the largest u64. One more fits no 64-bit integer, so it is held as a
    // floating point number and refused by type. `-0` takes the same path, since an integer can't
    // keep its sign, and `3.0` and `1e3` are refused although their values are whole.
    const Case u64_cases[] = {
        {"5", nullptr, 5},
        {"0", nullptr, 0},
        {" 18446744073709551615 ", nullptr, 18446744073709551615ull},
        {"18446744073709551616", "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20"},
        {"-1", "invalid value: integer `-1`, expected u64 at line 1 column 2"},
        {"-0", "invalid type: floating point `-0.0`, expected u64 at line 1 column 2"},
        {"3.0", "invalid type: floating point `3.0`, expected u64 at line 1 column 3"},
        {"1e3", "invalid type: floating point `1000.0`, expected u64 at line 1 column 3"},
        {"\"2\"", "invalid type: string \"2\", expected u64 at line 1 column 3"},
        {"null", "invalid type: null, expected u64 at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected u64 at line 1 column 4"},
        {"[1]", "invalid type: sequence, expected u64 at line 1 column 0"},
        {"{}", "invalid type: map, expected u64 at line 1 column 0"},
    };
    for (const auto& c : u64_cases) {
        auto result = json::read(c.text, json::u64);
        if (c.error) {
            ASSERT_FALSE(result) << c.text;
            EXPECT_EQ(result.error().to_string(), c.error) << c.text;
        } else {
            ASSERT_TRUE(result) << c.text << ": " << result.error().to_string();
            EXPECT_EQ(*result, c.value);
        }
    }

    // The number is held at 64 bits first and then checked against the narrower type, so 300 is
    // still an integer when u8 refuses it above 255. The lines below test both sides of the limit
    // for u32, where 4294967295 reads and 4294967296 doesn't.
    EXPECT_EQ(failure("300", json::u8), "invalid value: integer `300`, expected u8 at line 1 column 3");
    EXPECT_EQ(failure("4294967296", json::u32), "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    EXPECT_EQ(json::read("4294967295", json::u32).value(), 4294967295u);
    EXPECT_EQ(json::read("-9223372036854775808", json::i64).value(), INT64_MIN);
    // 2^63 is one too many for i64 but still fits u64, so it is reported as an integer out of
    // range. One below the i64 minimum fits neither type and turns into a floating point number,
    // hence the different message that follows.
    EXPECT_EQ(failure("9223372036854775808", json::i64),
              "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");
    EXPECT_EQ(failure("-9223372036854775809", json::i64),
              "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 20");
    EXPECT_EQ(failure("2147483648", json::i32), "invalid value: integer `2147483648`, expected i32 at line 1 column 10");
    EXPECT_EQ(json::read("-12", json::i32).value(), -12);
}

TEST(JsonScalars, TypesAreNotConverted)
{
    EXPECT_EQ(failure("5", json::text), "invalid type: integer `5`, expected a string at line 1 column 1");
    EXPECT_EQ(failure("1", json::boolean), "invalid type: integer `1`, expected a boolean at line 1 column 1");
    EXPECT_EQ(failure("\"true\"", json::boolean), "invalid type: string \"true\", expected a boolean at line 1 column 6");
    EXPECT_EQ(failure("\"1.5\"", json::f64), "invalid type: string \"1.5\", expected f64 at line 1 column 5");
    // The one widening that is allowed: floating point readers take a number written as an
    // integer. The opposite direction is refused, as `3.0` for u64 shows.
    EXPECT_EQ(json::read("1", json::f64).value(), 1.0);
    EXPECT_EQ(json::read("-2", json::f32).value(), -2.0f);
    EXPECT_EQ(json::read("1e3", json::f64).value(), 1000.0);
    // The last two escapes are a surrogate pair that must be joined into one character: 0x10000 +
    // 0x3c * 0x400 + 0x3ae = 0x1F3AE.
    EXPECT_EQ(json::read("\"a\\u00e9\\n\\ud83c\\udfae\"", json::text).value(), "a\u00e9\n\U0001F3AE");
    // Found texts are quoted with their control characters escaped.
    EXPECT_EQ(failure("\"a\\\"b\\n\\u0001\"", json::u64),
              "invalid type: string \"a\\\"b\\n\\u{1}\", expected u64 at line 1 column 14");
}

TEST(JsonText, SyntaxAndTrailingText)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // At the end of input the column equals the number of bytes read on that line, so the 11 bytes
    // of `{"name":"a"` give column 11. Trailing text is placed at its first character instead,
    // column 14 for the `x`. A byte order mark isn't skipped, and 1e400 fails as a number before
    // its type is compared with the string that `name` wants.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  ", "EOF while parsing a value at line 1 column 2"},
        {"{\"name\":\"a\"", "EOF while parsing an object at line 1 column 11"},
        {"[\"a\",", "EOF while parsing a value at line 1 column 5"},
        {"{\"name\":\"a", "EOF while parsing a string at line 1 column 10"},
        {"{\"name\":\"a\"} x", "trailing characters at line 1 column 14"},
        {"{\"name\":\"a\"}\n\n{}", "trailing characters at line 3 column 1"},
        {"\xEF\xBB\xBF{\"name\":\"a\"}", "expected value at line 1 column 1"},
        {"{\"name\":1e400}", "number out of range at line 1 column 13"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.text, sample_reader()), c.error) << c.text;

    // Failures come in document order: a wrong type before a later syntax error.
    EXPECT_EQ(failure("{\"name\":5,", sample_reader()), "invalid type: integer `5`, expected a string at line 1 column 9");
    // Other syntax errors keep the parser's words, with the place.
    const auto bad_literal = failure("{\"name\":\"a\",\"x\":tru}", sample_reader());
    // Only fragments are compared here and below, because these words come from the parser and may
    // differ in detail.
    EXPECT_NE(bad_literal.find("invalid literal"), std::string::npos) << bad_literal;
    EXPECT_NE(bad_literal.find(" at line 1 column "), std::string::npos) << bad_literal;
    // Column 13 is the closing brace, where a key was due after the comma.
    EXPECT_NE(failure("{\"name\":\"a\",}", sample_reader()).find(" at line 1 column 13"), std::string::npos);
    // The byte 0xFF can't occur in valid UTF-8, so the string itself is refused.
    EXPECT_NE(failure("{\"name\":\"\xFF\"}", sample_reader()).find("UTF-8"), std::string::npos);
    // White space around the value is allowed.
    EXPECT_TRUE(json::read(" \t\r\n{\"name\":\"a\"} \n", sample_reader()));
}

TEST(JsonRecord, Objects)
{
    struct Case {
        const char* text;
        const char* error; // nullptr: reads
    };
    // A repeated key is reported right after the key, before its value: in
    // `{"name":"a","name":"a"}` the second key ends at column 18. A null counts as a first
    // occurrence, so a later `note` is still a duplicate. A missing field is only known at the
    // closing brace and is placed there. Unknown keys are skipped even when repeated, and names
    // match by exact case, so `Name` doesn't fill `name`.
    const Case cases[] = {
        {R"({"name":"a"})", nullptr},
        {R"({"note":null,"name":"a","size":null})", nullptr},
        {R"({"extra":{"deep":[1,{"x":[null,true]}]},"extra":5,"name":"a","Name":7})", nullptr},
        {R"({"name":"a","name":"a"})", "duplicate field `name` at line 1 column 18"},
        {R"({"note":null,"name":"a","note":"x"})", "duplicate field `note` at line 1 column 30"},
        {R"({})", "missing field `name` at line 1 column 2"},
        {R"({"Name":"a"})", "missing field `name` at line 1 column 12"},
        {R"({"name ":"a"})", "missing field `name` at line 1 column 13"},
        // Keys are compared after their escapes are decoded.
        {R"({"n\u0061me":"a"})", nullptr},
        {R"({"name":"a","n\u0061me":"b"})", "duplicate field `name` at line 1 column 23"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"name":"a","note":5})", "invalid type: integer `5`, expected a string at line 1 column 20"},
        {R"({"name":"a","tags":null})", "invalid type: null, expected a sequence at line 1 column 23"},
        {R"({"name":"a","tags":["x",null]})", "invalid type: null, expected a string at line 1 column 28"},
        {R"({"name":"a","tags":{}})", "invalid type: map, expected a sequence at line 1 column 19"},
        {R"({"name":"a","size":-0})", "invalid type: floating point `-0.0`, expected u64 at line 1 column 21"},
        // A repeated key is reported where it stands, before a missing one.
        {R"({"note":"x","note":"y"})", "duplicate field `note` at line 1 column 18"},
        {R"("x")", "invalid type: string \"x\", expected struct Sample at line 1 column 3"},
        {R"(null)", "invalid type: null, expected struct Sample at line 1 column 4"},
        {"{\n  \"name\": \"a\",\n  \"size\": \"x\"\n}", "invalid type: string \"x\", expected u64 at line 3 column 13"},
    };
    for (const auto& c : cases) {
        auto result = json::read(c.text, sample_reader());
        if (c.error) {
            ASSERT_FALSE(result) << c.text;
            EXPECT_EQ(result.error().to_string(), c.error) << c.text;
        } else {
            EXPECT_TRUE(result) << c.text << ": " << result.error().to_string();
        }
    }

    // The keys stand in the reverse of the declared order, which shows that an object is matched
    // by name and not by position.
    auto full = json::read(R"({"size":7,"tags":["x","y"],"note":"n","name":"a"})", sample_reader());
    ASSERT_TRUE(full);
    EXPECT_EQ(full->name, "a");
    EXPECT_EQ(full->note, "n");
    EXPECT_EQ(full->tags, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(full->size, 7u);
    // An explicit null and an absent key both end as nullopt, for `note` and `size` respectively.
    auto bare = json::read(R"({"name":"a","note":null})", sample_reader());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->note, std::nullopt);
    EXPECT_TRUE(bare->tags.empty());
    EXPECT_EQ(bare->size, std::nullopt);

    // Nested records fail their parent at the inner place; the quoted example form.
    EXPECT_EQ(failure(R"({"id":"x"})", outer_reader()), "invalid type: string \"x\", expected u64 at line 1 column 9");
    // Column 18 is the brace that closes the inner object, not the outer one at 19.
    EXPECT_EQ(failure(R"({"id":1,"inner":{}})", outer_reader()), "missing field `name` at line 1 column 18");
    EXPECT_EQ(failure(R"({"id":1,"inner":[]})", outer_reader()),
              "invalid length 0, expected struct Sample with 4 elements at line 1 column 18");
    // Here the inner record is complete, so the error belongs to the outer brace at column 22.
    EXPECT_EQ(failure(R"({"inner":{"name":"a"}})", outer_reader()), "missing field `id` at line 1 column 22");
    EXPECT_EQ(sample_reader().field_index("note"), 1u);
    // A name that isn't found gives field_count(), one past the last index, so a caller must
    // compare before using the result as an index.
    EXPECT_EQ(sample_reader().field_index("Note"), sample_reader().field_count());
}

// In the array form, elements fill the fields in declared order. A record can stop early only
// where the remaining fields are defaulted, so two elements are the least Sample accepts: name and
// note.
TEST(JsonRecord, ArrayForm)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // `["a"]` fails because `note` has no element, although an object may leave it out. The
    // message speaks of 4 elements, the full count, even though 2 are enough. A fifth element is
    // refused where it starts, column 16. A null for `tags` is a wrong type, since only a missing
    // element brings in the default.
    const Case cases[] = {
        {R"(["a",null])", nullptr},
        {R"(["a","n",["t"],5])", nullptr},
        {R"(["a",null,["t"]])", nullptr},
        {R"(["a"])", "invalid length 1, expected struct Sample with 4 elements at line 1 column 5"},
        {R"([])", "invalid length 0, expected struct Sample with 4 elements at line 1 column 2"},
        {R"(["a",null,[],5,1])", "trailing characters at line 1 column 16"},
        {R"(["a",null,null])", "invalid type: null, expected a sequence at line 1 column 14"},
        {R"([5,null])", "invalid type: integer `5`, expected a string at line 1 column 2"},
    };
    for (const auto& c : cases) {
        auto result = json::read(c.text, sample_reader());
        if (c.error) {
            ASSERT_FALSE(result) << c.text;
            EXPECT_EQ(result.error().to_string(), c.error) << c.text;
        } else {
            EXPECT_TRUE(result) << c.text << ": " << result.error().to_string();
        }
    }
    auto full = json::read(R"(["a","n",["t"],5])", sample_reader()).value();
    EXPECT_EQ(full.note, "n");
    EXPECT_EQ(full.size, 5u);

    // A record with a single field checks that the message says "1 element" in the singular.
    struct One {
        std::string name;
    };
    const json::Record<One> one{"struct One", {json::required("name", &One::name)}};
    EXPECT_EQ(failure("[]", one), "invalid length 0, expected struct One with 1 element at line 1 column 2");
    // ObjectOnly turns the array form off, so even an array of the right length is refused at its
    // opening bracket.
    const json::Record<One> objects_only{"struct One", {json::required("name", &One::name)}, json::Form::ObjectOnly};
    EXPECT_EQ(failure(R"(["a"])", objects_only), "invalid type: sequence, expected struct One at line 1 column 0");
}

TEST(JsonList, OneBadElementFailsTheWholeList)
{
    const auto samples = json::list(sample_reader());
    EXPECT_EQ(json::read("[]", samples).value().size(), 0u);
    // Elements are read independently, so one list may mix the object form and the array form.
    EXPECT_EQ(json::read(R"([{"name":"a"},["b",null]])", samples).value().size(), 2u);
    // Column 23 is the `5` in the second element. The good third element doesn't rescue the list,
    // and no partial result is returned.
    EXPECT_EQ(failure(R"([{"name":"a"},{"name":5},{"name":"c"}])", samples),
              "invalid type: integer `5`, expected a string at line 1 column 23");
    EXPECT_EQ(failure(R"({"name":"a"})", samples), "invalid type: map, expected a sequence at line 1 column 0");
    EXPECT_EQ(failure("null", samples), "invalid type: null, expected a sequence at line 1 column 4");
}

TEST(JsonList, ACappedListFailsPastItsCap)
{
    // The cap is inclusive: two entries still read and the third one fails. Without the second
    // argument no such cap applies, as the last check of this test shows with three entries.
    const auto two = json::list(json::u64, 2);
    EXPECT_EQ(json::read("[1,2]", two).value(), (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(json::read("[]", two).value().size(), 0u);
    // The check stops at the line number, so the exact column is left open.
    const std::string third = failure("[1,2,3]", two);
    EXPECT_TRUE(third.starts_with("the listing holds more than 2 entries at line 1")) << third;
    EXPECT_EQ(json::read("[1,2,3]", json::list(json::u64)).value().size(), 3u);
}

TEST(JsonContainers, MapsSetsAndNullable)
{
    // Unlike a record, a map accepts a repeated key and keeps the last value, so `b` ends as 3 and
    // not 2.
    auto scores = json::read(R"({"b":2,"a":1,"b":3})", json::map(json::u64)).value();
    EXPECT_EQ(scores, (std::map<std::string, std::uint64_t>{{"a", 1}, {"b", 3}}));
    EXPECT_EQ(failure(R"({"a":"x"})", json::map(json::u64)), "invalid type: string \"x\", expected u64 at line 1 column 8");
    EXPECT_EQ(failure("[]", json::map(json::u64)), "invalid type: sequence, expected a map at line 1 column 0");

    // Repeated elements merge in a set instead of failing.
    auto favourites = json::read(R"(["b","a","a"])", json::set(json::text)).value();
    EXPECT_EQ(favourites, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(json::read(R"(null)", json::nullable(json::u8)).value(), std::nullopt);
    // 255 is the top of the u8 range, so nullable must pass the number through without narrowing
    // the range.
    EXPECT_EQ(json::read(R"(255)", json::nullable(json::u8)).value(), 255);
    // Something that only starts like null is no null.
    EXPECT_NE(failure("nul", json::nullable(json::u8)).find(" at line 1 column "), std::string::npos);

    // Member types pick their readers.
    struct State {
        std::map<std::string, std::string> pinned;
        std::set<std::int64_t> polls;
        json::Value input;
        std::optional<std::uint8_t> volume;
    };
    // No reader is passed for these members. Each is picked from the member's type, which is why
    // changing a type in State also changes what the JSON may hold.
    const json::Record<State> state{"struct State", {
        json::defaulted("pinned", &State::pinned),
        json::defaulted("polls", &State::polls),
        json::defaulted("input", &State::input),
        json::optional_defaulted("volume", &State::volume),
    }};
    // `polls` repeats 3 and ends with two elements. A `volume` of 0 must come out as a present
    // value, not as nullopt.
    auto s = json::read(R"({"pinned":{"a":"1.0"},"polls":[3,-1,3],"input":{"x":[1,2.5]},"volume":0})", state).value();
    EXPECT_EQ(s.pinned.at("a"), "1.0");
    EXPECT_EQ(s.polls, (std::set<std::int64_t>{-1, 3}));
    // A Value member takes whatever JSON is there, nested levels included, and keeps 1 an integer
    // beside the floating point 2.5.
    EXPECT_EQ(s.input, json::Value(json::Value::Object{{"x", json::Value::Array{1, 2.5}}}));
    EXPECT_EQ(s.volume, 0);
    // The range of the chosen reader still applies: 300 doesn't fit the uint8_t inside the
    // optional.
    EXPECT_EQ(failure(R"({"volume":300})", state), "invalid value: integer `300`, expected u8 at line 1 column 13");
    EXPECT_EQ(failure(R"({"polls":[1.5]})", state), "invalid type: floating point `1.5`, expected i64 at line 1 column 13");
}

TEST(JsonLimits, DepthAndSize)
{
    // Builds balanced brackets, for example `[[]]` for a depth of 2.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(json::read(nested(127), json::any));
    // The default limit allows 127 open levels. The 128th bracket is the one refused, so the
    // column equals the depth. In the record case that follows, the object is level 1 and 16
    // characters come before the brackets, so the 127th bracket fails at 16 + 127 = 143.
    EXPECT_EQ(failure(nested(128), json::any), "recursion limit exceeded at line 1 column 128");
    // Skipped values count as well.
    EXPECT_EQ(failure("{\"name\":\"a\",\"x\":" + nested(127) + "}", sample_reader()),
              "recursion limit exceeded at line 1 column 143");
    EXPECT_TRUE(json::read("{\"name\":\"a\",\"x\":" + nested(126) + "}", sample_reader()));

    // Only lists and objects count as levels: `[[1]]` is depth 2 with the number free, and the
    // third bracket of `[[[1]]]` goes over.
    const json::Limits shallow{.max_depth = 2};
    EXPECT_TRUE(json::read("[[1]]", json::any, shallow));
    EXPECT_EQ(failure("[[[1]]]", json::any, shallow), "recursion limit exceeded at line 1 column 3");

    // The text `{"name":"a"}` is exactly 12 bytes and passes. One leading space makes it 13, so
    // white space counts too. The error carries no line or column, as it concerns the text as a
    // whole.
    const json::Limits small{.max_bytes = 12};
    EXPECT_TRUE(json::read(R"({"name":"a"})", sample_reader(), small));
    EXPECT_EQ(failure(R"( {"name":"a"})", sample_reader(), small), "JSON text of 13 bytes is longer than the limit of 12 bytes");
}

// Tier lists a name for each value. In the other two enums, Status::Other and Format::Plain get no
// name in the tables below and serve as the result for unknown text.
enum class Tier { Bronze, Silver, Gold };
enum class Status { Open, Closed, Other };
enum class Format { Plain, TimeMs, Count };

TEST(JsonEnum, StrictLenientAndText)
{
    // With a strict enum an unknown name is an error that lists the accepted names in table order.
    const auto tier = json::strict_enum<Tier>({{"bronze", Tier::Bronze}, {"silver", Tier::Silver}, {"gold", Tier::Gold}});
    EXPECT_EQ(json::read(R"("gold")", tier).value(), Tier::Gold);
    // A value may also be written as an object with one key, the name, whose content is null.
    EXPECT_EQ(json::read(R"({"silver":null})", tier).value(), Tier::Silver);
    // An empty object stands for null only in a buffered value.
    EXPECT_EQ(failure(R"({"silver":{}})", tier), "invalid type: map, expected null at line 1 column 10");
    // The same text that failed directly above is accepted after being held as a Value. Only an
    // empty object gets this treatment, as the next line shows with a key inside.
    EXPECT_EQ(json::read_buffered(json::read(R"({"silver":{}})", json::any).value(), tier).value(), Tier::Silver);
    EXPECT_FALSE(json::read_buffered(json::read(R"({"silver":{"x":null}})", json::any).value(), tier));
    EXPECT_EQ(tier.from_name("gold").value(), Tier::Gold);
    // from_name() works on a bare string, so its message has no place. Reading the same name from
    // JSON adds one.
    EXPECT_EQ(tier.from_name("Gold").error().to_string(), "unknown variant `Gold`, expected one of `bronze`, `silver`, `gold`");
    EXPECT_EQ(failure(R"("Gold")", tier), "unknown variant `Gold`, expected one of `bronze`, `silver`, `gold` at line 1 column 6");
    EXPECT_EQ(failure(R"({"silver":1})", tier), "invalid type: integer `1`, expected null at line 1 column 11");
    EXPECT_EQ(failure(R"({"platinum":null})", tier),
              "unknown variant `platinum`, expected one of `bronze`, `silver`, `gold` at line 1 column 11");
    // The second key is what breaks the rule, so the error stands at its end, column 21, without
    // its value being read.
    EXPECT_EQ(failure(R"({"silver":null,"gold":null})", tier), "invalid value: map, expected map with a single key at line 1 column 21");
    EXPECT_EQ(failure("2", tier), "invalid type: integer `2`, expected one of `bronze`, `silver`, `gold` at line 1 column 1");
    EXPECT_EQ(tier.name(Tier::Silver), "silver");
    EXPECT_EQ(tier.find("gold"), Tier::Gold);

    // A lenient enum sends unknown names to the fallback, but it still refuses a wrong type such
    // as null. Its message joins two names with "or" where the three of Tier are listed after "one
    // of".
    const auto status = json::lenient_enum<Status>({{"open", Status::Open}, {"closed", Status::Closed}}, Status::Other);
    EXPECT_EQ(json::read(R"("closed")", status).value(), Status::Closed);
    EXPECT_EQ(json::read(R"("archived")", status).value(), Status::Other);
    EXPECT_EQ(json::read(R"({"open":null})", status).value(), Status::Open);
    EXPECT_EQ(failure("null", status), "invalid type: null, expected `open` or `closed` at line 1 column 4");
    // The fallback isn't in the table, so there is no name to give back. Code that writes enums
    // out has to handle this case.
    EXPECT_EQ(status.name(Status::Other), "");
    EXPECT_EQ(status.from_name("archived").value(), Status::Other);

    // A text enum also falls back on unknown names, and the match is case-sensitive, so `TIME_MS`
    // becomes Plain. It differs from the lenient enum in taking strings only: the object form is
    // refused.
    const auto format = json::text_enum<Format>({{"time_ms", Format::TimeMs}, {"count", Format::Count}}, Format::Plain);
    EXPECT_EQ(json::read(R"("time_ms")", format).value(), Format::TimeMs);
    EXPECT_EQ(json::read(R"("TIME_MS")", format).value(), Format::Plain);
    EXPECT_EQ(failure(R"({"count":null})", format), "invalid type: map, expected a string at line 1 column 0");
    EXPECT_EQ(failure("5", format), "invalid type: integer `5`, expected a string at line 1 column 1");
}

// A message tagged by "type": an invite carries a text, a ping nothing, any other type is Other.
struct Invite {
    std::string invite;
};
struct Ping {};
struct Other {};
using Message = std::variant<Invite, Ping, Other>;

const json::Tagged<Message>& message_reader()
{
    static const json::Record<Invite> invite{"struct variant Push::Invite", {json::required("invite", &Invite::invite)}};
    static const json::Record<Ping> ping{"struct variant Push::Ping", {}};
    // The tag's value selects one of the listed variant readers. The function at the end makes the
    // message for a tag that isn't listed, so new message types don't fail the read.
    static const json::Tagged<Message> reader{"type", "internally tagged enum Push",
        {
            json::Tagged<Message>::variant("invite", invite),
            json::Tagged<Message>::variant("ping", ping),
        },
        [] { return Message(Other{}); }};
    return reader;
}

TEST(JsonTagged, TagAnywhereAndUnknownTypes)
{
    // The tag may come after the fields it governs, so keys met before it must be kept until the
    // variant is known.
    auto first = json::read(R"({"type":"invite","invite":"i-1","extra":[1]})", message_reader());
    auto last = json::read(R"({"invite":"i-1","extra":[1],"type":"invite"})", message_reader());
    ASSERT_TRUE(first && last);
    EXPECT_EQ(std::get<Invite>(*first).invite, "i-1");
    EXPECT_EQ(std::get<Invite>(*last).invite, "i-1");
    EXPECT_TRUE(std::holds_alternative<Ping>(json::read(R"({"type":"ping","zzz":true})", message_reader()).value()));
    // The keys of an unlisted type aren't checked: the numeric `invite` would fail as an Invite
    // but is ignored here.
    EXPECT_TRUE(std::holds_alternative<Other>(json::read(R"({"type":"party_new","invite":5})", message_reader()).value()));

    struct Case {
        const char* text;
        const char* error;
    };
    // Errors inside a tagged object are placed at its closing brace, because the variant is
    // decided once the object has been read whole. A repeated `type` is therefore reported at
    // column 29, where a plain record would stop right after the second key.
    const Case cases[] = {
        {R"({"invite":"i"})", "missing field `type` at line 1 column 14"},
        {R"({"type":"ping","type":"ping"})", "duplicate field `type` at line 1 column 29"},
        {R"({"type":5})", "invalid type: integer `5`, expected variant identifier at line 1 column 10"},
        {R"({"type":"invite"})", "missing field `invite` at line 1 column 17"},
        {R"({"type":"invite","invite":"a","invite":"b"})", "duplicate field `invite` at line 1 column 43"},
        {R"(["invite","i"])", "invalid type: sequence, expected internally tagged enum Push at line 1 column 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.text, message_reader()), c.error) << c.text;
}

// A profile whose user keys share its level, and a feed event whose kind does.
struct User {
    std::int64_t id = 0;
    std::string username;
    // The initialiser is the default that a reader leaves in place when the key is absent.
    std::string avatar_frame = "none";
};
struct Profile {
    std::string bio;
    std::string friendship;
    User user;
};

const json::Record<User>& user_reader()
{
    static const json::Record<User> reader{"struct UserSummary", {
        json::required("id", &User::id),
        json::required("username", &User::username),
        json::defaulted("avatar_frame", &User::avatar_frame),
    }};
    return reader;
}

const json::Record<Profile>& profile_reader()
{
    // flatten() makes the User fields look for their keys in the profile's own object, so the JSON
    // has no `user` key. Fields of the embedded record keep their own presence rules.
    static const json::Record<Profile> reader{"struct Profile", {
        json::defaulted("bio", &Profile::bio),
        json::required("friendship", &Profile::friendship),
        json::flatten(&Profile::user, user_reader()),
    }};
    return reader;
}

TEST(JsonFlatten, EmbeddedRecordSharesTheLevel)
{
    // Keys of both records are interleaved, and the unknown one belongs to neither and is dropped.
    auto profile = json::read(R"({"id":-4,"bio":"hi","username":"u","friendship":"self","unknown":{"a":1}})", profile_reader());
    ASSERT_TRUE(profile) << profile.error().to_string();
    EXPECT_EQ(profile->bio, "hi");
    EXPECT_EQ(profile->user.id, -4);
    EXPECT_EQ(profile->user.username, "u");
    EXPECT_EQ(profile->user.avatar_frame, "none");

    struct Case {
        const char* text;
        const char* error;
    };
    // The profile's own fields are checked as they are met: a second `bio` is reported at its key,
    // column 16. The embedded ones are checked after the object has ended, so a second `id` is
    // placed at the closing brace, column 47. A record with a flattened part has no array form,
    // since its positions wouldn't be defined.
    const Case cases[] = {
        {R"({"id":1,"id":2,"username":"u","friendship":"x"})", "duplicate field `id` at line 1 column 47"},
        {R"({"id":1,"friendship":"x"})", "missing field `username` at line 1 column 25"},
        {R"({"id":1,"username":"u"})", "missing field `friendship` at line 1 column 23"},
        {R"({"id":1,"username":"u","friendship":"x","avatar_frame":null})",
         "invalid type: null, expected a string at line 1 column 60"}, // flattened: placed after the object
        {R"({"bio":"a","bio":"b","id":1,"username":"u","friendship":"x"})", "duplicate field `bio` at line 1 column 16"},
        {R"([1,"u"])", "invalid type: sequence, expected struct Profile at line 1 column 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.text, profile_reader()), c.error) << c.text;
}

struct Played {
    std::string app;
};
struct Event {
    std::int64_t id = 0;
    std::int64_t at = 0;
    std::variant<Played, Other> kind;
};

TEST(JsonFlatten, TaggedKindAmongTheRest)
{
    using Kind = std::variant<Played, Other>;
    // The readers are built from the inside out: the variant, the tag that selects it, then the
    // event that flattens the tag.
    const json::Record<Played> played{"struct variant FeedKind::Played", {json::required("app", &Played::app)}};
    const json::Tagged<Kind> kind{"kind", "internally tagged enum FeedKind",
                                  {json::Tagged<Kind>::variant("played", played)}, [] { return Kind(Other{}); }};
    const json::Record<Event> event{"struct FeedEvent", {
        json::required("id", &Event::id),
        json::defaulted("at", &Event::at),
        json::flatten(&Event::kind, kind),
    }};
    // `app` belongs to the kind but comes before it, so it has to be held until `played` is known.
    // `noise` fits neither level and is ignored.
    auto e = json::read(R"({"app":"sky","id":3,"kind":"played","noise":1})", event);
    ASSERT_TRUE(e) << e.error().to_string();
    EXPECT_EQ(std::get<Played>(e->kind).app, "sky");
    EXPECT_TRUE(std::holds_alternative<Other>(json::read(R"({"id":3,"kind":"voted"})", event).value().kind));
    // The tag stays mandatory when flattened: the fallback covers an unknown kind, not an absent
    // one.
    EXPECT_EQ(failure(R"({"id":3,"app":"sky"})", event), "missing field `kind` at line 1 column 20");
    EXPECT_EQ(failure(R"({"id":3,"kind":"played"})", event), "missing field `app` at line 1 column 24");
    EXPECT_EQ(failure(R"({"kind":"played","app":"a"})", event), "missing field `id` at line 1 column 27");
    const auto page = json::list(event);
    // Column 60 is the brace that ends the second event, so the place counts from the start of the
    // whole text and not of the element.
    EXPECT_EQ(failure(R"([{"id":1,"kind":"played","app":"a"},{"id":2,"kind":"played"}])", page),
              "missing field `app` at line 1 column 60");
}

TEST(JsonBuffered, SameRulesAsText)
{
    // Every record reads the same from a buffered value as from its text, without a place.
    const char* texts[] = {
        R"({"name":"a","tags":["x"],"size":18446744073709551615})",
        R"({"name":"a","name":"b"})",
        R"({"note":"x"})",
        R"({"name":"a","size":-1})",
        R"({"name":"a","size":2.0})",
        R"({"name":"a","size":-0})",
        R"({"name":"a","tags":null})",
        R"(["a",null])",
        R"(["a"])",
        R"(["a",null,[],1,2])",
        R"(7)",
    };
    for (const char* text : texts) {
        auto from_text = json::read(text, sample_reader());
        // Reading into a Value must succeed for the whole table, the bad records included: a
        // repeated key or a wrong type is no syntax error and is judged only by the record reader.
        auto value = json::read(text, json::any);
        ASSERT_TRUE(value) << text;
        auto from_value = json::read_buffered(*value, sample_reader());
        ASSERT_EQ(from_text.has_value(), from_value.has_value()) << text;
        if (!from_text) {
            const std::string with_place = from_text.error().to_string();
            EXPECT_EQ(with_place.substr(0, with_place.find(" at line ")), from_value.error().to_string()) << text;
        } else {
            EXPECT_EQ(from_text->size, from_value->size);
            EXPECT_EQ(from_text->tags, from_value->tags);
        }
    }

    // Repeated keys survive buffering, so a record read from the value still refuses them.
    auto value = json::read(R"({"a":1,"a":[true,null,-2,0.5,"x"]})", json::any).value();
    // An object is held as a sequence of pairs in written order, not as a map, so both `a` keys
    // count.
    ASSERT_EQ(value.as_object()->size(), 2u);
    // find() returns the first match, the 1. The second pair is reachable only by position, as the
    // next line does.
    EXPECT_EQ(*value.find("a"), json::Value(1));
    const auto& second = *value.as_object()->at(1).second.as_array();
    // Index 2 is -2 and index 3 is 0.5. The kind is fixed when the text is read, and later checks
    // rely on it.
    EXPECT_EQ(second.at(2).kind(), json::Value::Kind::Signed);
    EXPECT_EQ(second.at(3).kind(), json::Value::Kind::Float);

    // Held numbers keep their kind: no integer field takes a held float, a signed one no
    // unsigned beyond its range, an unsigned one no negative.
    EXPECT_EQ(json::read_buffered(json::Value(std::uint64_t{9223372036854775808ull}), json::i64).error().to_string(),
              "invalid value: integer `9223372036854775808`, expected i64");
    EXPECT_EQ(json::read_buffered(json::Value(-1), json::u64).error().to_string(),
              "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(json::read_buffered(json::Value(3.0), json::i64).error().to_string(),
              "invalid type: floating point `3.0`, expected i64");
    // An integer still widens to floating point from a held value, as it does from text.
    EXPECT_EQ(json::read_buffered(json::Value(3), json::f32).value(), 3.0f);
    EXPECT_EQ(json::read_buffered(json::Value("3"), json::i64).error().to_string(),
              "invalid type: string \"3\", expected i64");

    // A reader inside a text can read a buffered piece; its failures take the text's place.
    auto custom = json::custom<std::string>([](json::Cursor& cursor) -> util::Result<std::string> {
        // Takes the whole next value from the text into memory. The record is then read from that
        // copy, and an error at either step is passed on unchanged.
        auto held = cursor.value();
        if (!held) return std::unexpected(held.error());
        auto sample = cursor.read_buffered(*held, sample_reader());
        if (!sample) return std::unexpected(sample.error());
        return sample->name;
    });
    EXPECT_EQ(json::read(R"({"name":"z"})", custom).value(), "z");
    EXPECT_EQ(failure("\n{\"nam\":\"z\"}", custom), "missing field `name` at line 2 column 11");
}

} // namespace
